#pragma once
// The host's playlist export: the audio file paths of one catalogue playlist,
// in playlist order, one per line.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

class CataloguePlaylistExporter {
public:
    CataloguePlaylistExporter(const QString& catalogue, const QString& audioFolder);
    ~CataloguePlaylistExporter();
    // Throws std::runtime_error for an unknown playlist or a file that cannot be written.
    QString Export(int playlistId, const QString& fileName);

private:
    // The playlists and the lines of their tracks, read from the catalogue
    // at the first export: a client asks for one playlist after another, and
    // a query for each cost more than writing its file.
    void loadPlaylists();
    QByteArray exportText(const std::vector<int>& tracks) const;

    QString catalogue_;
    QString audioFolder_;
    bool loaded_ = false;
    QString loadFailure_;  // why the catalogue could not be read: it is read once, not for every export
    QHash<int, QByteArray> trackLines_;  // TrackID of a playlist entry -> its audio paths, each ending in CR LF
    QHash<int, std::vector<int>> playlistTracks_;  // PlaylistID -> TrackIDs in playlist order
};
