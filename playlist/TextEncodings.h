#pragma once
// The text encodings a playlist file can be written in, and reading an
// existing playlist back by its byte-order mark.

#include <QByteArray>
#include <QString>
#include <QStringList>

enum class TOutputEncoding { Ansi, Ascii, Unicode, Utf7, Utf8 };

// Encoding for an index of the encoding box ("ANSI", "ASCII", "Unicode",
// "UTF-7", "UTF-8"); no selection or any other index gives UTF-8.
TOutputEncoding EncodingForIndex(int index);
// The encoding named as the box names it; false for an unknown name.
bool EncodingForName(const QString& name, TOutputEncoding& encoding);

QByteArray ByteOrderMark(TOutputEncoding encoding);
// Encodes text, after the encoding's byte-order mark when one is asked for
// (ANSI, ASCII and UTF-7 have none); characters the encoding cannot hold
// become "?".
QByteArray EncodeText(const QString& text, TOutputEncoding encoding, bool byteOrderMark = false);

// Encodes a text that comes as lines, each followed by the line end, to the
// bytes EncodeText gives for the whole text, a line at a time: a whole
// catalogue's playlist need never be held as one text. The line end is
// "\r\n" or "\n".
class TLineEncoder {
public:
    TLineEncoder(TOutputEncoding encoding, const QString& lineEnd);
    // The bytes of a line and its end.
    qsizetype Size(QStringView line) const;
    void Append(QByteArray& out, QStringView line) const;
    TOutputEncoding Encoding() const { return encoding_; }

private:
    TOutputEncoding encoding_;
    QString lineEnd_;
    QByteArray lineEndBytes_;
};

// The number of bytes EncodeLinesInPieces gives.
template <typename Lines>
qint64 EncodedLinesSize(const Lines& lines, const TLineEncoder& encoder, bool byteOrderMark) {
    qint64 size = byteOrderMark ? ByteOrderMark(encoder.Encoding()).size() : 0;
    for (const QString& line : lines)
        size += encoder.Size(line);
    return size;
}

// The byte-order mark when one is asked for, then every line with its end,
// handed in order to `write` in pieces of some 64 KiB; false when `write`
// returned false, which ends it.
template <typename Lines, typename Write>
bool EncodeLinesInPieces(const Lines& lines, const TLineEncoder& encoder, bool byteOrderMark, Write&& write) {
    constexpr qsizetype kPieceBytes = 1 << 16;
    QByteArray piece = byteOrderMark ? ByteOrderMark(encoder.Encoding()) : QByteArray();
    for (const QString& line : lines) {
        encoder.Append(piece, line);
        if (piece.size() >= kPieceBytes) {
            if (!write(QByteArrayView(piece)))
                return false;
            piece.truncate(0);
        }
    }
    return piece.isEmpty() || write(QByteArrayView(piece));
}

// All of EncodeLinesInPieces' bytes in one buffer of their size.
template <typename Lines>
QByteArray EncodeLines(const Lines& lines, const QString& lineEnd, TOutputEncoding encoding, bool byteOrderMark) {
    const TLineEncoder encoder(encoding, lineEnd);
    QByteArray out;
    out.reserve(EncodedLinesSize(lines, encoder, byteOrderMark));
    EncodeLinesInPieces(lines, encoder, byteOrderMark, [&out](QByteArrayView piece) {
        out += piece;
        return true;
    });
    return out;
}

QString DecodeWindows1252(const QByteArray& bytes);
QByteArray EncodeWindows1252(const QString& text);
QByteArray EncodeUtf7(const QString& text);

// Utf8OrWindows1252: UTF-8 when the bytes are valid UTF-8 and hold more than
// ASCII (most playlists written on Linux), otherwise Windows-1252.
enum class TMissingMark { Windows1252, Utf8, Utf8OrWindows1252 };
// Decodes a whole file: a UTF-8 or UTF-16 (either byte order) mark decides;
// without one the text is read as `fallback` says.
QString DecodeByMark(const QByteArray& bytes, TMissingMark fallback);
// Splits text into lines ending at CR LF, CR or LF; a final line end adds no empty line.
QStringList SplitLines(const QString& text);
