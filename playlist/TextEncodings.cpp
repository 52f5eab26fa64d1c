/*
 * Converts text to the bytes of each output encoding and back. EncodeText encodes a whole text at
 * once, and TLineEncoder gives the same bytes a line at a time. Both share the per-character
 * rules: cp1252Byte for ANSI, '?' above 0x7F for ASCII, low byte first for Unicode, EncodeUtf7 for
 * UTF-7, and Qt's toUtf8 for UTF-8. DecodeByMark and SplitLines read a written playlist back.
 */
#include "playlist/TextEncodings.h"

#include <algorithm>
#include <cassert>

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Windows-1252 characters of the bytes 0x80 to 0x9F; 0 where the code page has none.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code points below 0x80 and from 0xA0 to 0xFF are the same byte in this code page, so they pass
// through unchanged (0xE9 gives byte 0xE9). Anything else is searched for in the 32 high slots,
// and a character found in none of them, a surrogate included, becomes '?'.
char cp1252Byte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] && kCp1252High[i] == c)
            return char(0x80 + i);
    return '?';
}

// These characters are written as they stand outside a base64 shift. '+' is not among them:
// EncodeUtf7 handles it separately. Any other character, '!' for example, goes into base64.
bool isUtf7Direct(char16_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '\'': case '(': case ')': case ',': case '-': case '.': case '/': case ':': case '?':
    case ' ': case '\t': case '\r': case '\n':
        return true;
    default:
        return false;
    }
}

// Indexed by a 6-bit value, 0 to 63.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isBase64Char(char16_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

// The order matches the name list in EncodingForName, so a name's position there maps to its
// encoding here.
TOutputEncoding EncodingForIndex(int index) {
    switch (index) {
    case 0: return TOutputEncoding::Ansi;
    case 1: return TOutputEncoding::Ascii;
    case 2: return TOutputEncoding::Unicode;
    case 3: return TOutputEncoding::Utf7;
    default: return TOutputEncoding::Utf8;
    }
}

// The match is exact and case-sensitive, so "utf-8" is refused.
bool EncodingForName(const QString& name, TOutputEncoding& encoding) {
    const QStringList names = {"ANSI", "ASCII", "Unicode", "UTF-7", "UTF-8"};
    const int index = names.indexOf(name);
    if (index < 0)
        return false;
    encoding = EncodingForIndex(index);
    return true;
}

// The Unicode mark is low byte first, matching the order EncodeText writes its UTF-16 units.
QByteArray ByteOrderMark(TOutputEncoding encoding) {
    switch (encoding) {
    case TOutputEncoding::Unicode: return QByteArray("\xFF\xFE", 2);
    case TOutputEncoding::Utf8: return QByteArray("\xEF\xBB\xBF", 3);
    default: return QByteArray();
    }
}

QByteArray EncodeWindows1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(cp1252Byte(c.unicode()));
    return out;
}

QString DecodeWindows1252(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    // A byte whose high slot is 0 becomes the control character of the same value, so every byte
    // yields exactly one character.
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        if (u >= 0x80 && u <= 0x9F)
            out.append(kCp1252High[u - 0x80] ? QChar(kCp1252High[u - 0x80]) : QChar(u));
        else
            out.append(QChar(u));
    }
    return out;
}

// Each non-direct character adds 16 bits to `bits`, and 6 are sent at a time. For example "é"
// (0x00E9) sends 000000 'A' and 001110 'O' with 4 bits left over. flush pads these to 100100,
// which is 'k', and closes the shift at the end of the text, giving "+AOk-".
QByteArray EncodeUtf7(const QString& text) {
    QByteArray out;
    quint32 bits = 0;
    int bitCount = 0;
    bool inBase64 = false;
    // `next` is 0 at the end of the text, so a shift still open there always closes with '-'.
    auto flush = [&](char16_t next) {
        if (bitCount > 0)
            out.append(kBase64[(bits << (6 - bitCount)) & 0x3F]);
        bits = 0;
        bitCount = 0;
        // the closing '-' is needed when the next character could be read as base64
        if (isBase64Char(next) || next == '-' || next == 0)
            out.append('-');
        inBase64 = false;
    };
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (isUtf7Direct(c)) {
            if (inBase64)
                flush(c);
            out.append(char(c));
            continue;
        }
        // Outside a shift a literal '+' is written as "+-". Inside a shift it falls through and is
        // base64-encoded like any other character.
        if (c == '+' && !inBase64) {
            out.append("+-");
            continue;
        }
        if (!inBase64) {
            out.append('+');
            inBase64 = true;
        }
        bits = (bits << 16) | c;
        bitCount += 16;
        while (bitCount >= 6) {
            bitCount -= 6;
            out.append(kBase64[(bits >> bitCount) & 0x3F]);
        }
        // Keeps only the bits not yet sent. That is at most 5, so after the next 16 are added
        // `bits` never needs more than 21.
        bits &= (1u << bitCount) - 1;
    }
    if (inBase64)
        flush(0);
    return out;
}

namespace {

// The UTF-8 length of the text; with `loneSurrogate` 3 a lone surrogate
// counts three bytes, more than the "?" it becomes, and with 1 the size is exact.
qsizetype utf8Size(QStringView text, qsizetype loneSurrogate = 3) {
    // A high surrogate directly followed by a low one counts as 4 bytes, and both units are
    // consumed.
    qsizetype size = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            size += 1;
        } else if (c < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            size += 4;
            ++i;
        } else {
            size += QChar::isSurrogate(c) ? loneSurrogate : 3;
        }
    }
    return size;
}

// QString::toUtf8 sizes its buffer for three bytes a character: for the
// playlist of a whole catalogue that is several times what the file holds.
// The text goes over in pieces instead, none ending inside a surrogate pair,
// so the bytes are those of one conversion.
void appendUtf8(QByteArray& out, QStringView text) {
    // When a piece would end on a high surrogate, it takes one more unit so the pair converts
    // together. At a piece of 65536 units whose last unit is a high surrogate, n becomes 65537.
    constexpr qsizetype Piece = 1 << 16;
    // Lone surrogates are counted as 3 bytes here, so the reservation is an upper bound.
    out.reserve(out.size() + utf8Size(text));
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = std::min(Piece, text.size() - at);
        if (at + n < text.size() && text[at + n - 1].isHighSurrogate())
            ++n;
        out += text.mid(at, n).toUtf8();
        at += n;
    }
}

}  // namespace

// ByteOrderMark is empty for ANSI, ASCII and UTF-7, which is what the asserts rely on. Passing
// `byteOrderMark` true for those encodings simply writes no mark.
QByteArray EncodeText(const QString& text, TOutputEncoding encoding, bool byteOrderMark) {
    QByteArray out = byteOrderMark ? ByteOrderMark(encoding) : QByteArray();
    switch (encoding) {
    case TOutputEncoding::Ansi:
        assert(out.isEmpty());  // no mark
        return EncodeWindows1252(text);
    case TOutputEncoding::Ascii:
        // Each UTF-16 unit gives exactly one byte, so the size reserved is exact.
        out.reserve(out.size() + text.size());
        for (QChar c : text)
            out.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
        return out;
    case TOutputEncoding::Unicode:
        out.reserve(out.size() + text.size() * 2);
        for (QChar c : text) {
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
        return out;
    case TOutputEncoding::Utf7:
        assert(out.isEmpty());
        return EncodeUtf7(text);
    case TOutputEncoding::Utf8:
        break;
    }
    appendUtf8(out, text);
    return out;
}

TLineEncoder::TLineEncoder(TOutputEncoding encoding, const QString& lineEnd)
    : encoding_(encoding), lineEnd_(lineEnd), lineEndBytes_(lineEnd.toLatin1()) {
    assert(lineEnd == QLatin1String("\r\n") || lineEnd == QLatin1String("\n"));
}

// Size must give the same count as Append produces for the line. EncodedLinesSize adds these
// counts up to size the buffer that EncodeLines fills.
qsizetype TLineEncoder::Size(QStringView line) const {
    const qsizetype units = line.size() + lineEnd_.size();
    switch (encoding_) {
    case TOutputEncoding::Ansi:
    case TOutputEncoding::Ascii: return units;
    case TOutputEncoding::Unicode: return 2 * units;
    // UTF-7 byte counts depend on how the shifts fall, so the line is encoded to measure it.
    case TOutputEncoding::Utf7: {
        QByteArray bytes;
        Append(bytes, line);
        return bytes.size();
    }
    case TOutputEncoding::Utf8: break;
    }
    return utf8Size(line, 1) + lineEnd_.size();
}

// A line end is a character each encoding writes as it stands, and one that
// ends a UTF-7 shift and any surrogate pair: a line followed by its end
// encodes as it would within the whole text.
void TLineEncoder::Append(QByteArray& out, QStringView line) const {
    // ANSI, ASCII and UTF-8 break out of the switch and get the line end's bytes at the end.
    // Unicode and UTF-7 return early because they encode the line end themselves.
    switch (encoding_) {
    case TOutputEncoding::Ansi:
        for (const QChar c : line)
            out.append(cp1252Byte(c.unicode()));
        break;
    case TOutputEncoding::Ascii:
        for (const QChar c : line)
            out.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
        break;
    case TOutputEncoding::Unicode:
        for (const QStringView piece : {line, QStringView(lineEnd_)})
            for (const QChar c : piece) {
                out.append(char(c.unicode() & 0xFF));
                out.append(char(c.unicode() >> 8));
            }
        return;
    case TOutputEncoding::Utf7:
        // A shift still open at the line's end is closed as the line end
        // needs it, not as the end of the text would.
        out.append(EncodeUtf7(line.toString() + lineEnd_));
        return;
    case TOutputEncoding::Utf8:
        // An all-ASCII line is copied byte by byte, with no temporary from toUtf8.
        if (std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x80; })) {
            for (const QChar c : line)
                out.append(char(c.unicode()));
        } else {
            out.append(line.toUtf8());
        }
        break;
    }
    out.append(lineEndBytes_);
}

// The UTF-8 mark is tested first, then UTF-16 LE, then BE. Only a mark decides the encoding, and
// it is stripped before decoding.
QString DecodeByMark(const QByteArray& bytes, TMissingMark fallback) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringConverter::Utf16LE);
        return decoder.decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringConverter::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    switch (fallback) {
    case TMissingMark::Windows1252: return DecodeWindows1252(bytes);
    case TMissingMark::Utf8: return QString::fromUtf8(bytes);
    case TMissingMark::Utf8OrWindows1252: break;
    }
    // Windows-1252 text with letters beyond ASCII is almost never valid UTF-8.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? DecodeWindows1252(bytes) : text;
}

// CR LF counts as one line end, while two ends in a row give an empty line. "a\r\n\nb" gives "a",
// "", "b". Empty text gives no lines.
QStringList SplitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == '\r' || c == '\n') {
            lines.append(text.mid(start, i - start));
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}
