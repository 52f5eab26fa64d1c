#pragma once
// One entry of a playlist as the format writers see it: the line that names
// its file (already in the chosen path form) and what the catalogue knows of
// its track. Unknown numbers are -1, unknown texts empty.

#include <QList>
#include <QString>

struct TPlaylistEntry {
    QString Line;      // the file as the playlist names it
    QString Title;
    QString Artist;    // the track's artist text
    int Seconds = -1;  // playing time
    QString Album;
    QString AlbumArtist;
    QString Genre;
    int TrackNo = -1;
    int AlbumID = 0;   // 0: not a catalogue album's track
    QString Cover;     // cover file as the playlist names it; empty: none

    bool HasDetails() const { return !Title.isEmpty() || Seconds >= 0; }
};

// What a writer is given: the playlist's name and its entries in order.
struct TPlaylistDocument {
    QString Name;
    QList<TPlaylistEntry> Entries;
};
