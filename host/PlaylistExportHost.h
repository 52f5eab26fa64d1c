#pragma once
// The host's playlist export as a run uses it: the request sent ahead, its
// reply waited for when the playlist's turn comes. The data server client is
// one; tests put a host of their own in its place.

#include <QString>
#include <memory>

// One export asked for and not yet answered.
class TPendingExport {
public:
    virtual ~TPendingExport() = default;
    // Waits for the reply; the host may name another file, which replaces
    // Filename. Throws DataServerError when the host failed.
    virtual void Finish(QString& Filename) = 0;
    // Waits for the reply and ignores it (the run no longer needs the export).
    virtual void Abandon() = 0;
};

class TPlaylistExportHost {
public:
    virtual ~TPlaylistExportHost() = default;
    // Asks the host to write the playlist's audio paths into Filename; throws
    // DataServerError when the request cannot be sent.
    virtual std::unique_ptr<TPendingExport> StartGenerateM3UPlaylist(int PlaylistID, const QString& Filename) = 0;
};
