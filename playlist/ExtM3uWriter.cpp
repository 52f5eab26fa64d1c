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
// that a reader takes for a file: it becomes a blank.
void appendOneLine(QString& text, const QString& value) {
    const qsizetype from = text.size();
    text += value;
    if (!value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')))
        return;
    for (QChar* c = text.data() + from; c != text.data() + text.size(); ++c)
        if (*c == QLatin1Char('\r') || *c == QLatin1Char('\n'))
            *c = QLatin1Char(' ');
}

// "<artist> - <title>" as players show it, on one line; the file's name when
// the track is unknown.
void appendDisplayText(QString& text, const TPlaylistEntry& entry) {
    if (!entry.HasDetails()) {
        appendOneLine(text, platform::fileNamePart(entry.Line));
        return;
    }
    if (!entry.Artist.isEmpty()) {
        appendOneLine(text, entry.Artist);
        text += QLatin1String(" - ");
    }
    appendOneLine(text, entry.Title);
}

void addAlbumTags(const TPlaylistEntry& entry, const QString& lineEnd, QString& text) {
    auto tag = [&](const QString& name, const QString& value) {
        if (value.isEmpty())
            return;
        text += name;
        appendOneLine(text, value);
        text += lineEnd;
    };
    tag(kAlbumTag, entry.Album);
    tag(kArtistTag, entry.AlbumArtist);
    tag(kGenreTag, entry.Genre);
    tag(kCoverTag, entry.Cover);
}

}  // namespace

QString TExtM3uWriter::Text(const TPlaylistDocument& playlist, const QString& lineEnd) const {
    QString text;
    text += kHeader;
    text += lineEnd;
    if (!playlist.Name.isEmpty()) {
        text += kPlaylistTag;
        appendOneLine(text, playlist.Name);
        text += lineEnd;
    }
    int album = 0;
    for (const TPlaylistEntry& entry : playlist.Entries) {
        if (entry.AlbumID != 0 && entry.AlbumID != album)
            addAlbumTags(entry, lineEnd, text);
        album = entry.AlbumID;
        text += kInfoTag;
        text += QString::number(entry.Seconds < 0 ? -1 : entry.Seconds);
        text += QLatin1Char(',');
        appendDisplayText(text, entry);
        text += lineEnd;
        if (entry.Line.startsWith(QLatin1Char('#')))
            text += QLatin1String("./");  // a line starting with "#" would be read as a tag
        text += entry.Line;
        text += lineEnd;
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
