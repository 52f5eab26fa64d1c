#pragma once
// How a track's path becomes a playlist line in the chosen path form:
// a bare name (the audio is copied beside the playlist), the full path, or
// the path relative to the playlist's own folder; then the prefix rewrite,
// forward slashes and ASCII folding.

#include "playlist/PlaylistFormat.h"

class TPlaylistPaths {
public:
    // `bareNames` is the run's own path option (the window's "Relative path",
    // `--path relative`): bare file names, the audio copied beside the playlist.
    TPlaylistPaths(const TPlaylistChoices& choices, bool bareNames);

    struct Line {
        QString text;
        // RelativeToPlaylist only: no relative path exists (another file
        // system, or a host path in Windows form), so the full path was written.
        bool fullPathInstead = false;
    };
    // `playlistFolder` is the folder the playlist file is written to.
    Line LineFor(const QString& trackPath, const QString& playlistFolder) const;
    // True when lines are bare names, so the audio files go beside the playlist.
    bool CopiesAudio() const { return bareNames_; }

    // The path of `target` from `folder`, with "../" where needed, both taken
    // as they stand after symbolic links are resolved; empty when none exists.
    static QString RelativePath(const QString& target, const QString& folder);

private:
    QString finish(QString line) const;
    TPlaylistChoices choices_;
    bool bareNames_;
};
