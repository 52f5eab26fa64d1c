#pragma once
// The catalogue's playlists as the host exports them, read straight from the
// catalogue file: each playlist's entries in their order, each entry's track
// as the line of its first audio file. The stand-in host writes its exports from
// it, and a run on a catalogue file without a host reads them from it.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class TCataloguePlaylists {
public:
    // `audioFolder` is the host's audio folder, the base of relative folders.
    TCataloguePlaylists(const QString& catalogue, const QString& audioFolder);

    // Reads the playlists and their tracks' paths, once: a client asks for
    // one playlist after another, and a query for each costs more than the
    // playlist itself. Throws DAOException when the file cannot be read, the
    // same one again at each later call: a file is tried once.
    void Load();
    bool Contains(int PlaylistID) const { return playlistTracks_.contains(PlaylistID); }
    // The export of a playlist of the catalogue: a UTF-8 mark, then every line
    // with CR LF. A path with a line break or NUL is left out (with a warning).
    QByteArray ExportText(int PlaylistID) const;
    // The same lines as text, one for each track with an audio file, a path
    // with a line break or NUL included as it stands.
    QStringList Lines(int PlaylistID) const;

private:
    void read();

    QString catalogue_;
    QString audioFolder_;
    bool loaded_ = false;
    QString loadFailure_;  // why the file could not be read
    QHash<int, QByteArray> trackLines_;  // TrackID of a playlist entry -> its first audio path and CR LF
    QHash<int, std::vector<int>> playlistTracks_;  // PlaylistID -> TrackIDs in playlist order
};
