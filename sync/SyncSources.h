#pragma once
// What a sync takes along: for each album or catalogue playlist of the
// chosen action, its tracks' local files with what names them on the device
// (artist, album, number, title). Catalogue playlists are read from the
// catalogue file, as the host exports them.

#include "catalogue/TrackDetails.h"
#include "catalogue/ZEMsql.h"
#include "playlist/RunReporter.h"
#include "playlist/Selection.h"

#include <QList>

struct TSyncTrack {
    QString Source;  // the file on this computer
    TTrackDetails Details;
};

// One playlist on the device: an album's or a catalogue playlist's.
struct TSyncGroup {
    QString Name;
    int AlbumID = 0;  // 0 for a catalogue playlist
    QString AlbumArtist;
    QList<TSyncTrack> Tracks;
};

struct TSyncSelection {
    TAction Action = TAction::AllAlbums;
    QString SelectionList;  // the host's selection, for the selected-... actions
    QString Catalogue;      // the catalogue file, for playlist actions
};

// Reads the groups, reporting each album, track or playlist that could not
// be read (and tracks without a file) as a row. False, with an error row,
// when the action's albums or playlists cannot be listed at all.
bool ReadSyncGroups(DAODatabase& db, const TCatalogueFolders& folders, const TSyncSelection& selection,
                    TRunReporter& reporter, QList<TSyncGroup>& groups);
