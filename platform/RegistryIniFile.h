#pragma once
// Ini-style store on one registry key: a section names a sub-key (the empty
// section is the key itself), an ident names a value. Opening creates the key.
// Value formats follow the program's settings rules:
//   Boolean  written as the string "0"/"1"; read as an integer, non-zero = true
//   integer  written as a DWORD, or as decimal text when a string value of that
//            name already exists; read from a DWORD, or from a string holding a
//            number; otherwise the default
//   text     string value
//   date     8-byte binary IEEE double (days since 1899-12-30); a value of any
//            other type or size counts as missing

#include "platform/RegistryHive.h"

#include <memory>

namespace platform {

class RegistryIniFile {
public:
    RegistryIniFile(std::shared_ptr<RegistryHive> hive, const QString& key);

    const QString& key() const { return key_; }
    RegistryHive& hive() const { return *hive_; }

    bool ReadBool(const QString& section, const QString& ident, bool def) const;
    int ReadInteger(const QString& section, const QString& ident, int def) const;
    QString ReadString(const QString& section, const QString& ident, const QString& def) const;
    double ReadDate(const QString& section, const QString& ident, double def) const;

    bool WriteBool(const QString& section, const QString& ident, bool value);
    bool WriteInteger(const QString& section, const QString& ident, int value);
    bool WriteString(const QString& section, const QString& ident, const QString& value);
    bool WriteDate(const QString& section, const QString& ident, double value);

    bool DeleteKey(const QString& section, const QString& ident);  // deletes one value
    bool ValueExists(const QString& section, const QString& ident) const;

private:
    QString sectionKey(const QString& section) const;
    std::shared_ptr<RegistryHive> hive_;
    QString key_;
};

}  // namespace platform
