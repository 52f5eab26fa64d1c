#pragma once
// The catalogue's albums and playlists as a list to choose from. Each list is
// read with one statement for the whole catalogue (and one more for the album
// artists), so a catalogue of many thousands of albums is listed at once.

#include <QString>
#include <vector>

class DAODatabase;

struct TCatalogueItem {
    int ID = 0;       // AlbumID or PlaylistID
    QString Title;    // the album's title or the playlist's name
    QString Artist;   // the album's artists as the album loader joins them; "" for a playlist
    QString Year;     // the first four characters of the album's release date; "" for a playlist
};

// Every album, in album ID order. A statement that fails raises DAOException.
std::vector<TCatalogueItem> ReadAlbumItems(DAODatabase& CATdatabase);
// The playlists the counts and runs take (type below 2), in playlist ID order.
std::vector<TCatalogueItem> ReadPlaylistItems(DAODatabase& CATdatabase);
