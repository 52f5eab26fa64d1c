#pragma once
// In-memory form of a registry export file and its reader and writer.
// Key paths are full paths as written between the brackets
// ("HKEY_CURRENT_USER\\Software\\ZEM"); key and value names compare without
// regard to case, as the registry does. The empty value name is the key's
// default value ("@").

#include "platform/RegistryHive.h"

#include <QHash>
#include <QList>

namespace platform {

struct RegValueEntry {
    QString name;
    RegValue value;
};

struct RegKeyEntry {
    QString path;
    QList<RegValueEntry> values;

    RegValueEntry* findValue(const QString& name);
    const RegValueEntry* findValue(const QString& name) const;
    bool removeValue(const QString& name);
};

struct RegFileContent {
    QList<RegKeyEntry> keys;  // in file order; added to by ensureKey only

    RegKeyEntry* findKey(const QString& path);
    const RegKeyEntry* findKey(const QString& path) const;
    RegKeyEntry& ensureKey(const QString& path);
    // A key exists when it is listed or when a listed key lies below it
    // (importing the file creates missing parents).
    bool keyExists(const QString& path) const;
    QStringList subKeys(const QString& path) const;

private:
    // Position in `keys` by case-folded path, so that a hive of many keys is
    // read in time that grows with its size, not with its size squared.
    QHash<QString, qsizetype> positions_;
};

// Accepts UTF-16 with byte-order mark and UTF-8 (with or without mark).
// Returns nullopt with a reason in *error when the text is not a registry file.
std::optional<RegFileContent> parseRegFile(const QByteArray& bytes, QString* error);

// Every key and value that can be read; the numbers of the lines that could
// not be read (or decoded) go to droppedLines.
RegFileContent parseRegFileLeniently(const QByteArray& bytes, QStringList& droppedLines);

// UTF-16LE with byte-order mark and CR LF line ends, as regedit writes it.
QByteArray writeRegFile(const RegFileContent& content);

// The value as the file gives it back once written: a text holding a NUL
// character, or data of another type whose text names a type it can be read
// as, comes back in another form.
RegValue storedForm(const RegValue& value);

}  // namespace platform
