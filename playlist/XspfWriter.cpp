/*
 * Writes and reads XSPF playlists. Text builds the XML with QXmlStreamWriter: one track per entry,
 * its line turned into a location URI by LocationOf, plus optional title, creator, album, track
 * number, duration and image. Read walks the XML back with QXmlStreamReader and turns locations
 * into lines with LineOf.
 */
#include "playlist/PlaylistWriter.h"

#include "platform/PathForms.h"

#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace {

// Written as the default namespace, so the elements carry no prefix. Read compares local names
// only.
const QString kNamespace = QStringLiteral("http://xspf.org/ns/0/");

// "scheme://": a line that is already a URI (after a prefix rewrite, say).
bool isUri(const QString& line) {
    // Compiled once and shared by every call.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(line).hasMatch();
}

// Percent-encodes the UTF-8 bytes, leaving unreserved characters and those in `keep` as they are.
// The result is ASCII, so fromLatin1 is exact.
QString encoded(const QString& text, const QByteArray& keep) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, keep));
}

}  // namespace

QString TXspfWriter::LocationOf(const QString& line) {
    if (isUri(line)) {
        const qsizetype rest = line.indexOf(QStringLiteral("://")) + 3;
        return line.left(rest) + encoded(line.mid(rest), "/:@");
    }
    QString path = line;
    if (platform::isWindowsFormPath(path)) {
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // "\\server\share\x" is file://server/share/x; "D:\x" is file:///D:/x.
        return path.startsWith(QStringLiteral("//")) ? QStringLiteral("file:") + encoded(path, "/")
                                                     : QStringLiteral("file:///") + encoded(path, "/:");
    }
    if (path.startsWith(QLatin1Char('/')))
        return QStringLiteral("file://") + encoded(path, "/");
    // ":" is encoded too, so a first segment never reads as a scheme.
    return encoded(path, "/");
}

QString TXspfWriter::LineOf(const QString& location) {
    if (location.startsWith(QStringLiteral("file://")))
        return QUrl::fromPercentEncoding(location.mid(7).toUtf8());
    return QUrl::fromPercentEncoding(location.toUtf8());
}

// The writer breaks lines with "\n", so those are replaced by `lineEnd` afterwards when it is CR
// LF.
QString TXspfWriter::Text(const TPlaylistDocument& playlist, const QString& lineEnd) const {
    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(kNamespace);
    xml.writeStartElement(kNamespace, QStringLiteral("playlist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    if (!playlist.Name.isEmpty())
        xml.writeTextElement(kNamespace, QStringLiteral("title"), playlist.Name);
    xml.writeStartElement(kNamespace, QStringLiteral("trackList"));
    for (const TPlaylistEntry& entry : playlist.Entries) {
        xml.writeStartElement(kNamespace, QStringLiteral("track"));
        xml.writeTextElement(kNamespace, QStringLiteral("location"), LocationOf(entry.Line));
        auto element = [&](const char* name, const QString& value) {
            if (!value.isEmpty())
                xml.writeTextElement(kNamespace, QString::fromLatin1(name), value);
        };
        element("title", entry.Title);
        element("creator", entry.Artist);
        element("album", entry.Album);
        // A track number of 0 or less is not written. A duration of 0 is written, and a negative
        // one is not.
        if (entry.TrackNo > 0)
            element("trackNum", QString::number(entry.TrackNo));
        if (entry.Seconds >= 0)
            element("duration", QString::number(qint64(entry.Seconds) * 1000));
        if (!entry.Cover.isEmpty())
            element("image", LocationOf(entry.Cover));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    if (lineEnd != QLatin1String("\n"))
        text.replace(QLatin1Char('\n'), lineEnd);
    return text;
}

QList<TPlaylistEntry> TXspfWriter::Read(const QString& text) const {
    QList<TPlaylistEntry> entries;
    QXmlStreamReader xml(text);
    // Points into `entries` only while inside a track. It is set again right after each append, so
    // it never outlives a reallocation.
    TPlaylistEntry* track = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("track")) {
            entries << TPlaylistEntry();
            track = &entries.last();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("track")) {
            track = nullptr;
        } else if (xml.isStartElement() && track) {
            const QString name = xml.name().toString();
            // readElementText reads to the element's end, so the loop resumes after it. Elements
            // outside any track, the playlist's title among them, are ignored.
            const QString value = xml.readElementText(QXmlStreamReader::SkipChildElements);
            if (name == QLatin1String("location"))
                track->Line = LineOf(value);
            else if (name == QLatin1String("title"))
                track->Title = value;
            else if (name == QLatin1String("creator"))
                track->Artist = value;
            else if (name == QLatin1String("album"))
                track->Album = value;
            else if (name == QLatin1String("trackNum"))
                track->TrackNo = value.toInt();
            else if (name == QLatin1String("duration"))
                track->Seconds = int(value.toLongLong() / 1000);
            else if (name == QLatin1String("image"))
                track->Cover = LineOf(value);
        }
    }
    // The error is thrown only after the whole text is read, so malformed XML gives no entries at
    // all.
    if (xml.hasError())
        throw std::runtime_error(xml.errorString().toStdString());
    // A track without a location, or with an empty one, is dropped.
    entries.removeIf([](const TPlaylistEntry& e) { return e.Line.isEmpty(); });
    return entries;
}
