#include "playlist/PlaylistWriter.h"

QString TM3uWriter::Text(const TPlaylistDocument& playlist, const QString& lineEnd) const {
    QStringList lines;
    lines.reserve(playlist.Entries.size());
    for (const TPlaylistEntry& entry : playlist.Entries)
        lines << entry.Line;
    return LinesText(lines, lineEnd);
}

QString TM3uWriter::LinesText(const QStringList& lines, const QString& lineEnd) {
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + lineEnd.size();
    QString text;
    text.reserve(size);  // a whole catalogue's list would otherwise grow to twice its size
    for (const QString& line : lines) {
        text += line;
        text += lineEnd;
    }
    return text;
}

// Every line is an entry, as the designed append reads an existing file.
QList<TPlaylistEntry> TM3uWriter::Read(const QString& text) const {
    QList<TPlaylistEntry> entries;
    for (const QString& line : SplitLines(text)) {
        TPlaylistEntry entry;
        entry.Line = line;
        entries << entry;
    }
    return entries;
}

QByteArray TM3uWriter::Encode(const QString& text, TOutputEncoding encoding, bool byteOrderMark) const {
    return EncodeText(text, encoding, byteOrderMark);
}
