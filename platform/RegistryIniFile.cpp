/*
 * Maps ini-style reads and writes onto values of one registry key in a shared RegistryHive, with
 * each section as a sub-key named by sectionKey. Reads fetch the stored value and turn it into the
 * asked type, falling back to the default. Writes are single hive changes, so each write is locked
 * and replaced on its own.
 */
#include "platform/RegistryIniFile.h"

#include <cstring>
#include <limits>

namespace platform {

namespace {

// A number as an ini store accepts it: optional blanks and sign, decimal
// digits, or hexadecimal after "$" or "0x".
std::optional<int> textToInt(const QString& text) {
    // The sign is taken off before the hex prefix, so "-$1F" becomes base 16 "1F", magnitude 31,
    // result -31.
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.at(0) == QLatin1Char('-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    // Refuses text such as "--5" or "- 5": after the first sign is removed, any further sign or
    // blank must not reach toLongLong.
    if (t.isEmpty() || !t.at(0).isLetterOrNumber())
        return std::nullopt;
    bool ok = false;
    // Parsed as 64-bit so that out-of-range text is refused by the check below; "0xFFFFFFFF" gives
    // 4294967295, above INT_MAX, so nullopt.
    const qlonglong magnitude = t.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    const qlonglong v = negative ? -magnitude : magnitude;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}

QByteArray doubleBytes(double value) {
    static_assert(sizeof(double) == 8);
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);  // little-endian on every platform we build for
    return bytes;
}

}  // namespace

RegistryIniFile::RegistryIniFile(std::shared_ptr<RegistryHive> hive, const QString& key)
    : hive_(std::move(hive)), key_(key) {
    // The key is made at once, so it exists even before any value is written.
    hive_->createKey(key_);
}

QString RegistryIniFile::sectionKey(const QString& section) const {
    return section.isEmpty() ? key_ : key_ + QLatin1Char('\\') + section;
}

bool RegistryIniFile::ReadBool(const QString& section, const QString& ident, bool def) const {
    // The default goes through as 0 or 1, so a missing or unreadable value yields def.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

int RegistryIniFile::ReadInteger(const QString& section, const QString& ident, int def) const {
    const std::optional<RegValue> v = hive_->value(sectionKey(section), ident);
    if (!v)
        return def;
    if (v->type == RegType::Dword)
        return int(v->dword);
    if (v->type == RegType::String)
        return textToInt(v->text).value_or(def);
    return def;
}

QString RegistryIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const {
    const std::optional<RegValue> v = hive_->value(sectionKey(section), ident);
    if (!v)
        return def;
    if (v->type == RegType::String)
        return v->text;
    if (v->type == RegType::Dword)
        return QString::number(int(v->dword));
    return def;
}

double RegistryIniFile::ReadDate(const QString& section, const QString& ident, double def) const {
    const std::optional<RegValue> v = hive_->value(sectionKey(section), ident);
    // Any other type or size counts as missing and gives def.
    if (!v || v->type != RegType::Binary || v->bytes.size() != 8)
        return def;
    double d = 0;
    std::memcpy(&d, v->bytes.constData(), 8);
    return d;
}

bool RegistryIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    // Always a string value, whatever type the name already has.
    return WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool RegistryIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    // The existing type is checked and the new value written in one locked step; -1 is stored as
    // DWORD 0xFFFFFFFF.
    return hive_->updateValue(sectionKey(section), ident, [value](const std::optional<RegValue>& current) {
        if (current && current->type == RegType::String)
            return RegValue::string(QString::number(value));
        return RegValue::fromDword(quint32(value));
    });
}

bool RegistryIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    return hive_->setValue(sectionKey(section), ident, RegValue::string(value));
}

bool RegistryIniFile::WriteDate(const QString& section, const QString& ident, double value) {
    return hive_->setValue(sectionKey(section), ident, RegValue::binary(doubleBytes(value)));
}

bool RegistryIniFile::DeleteKey(const QString& section, const QString& ident) {
    return hive_->deleteValue(sectionKey(section), ident);
}

bool RegistryIniFile::ValueExists(const QString& section, const QString& ident) const {
    return hive_->value(sectionKey(section), ident).has_value();
}

}  // namespace platform
