#include "playlist/PlaylistWriter.h"

#include "platform/PathForms.h"

namespace {

const QString kHeader = QStringLiteral("#EXTM3U");
const QString kPlaylistTag = QStringLiteral("#PLAYLIST:");
const QString kInfoTag = QStringLiteral("#EXTINF:");
const QString kAlbumTag = QStringLiteral("#EXTALB:");
const QString kArtistTag = QStringLiteral("#EXTART:");
const QString kGenreTag = QStringLiteral("#EXTGENRE:");
const QString kCoverTag = QStringLiteral("#EXTALBUMARTURL:");

// Tag values are one line each; a line break inside one would start a line
// that a reader takes for a file.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// "<artist> - <title>" as players show it; the file's name when the track is unknown.
QString displayText(const TPlaylistEntry& entry) {
    if (!entry.HasDetails())
        return platform::fileNamePart(entry.Line);
    if (entry.Artist.isEmpty())
        return entry.Title;
    return entry.Artist + QStringLiteral(" - ") + entry.Title;
}

// A line starting with "#" would be read as a tag; "./" keeps it a file.
QString fileLine(const QString& line) {
    return line.startsWith(QLatin1Char('#')) ? QStringLiteral("./") + line : line;
}

void addAlbumTags(const TPlaylistEntry& entry, const QString& lineEnd, QString& text) {
    auto tag = [&](const QString& name, const QString& value) {
        if (!value.isEmpty())
            text += name + oneLine(value) + lineEnd;
    };
    tag(kAlbumTag, entry.Album);
    tag(kArtistTag, entry.AlbumArtist);
    tag(kGenreTag, entry.Genre);
    tag(kCoverTag, entry.Cover);
}

}  // namespace

QString TExtM3uWriter::Text(const TPlaylistDocument& playlist, const QString& lineEnd) const {
    QString text = kHeader + lineEnd;
    if (!playlist.Name.isEmpty())
        text += kPlaylistTag + oneLine(playlist.Name) + lineEnd;
    int album = 0;
    for (const TPlaylistEntry& entry : playlist.Entries) {
        if (entry.AlbumID != 0 && entry.AlbumID != album)
            addAlbumTags(entry, lineEnd, text);
        album = entry.AlbumID;
        text += kInfoTag + QString::number(entry.Seconds < 0 ? -1 : entry.Seconds) + QLatin1Char(',') +
                oneLine(displayText(entry)) + lineEnd;
        text += fileLine(entry.Line) + lineEnd;
    }
    return text;
}

// The entries with the album tags and #EXTINF text that stand before them.
// "<artist> - <title>" is split at its first " - "; other tags are skipped.
QList<TPlaylistEntry> TExtM3uWriter::Read(const QString& text) const {
    QList<TPlaylistEntry> entries;
    TPlaylistEntry next;
    for (const QString& line : SplitLines(text)) {
        if (line.startsWith(kInfoTag)) {
            const QString info = line.mid(kInfoTag.size());
            const qsizetype comma = info.indexOf(QLatin1Char(','));
            bool ok = false;
            const int seconds = info.left(comma).trimmed().toInt(&ok);
            next.Seconds = ok ? seconds : -1;
            const QString shown = comma < 0 ? QString() : info.mid(comma + 1);
            const qsizetype dash = shown.indexOf(QStringLiteral(" - "));
            next.Artist = dash < 0 ? QString() : shown.left(dash);
            next.Title = dash < 0 ? shown : shown.mid(dash + 3);
        } else if (line.startsWith(kAlbumTag)) {
            next.Album = line.mid(kAlbumTag.size());
        } else if (line.startsWith(kArtistTag)) {
            next.AlbumArtist = line.mid(kArtistTag.size());
        } else if (line.startsWith(kGenreTag)) {
            next.Genre = line.mid(kGenreTag.size());
        } else if (line.startsWith(kCoverTag)) {
            next.Cover = line.mid(kCoverTag.size());
        } else if (!line.startsWith(QLatin1Char('#')) && !line.trimmed().isEmpty()) {
            next.Line = line.startsWith(QStringLiteral("./#")) ? line.mid(2) : line;
            entries << next;
            // Album tags hold for the entries that follow until the next ones.
            TPlaylistEntry following;
            following.Album = next.Album;
            following.AlbumArtist = next.AlbumArtist;
            following.Genre = next.Genre;
            following.Cover = next.Cover;
            next = following;
        }
    }
    return entries;
}

QByteArray TExtM3uWriter::Encode(const QString& text, TOutputEncoding encoding, bool byteOrderMark) const {
    return EncodeText(text, encoding, byteOrderMark);
}

QByteArray TM3u8Writer::Encode(const QString& text, TOutputEncoding, bool) const {
    return EncodeText(text, TOutputEncoding::Utf8);
}
