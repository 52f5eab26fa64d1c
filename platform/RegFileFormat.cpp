/*
 * Converts registry export files to and from RegFileContent. Bytes are decoded by byte-order mark,
 * then as strict UTF-8, then as Latin-1 only when the file begins with REGEDIT4. Parser reads the
 * header, key lines and value lines; without a dropped list it throws ParseError on the first bad
 * line, and with one it records the bad line and goes on. writeRegFile emits the version 5 header
 * and UTF-16LE text with CR LF, and storedForm sends one value through the writer and parser.
 * RegFileContent keeps positions_ in step with keys, so that finding a key is a hash lookup.
 */
#include "platform/RegFileFormat.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cassert>
#include <cstring>
#include <utility>

namespace platform {

namespace {

const QString kHeader5 = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kHeader4 = QStringLiteral("REGEDIT4");
constexpr int kMaxLineWidth = 80;

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Requires a backslash right after the ancestor and at least one character past it; e.g. for
// ancestor "A", "A\B" is below but "AB" and "A\" are not.
bool isBelow(const QString& path, const QString& ancestor) {
    return path.size() > ancestor.size() + 1 && path.at(ancestor.size()) == QLatin1Char('\\') &&
           path.startsWith(ancestor, Qt::CaseInsensitive);
}

// ---- decoding -------------------------------------------------------------

std::optional<QString> decodeStrict(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    // Decodes one whole buffer, so any invalid sequence shows up in hasError.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> decodeFileText(const QByteArray& bytes) {
    const QByteArrayView view(bytes);
    // A byte-order mark is checked before plain UTF-8, and without a mark Latin-1 is tried only
    // for REGEDIT4 files; anything else is rejected.
    if (view.startsWith("\xFF\xFE"))
        return decodeStrict(QStringConverter::Utf16LE, view.sliced(2));
    if (view.startsWith("\xFE\xFF"))
        return decodeStrict(QStringConverter::Utf16BE, view.sliced(2));
    if (view.startsWith("\xEF\xBB\xBF"))
        return decodeStrict(QStringConverter::Utf8, view.sliced(3));
    if (std::optional<QString> utf8 = decodeStrict(QStringConverter::Utf8, view))
        return utf8;
    if (view.startsWith("REGEDIT4"))  // the old format is in the ANSI code page
        return QString::fromLatin1(bytes);
    return std::nullopt;
}

// The text of a damaged file as far as it decodes; what does not decode
// becomes U+FFFD, which marks its line as unreadable.
QString decodeFileTextLeniently(const QByteArray& bytes) {
    const QByteArrayView view(bytes);
    if (view.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(view.sliced(2));
    if (view.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(view.sliced(2));
    if (view.startsWith("\xEF\xBB\xBF"))
        return QStringDecoder(QStringConverter::Utf8).decode(view.sliced(3));
    // Without a byte-order mark, the text is always read as UTF-8 here, with no Latin-1 fallback.
    return QStringDecoder(QStringConverter::Utf8).decode(view);
}

// ---- parsing --------------------------------------------------------------

struct ParseError {
    QString reason;
};

// Reads a quoted text starting at text[pos] == '"'; returns the unescaped
// text and leaves pos after the closing quote.
QString readQuoted(const QString& text, qsizetype& pos, int lineNo) {
    // Only backslash and quote are escapes; e.g. the file text \n stays as a backslash followed by
    // n.
    QString out;
    ++pos;
    while (pos < text.size()) {
        const QChar c = text.at(pos);
        if (c == QLatin1Char('"')) {
            ++pos;
            return out;
        }
        // A backslash as the very last character is kept as is, and the missing close quote then
        // raises the error below.
        if (c == QLatin1Char('\\') && pos + 1 < text.size()) {
            const QChar next = text.at(pos + 1);
            if (next != QLatin1Char('\\') && next != QLatin1Char('"'))
                out += c;  // not an escape: keep both characters
            out += next;
            pos += 2;
            continue;
        }
        out += c;
        ++pos;
    }
    throw ParseError{QStringLiteral("unterminated text in line %1").arg(lineNo)};
}

void skipBlanks(const QString& text, qsizetype& pos) {
    while (pos < text.size() && (text.at(pos) == QLatin1Char(' ') || text.at(pos) == QLatin1Char('\t')))
        ++pos;
}

// An empty list gives zero bytes; each item must be one or two hex digits, so "0a, ff" gives two
// bytes and "100" fails.
std::optional<QByteArray> parseHexBytes(QStringView list) {
    QByteArray out;
    const QString trimmed = list.trimmed().toString();
    if (trimmed.isEmpty())
        return out;
    for (const QString& item : trimmed.split(QLatin1Char(','))) {
        const QString t = item.trimmed();
        bool ok = false;
        const uint b = t.toUInt(&ok, 16);
        if (!ok || t.size() > 2 || b > 0xFF)
            return std::nullopt;
        out.append(char(b));
    }
    return out;
}

// An odd byte count fails; the one trailing NUL the writer adds is removed, and any other NUL
// makes the text unreadable, so such data stays Other.
std::optional<QString> utf16Text(const QByteArray& bytes) {
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::optional<QString> text = decodeStrict(QStringConverter::Utf16LE, bytes);
    if (text && text->endsWith(QChar(0)))
        text->chop(1);
    if (text && text->contains(QChar(0)))
        return std::nullopt;
    return text;
}

// Interprets the data part of a value line that is not a quoted text.
RegValue parseData(const QString& data) {
    // Prefixes match regardless of case; data that is unknown or malformed becomes Other and keeps
    // its raw text, which the writer puts back verbatim.
    const QString lower = data.toLower();
    RegValue other;
    other.type = RegType::Other;
    other.raw = data;
    if (lower.startsWith(QLatin1String("dword:"))) {
        const QString digits = data.mid(6).trimmed();
        bool ok = false;
        const quint32 v = digits.toUInt(&ok, 16);
        // At most 8 hex digits; e.g. "dword:0000001f" gives 31.
        return ok && !digits.isEmpty() && digits.size() <= 8 ? RegValue::fromDword(v) : other;
    }
    if (lower.startsWith(QLatin1String("hex:"))) {
        const std::optional<QByteArray> bytes = parseHexBytes(QStringView(data).mid(4));
        return bytes ? RegValue::binary(*bytes) : other;
    }
    if (lower.startsWith(QLatin1String("hex(1):"))) {  // a text value holding line breaks
        const std::optional<QByteArray> bytes = parseHexBytes(QStringView(data).mid(7));
        const std::optional<QString> text = bytes ? utf16Text(*bytes) : std::nullopt;
        return text ? RegValue::string(*text) : other;
    }
    if (lower.startsWith(QLatin1String("hex(4):"))) {  // a DWORD written as bytes
        const std::optional<QByteArray> bytes = parseHexBytes(QStringView(data).mid(7));
        // Data of any other length falls through to Other.
        if (bytes && bytes->size() == 4) {
            quint32 v = 0;
            // The bytes are little-endian: 01,00,00,00 gives 1.
            for (int i = 3; i >= 0; --i)
                v = (v << 8) | quint8(bytes->at(i));
            return RegValue::fromDword(v);
        }
    }
    return other;
}

// Strict, a line that cannot be read makes the whole file unreadable.
// Lenient, such a line is dropped (and listed in `dropped`) and the rest is
// read; values after a dropped key line are dropped too until the next key,
// so that none lands in the wrong key.
class Parser {
public:
    // Splitting on LF and dropping a trailing CR reads LF and CR LF files alike.
    Parser(const QString& text, QStringList* dropped) : lines_(text.split(QLatin1Char('\n'))), dropped_(dropped) {
        for (QString& l : lines_)
            if (l.endsWith(QLatin1Char('\r')))
                l.chop(1);
    }

    RegFileContent run() {
        guarded(1, [this] { expectHeader(); });
        while (next_ < lines_.size()) {
            // The 1-based number is taken before next_ moves; joinContinuations may move next_
            // further past the lines it joins.
            const int lineNo = next_ + 1;
            const QString line = lines_.at(next_++);
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
                continue;
            guarded(lineNo, [&] { readLine(trimmed, lineNo); });
        }
        return std::move(content_);
    }

private:
    void readLine(const QString& trimmed, int lineNo) {
        // Only lenient input can hold U+FFFD marking undecodable bytes, so the check runs only
        // when a dropped list is kept.
        if (dropped_ && trimmed.contains(QChar::ReplacementCharacter))
            throw ParseError{QStringLiteral("text that does not decode in line %1").arg(lineNo)};
        if (trimmed.startsWith(QLatin1Char('[')))
            keyLine(trimmed, lineNo);
        else if (trimmed.startsWith(QLatin1Char('"')) || trimmed.startsWith(QLatin1Char('@')))
            valueLine(trimmed, lineNo);
        else
            throw ParseError{QStringLiteral("unexpected text in line %1").arg(lineNo)};
    }

    // Without a dropped list the step runs bare and its ParseError reaches the caller; with one,
    // the line number is recorded and reading goes on.
    template <typename Step>
    void guarded(int lineNo, Step step) {
        if (!dropped_)
            return step();
        try {
            step();
        } catch (const ParseError&) {
            dropped_->append(QString::number(lineNo));
            // When the failed line looks like a key line, current_ becomes -1 so the values after
            // it are dropped rather than added to the key before; e.g. "[HKEY_X" lacking its
            // bracket still matches through "HKEY_".
            if (lineNo - 1 < lines_.size() && looksLikeKeyLine(lines_.at(lineNo - 1)))
                current_ = -1;
        }
    }

    static bool looksLikeKeyLine(const QString& line) {
        const QString t = line.trimmed();
        return t.startsWith(QLatin1Char('[')) || t.endsWith(QLatin1Char(']')) ||
               t.contains(QLatin1String("HKEY_"), Qt::CaseInsensitive);
    }

    // Leading blank lines are skipped, and a file of nothing else yields empty content.
    void expectHeader() {
        while (next_ < lines_.size() && lines_.at(next_).trimmed().isEmpty())
            ++next_;
        if (next_ == lines_.size())
            return;  // a file of blanks holds nothing
        const QString header = lines_.at(next_).trimmed();
        if (header != kHeader5 && header != kHeader4) {
            // In lenient mode a missing header does not use up a first line that is a key line, so
            // that key is still read; any other first line is skipped.
            if (dropped_ && header.startsWith(QLatin1Char('[')))
                throw ParseError{QStringLiteral("no registry file header")};  // the key line is read next
            ++next_;
            throw ParseError{QStringLiteral("no registry file header")};
        }
        ++next_;
    }

    void keyLine(const QString& trimmed, int lineNo) {
        // The bracketed path must be non-empty: "[]" is rejected.
        if (!trimmed.endsWith(QLatin1Char(']')) || trimmed.size() < 3)
            throw ParseError{QStringLiteral("bad key line %1").arg(lineNo)};
        // ensureKey merges repeated sections of a key regardless of case; an index rather than a
        // pointer is kept, since later keys appended to the list may move its entries.
        const RegKeyEntry& key = content_.ensureKey(trimmed.mid(1, trimmed.size() - 2));
        current_ = int(&key - content_.keys.constData());
    }

    void valueLine(const QString& trimmed, int lineNo) {
        // Catches a value before any key and one after a dropped key line.
        if (current_ < 0)
            throw ParseError{QStringLiteral("value outside a key in line %1").arg(lineNo)};
        qsizetype pos = 0;
        QString name;
        // "@" names the default value, kept as an empty name.
        if (trimmed.at(0) == QLatin1Char('@'))
            pos = 1;
        else
            name = readQuoted(trimmed, pos, lineNo);
        skipBlanks(trimmed, pos);
        if (pos >= trimmed.size() || trimmed.at(pos) != QLatin1Char('='))
            throw ParseError{QStringLiteral("missing '=' in line %1").arg(lineNo)};
        ++pos;
        skipBlanks(trimmed, pos);
        RegValue value;
        if (pos < trimmed.size() && trimmed.at(pos) == QLatin1Char('"')) {
            // A quoted value must end the line; continuations apply only to unquoted data.
            value = RegValue::string(readQuoted(trimmed, pos, lineNo));
            skipBlanks(trimmed, pos);
            if (pos != trimmed.size())
                throw ParseError{QStringLiteral("text after a value in line %1").arg(lineNo)};
        } else {
            value = parseData(joinContinuations(trimmed.mid(pos)));
        }
        RegKeyEntry& key = content_.keys[current_];
        // A repeated name replaces the earlier value in the earlier value's place.
        if (RegValueEntry* existing = key.findValue(name))
            existing->value = value;
        else
            key.values.append({name, value});
    }

    // Long binary data continues on the next lines after a trailing backslash.
    QString joinContinuations(QString data) {
        // A trailing backslash is joined only while lines remain; e.g. "hex:01,02,\" then "  03"
        // gives "hex:01,02,03", but at the file's end the backslash stays and the data becomes
        // Other.
        while (data.endsWith(QLatin1Char('\\')) && next_ < lines_.size()) {
            data.chop(1);
            data += lines_.at(next_++).trimmed();
        }
        return data.trimmed();
    }

    QStringList lines_;
    QStringList* dropped_;
    int next_ = 0;
    int current_ = -1;
    RegFileContent content_;
};

// ---- writing --------------------------------------------------------------

QString quoted(const QString& text) {
    // Escapes exactly the two characters readQuoted treats as escapes.
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// Before a token is added, the line's length plus the token and two more characters is checked
// against 80; past that the line breaks with backslash, CR LF and a two-space indent, and
// lineStart is set so the indent counts toward the new line.
QString hexData(const QString& prefix, const QByteArray& bytes) {
    QString out = prefix;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const QString token = QStringLiteral("%1").arg(quint8(bytes.at(i)), 2, 16, QLatin1Char('0'));
        if (i > 0) {
            out += QLatin1Char(',');
            if (out.size() - lineStart + token.size() + 2 > kMaxLineWidth) {
                out += QStringLiteral("\\\r\n  ");
                lineStart = out.size() - 2;
            }
        }
        out += token;
    }
    return out;
}

// CR, LF or NUL cannot stay inside one quoted line, so such text is written as hex(1).
bool needsBinaryForm(const QString& text) {
    for (const QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return true;
    return false;
}

QString valueLineText(const RegValueEntry& entry) {
    const QString name = entry.name.isEmpty() ? QStringLiteral("@") : quoted(entry.name);
    const RegValue& v = entry.value;
    switch (v.type) {
    case RegType::String:
        if (needsBinaryForm(v.text)) {
            QStringEncoder toUtf16(QStringConverter::Utf16LE);
            QByteArray bytes = toUtf16.encode(v.text);
            // The terminating NUL that utf16Text strips again on reading.
            bytes.append(2, '\0');
            return hexData(name + QStringLiteral("=hex(1):"), bytes);
        }
        return name + QLatin1Char('=') + quoted(v.text);
    case RegType::Dword:
        // Always eight lowercase hex digits, e.g. 31 as "dword:0000001f".
        return name + QStringLiteral("=dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
    case RegType::Binary:
        return hexData(name + QStringLiteral("=hex:"), v.bytes);
    case RegType::Other:
        break;
    }
    // Other data is written back exactly as it was read.
    return name + QLatin1Char('=') + v.raw;
}

}  // namespace

RegValueEntry* RegKeyEntry::findValue(const QString& name) {
    for (RegValueEntry& v : values)
        if (sameName(v.name, name))
            return &v;
    return nullptr;
}

const RegValueEntry* RegKeyEntry::findValue(const QString& name) const {
    // The const overload reuses the non-const search, which changes nothing.
    return const_cast<RegKeyEntry*>(this)->findValue(name);
}

bool RegKeyEntry::removeValue(const QString& name) {
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (sameName(values.at(i).name, name)) {
            values.removeAt(i);
            return true;
        }
    }
    return false;
}

RegKeyEntry* RegFileContent::findKey(const QString& path) {
    // Reuses the const lookup and turns the pointer back into an index into the mutable list.
    const RegKeyEntry* found = std::as_const(*this).findKey(path);
    return found ? &keys[found - keys.constData()] : nullptr;
}

const RegKeyEntry* RegFileContent::findKey(const QString& path) const {
    // Every key must have a position, which holds while keys grow only through ensureKey.
    assert(positions_.size() == keys.size());
    // Case-folding the path makes the hash lookup ignore case.
    const qsizetype at = positions_.value(path.toCaseFolded(), -1);
    if (at < 0)
        return nullptr;
    assert(sameName(keys.at(at).path, path));
    return &keys.at(at);
}

RegKeyEntry& RegFileContent::ensureKey(const QString& path) {
    if (RegKeyEntry* k = findKey(path))
        return *k;
    // keys.size() before the append is the new key's index.
    positions_.insert(path.toCaseFolded(), keys.size());
    keys.append(RegKeyEntry{path, {}});
    return keys.last();
}

// A key is present when it is listed or any listed key lies below it, which takes a scan of all
// keys.
bool RegFileContent::keyExists(const QString& path) const {
    if (findKey(path))
        return true;
    for (const RegKeyEntry& k : keys)
        if (isBelow(k.path, path))
            return true;
    return false;
}

QStringList RegFileContent::subKeys(const QString& path) const {
    QStringList names;
    for (const RegKeyEntry& k : keys) {
        if (!isBelow(k.path, path))
            continue;
        // Only the first path part below the key is taken, each name once regardless of case, in
        // first-seen spelling and order; e.g. under "A", keys "A\B\C" and "A\b" give ["B"].
        const QString child = k.path.mid(path.size() + 1).section(QLatin1Char('\\'), 0, 0);
        if (!names.contains(child, Qt::CaseInsensitive))
            names << child;
    }
    return names;
}

std::optional<RegFileContent> parseRegFile(const QByteArray& bytes, QString* error) {
    const std::optional<QString> text = decodeFileText(bytes);
    if (!text) {
        if (error)
            *error = QStringLiteral("not valid UTF-16 or UTF-8 text");
        return std::nullopt;
    }
    try {
        // A null dropped list makes the parser strict.
        return Parser(*text, nullptr).run();
    } catch (const ParseError& e) {
        if (error)
            *error = e.reason;
        return std::nullopt;
    }
}

RegFileContent parseRegFileLeniently(const QByteArray& bytes, QStringList& droppedLines) {
    droppedLines.clear();
    const std::optional<QString> text = decodeFileText(bytes);
    // The strictly decoded text is used whenever there is one, so U+FFFD marks lines only when
    // strict decoding failed.
    return Parser(text ? *text : decodeFileTextLeniently(bytes), &droppedLines).run();
}

// Writes the value alone under key "K" and reads it back, returning the original when that fails;
// e.g. a String holding a NUL comes back as Other with its hex(1) text, and Other text "dword:1"
// as Dword 1.
RegValue storedForm(const RegValue& value) {
    const QString key = QStringLiteral("K");
    RegFileContent one;
    one.ensureKey(key).values.append({QString(), value});
    const std::optional<RegFileContent> back = parseRegFile(writeRegFile(one), nullptr);
    const RegKeyEntry* k = back ? back->findKey(key) : nullptr;
    const RegValueEntry* v = k ? k->findValue(QString()) : nullptr;
    return v ? v->value : value;
}

QByteArray writeRegFile(const RegFileContent& content) {
    // A blank line follows the header and each key's values.
    QString text = kHeader5 + QStringLiteral("\r\n\r\n");
    for (const RegKeyEntry& key : content.keys) {
        text += QLatin1Char('[') + key.path + QStringLiteral("]\r\n");
        for (const RegValueEntry& v : key.values)
            text += valueLineText(v) + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    QStringEncoder toUtf16(QStringConverter::Utf16LE);
    // The mark is prepended by hand, since the encoder is created without the flag that writes
    // one.
    return QByteArray("\xFF\xFE", 2) + QByteArray(toUtf16.encode(text));
}

}  // namespace platform
