#pragma once
// Per-user registry hive kept in one file in the text format of Windows
// registry exports ("Windows Registry Editor Version 5.00"). Keys are given
// relative to HKEY_CURRENT_USER with backslashes ("Software\\ZEM\\ZEMlisto").
//
// The file is parsed once and kept in memory; each read and each change
// first checks that the file is still the one parsed, and reads it again when
// another program (or hive) changed it. Every change locks the file (flock),
// takes its current content, writes a temporary file, fsyncs it and renames
// it over the hive, so two programs sharing the hive never lose each other's
// values and a crash never leaves a half-written file. Unknown keys, values
// and value types are kept.
// A reader never changes the file: lines that cannot be read are left out.
// The first write to a damaged hive keeps a copy of it beside the hive
// (".damaged-<time>"), writes what could be read plus the change, and leaves
// a notice that TakeDamageNotice() hands to the program once. A file that
// cannot be read, or that is read-only, is never written. A hive that is a
// link is written through to the link's target.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

enum class RegType { String, Dword, Binary, Other };

struct RegValue {
    RegType type = RegType::String;
    QString text;          // String
    quint32 dword = 0;     // Dword
    QByteArray bytes;      // Binary (hex:)
    QString raw;           // Other: the data part exactly as stored, e.g. hex(2):41,00,...

    static RegValue string(const QString& s);
    static RegValue fromDword(quint32 v);
    static RegValue binary(const QByteArray& b);
    bool operator==(const RegValue&) const = default;
};

struct RegFileContent;  // parsed file, see RegFileFormat.h

class RegistryHive {
public:
    // $ZEM_REGISTRY if set, else $XDG_CONFIG_HOME/zem/HKEY_CURRENT_USER.reg
    // (XDG default ~/.config).
    static QString defaultPath();

    explicit RegistryHive(QString path = defaultPath());
    ~RegistryHive();

    QString path() const { return path_; }

    std::optional<RegValue> value(const QString& key, const QString& name) const;
    bool keyExists(const QString& key) const;
    QStringList valueNames(const QString& key) const;
    QStringList subKeys(const QString& key) const;

    // Changes; each is one locked read-modify-replace of the file. They
    // return false (and leave the file as it was) when the file cannot be written.
    bool createKey(const QString& key);                                   // with missing parents
    bool setValue(const QString& key, const QString& name, const RegValue& v);  // creates the key
    bool deleteValue(const QString& key, const QString& name);            // missing is no error

    // Sets a value computed from the current one (nullopt when missing) within
    // one locked read-modify-replace, so the decision and the write cannot be
    // separated by another program's change.
    bool updateValue(const QString& key, const QString& name,
                     const std::function<RegValue(const std::optional<RegValue>&)>& compute);

    // Text describing a hive that could not be read during this object's
    // life ("" when none); cleared by the call.
    QString takeRecoveryNote();

    // At the program's start: a damaged hive gets its copy set aside and is
    // written again with what could be read. "" when that worked or was not
    // needed, else the hive's path.
    QString RepairDamage();
    // What was set aside since the notice was last taken, by any program
    // sharing the hive ("" when nothing); taking it removes it.
    QString TakeDamageNotice();
    // The hive exists and this process may not write it.
    bool IsReadOnly() const;

private:
    struct Damage {
        bool unreadable = false;
        QByteArray bytes;          // the file as it was read
        QStringList droppedLines;  // numbers of the lines that could not be read
    };
    struct Snapshot;  // the file as last read, see RegistryHive.cpp

    RegFileContent load() const;
    const RegFileContent* unchangedContent() const;
    RegFileContent loadLocked(Damage* damage) const;
    void rememberWritten(const RegFileContent& content, const QByteArray& bytes);
    bool modify(const std::function<bool(RegFileContent&)>& change);
    bool setAsideLocked(const Damage& damage);
    QString noticePath() const;

    QString path_;
    // Guards what follows: one hive may be used from several threads.
    mutable std::mutex mutex_;
    mutable QString recoveryNote_;
    mutable std::unique_ptr<Snapshot> snapshot_;
};

}  // namespace platform
