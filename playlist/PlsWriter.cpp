/*
 * Writes and reads PLS version 2 files: Text numbers entries from 1 with FileN, an optional TitleN
 * and LengthN, then the count and version; Read gathers those keys by number and rebuilds entries
 * in numeric order.
 */
#include "playlist/PlaylistWriter.h"

#include "platform/PathForms.h"

#include <QMap>

namespace {

// Line breaks become spaces, so a playlist name or title cannot end its key=value line early.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

}  // namespace

QString TPlsWriter::Text(const TPlaylistDocument& playlist, const QString& lineEnd) const {
    QString text = QStringLiteral("[playlist]") + lineEnd;
    if (!playlist.Name.isEmpty())
        text += QStringLiteral("X-GNOME-Title=") + oneLine(playlist.Name) + lineEnd;
    int n = 0;
    for (const TPlaylistEntry& entry : playlist.Entries) {
        const QString number = QString::number(++n);
        text += QStringLiteral("File") + number + QLatin1Char('=') + entry.Line + lineEnd;
        // A title is written only for an entry with details; with an artist it reads "Artist -
        // Title", the form Read splits again.
        if (entry.HasDetails()) {
            const QString title = entry.Artist.isEmpty() ? entry.Title : entry.Artist + QStringLiteral(" - ") + entry.Title;
            text += QStringLiteral("Title") + number + QLatin1Char('=') + oneLine(title) + lineEnd;
        }
        // Any negative length is written as -1.
        text += QStringLiteral("Length") + number + QLatin1Char('=') +
                QString::number(entry.Seconds < 0 ? -1 : entry.Seconds) + lineEnd;
    }
    text += QStringLiteral("NumberOfEntries=") + QString::number(n) + lineEnd;
    text += QStringLiteral("Version=2") + lineEnd;
    return text;
}

// FileN, TitleN and LengthN in the order of N.
QList<TPlaylistEntry> TPlsWriter::Read(const QString& text) const {
    // Keys match without regard to case and may come in any order; the map sorts by number, so
    // "file2" before "File1" still yields entry 1 first.
    QMap<int, TPlaylistEntry> byNumber;
    for (const QString& line : SplitLines(text)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        for (const char* field : {"File", "Title", "Length"}) {
            const QString name = QString::fromLatin1(field);
            bool ok = false;
            const int n = key.startsWith(name, Qt::CaseInsensitive) ? key.mid(name.size()).toInt(&ok) : 0;
            // A key with no number after its field name, or a number of zero or below, is skipped.
            if (!ok || n <= 0)
                continue;
            TPlaylistEntry& entry = byNumber[n];
            if (name == QLatin1String("File")) {
                entry.Line = value;
            } else if (name == QLatin1String("Title")) {
                const qsizetype dash = value.indexOf(QStringLiteral(" - "));
                entry.Artist = dash < 0 ? QString() : value.left(dash);
                entry.Title = dash < 0 ? value : value.mid(dash + 3);
            } else {
                bool secondsOk = false;
                const int seconds = value.trimmed().toInt(&secondsOk);
                // A length that is no integer reads as -1.
                entry.Seconds = secondsOk ? seconds : -1;
            }
        }
    }
    QList<TPlaylistEntry> entries;
    // A number with a title or length but no File line yields no entry.
    for (const TPlaylistEntry& entry : std::as_const(byNumber))
        if (!entry.Line.isEmpty())
            entries << entry;
    return entries;
}
