#pragma once
// Query playlists on the data module's open catalogue, for the window and the
// command line alike: the run's folders and path map come from the module as
// an album run's do.

#include "platform/PathMap.h"
#include "query/QueryPlaylists.h"
#include "query/SavedQueries.h"

#include <memory>

class TDM;

struct TQueryJobSettings {
    QList<platform::PathRule> MapRules;  // for this run, before the stored rules
    bool NoWineDrives = false;
    bool HostPaths = false;  // adds to the stored setting
    bool BareNames = true;
    TOutputEncoding Encoding = TOutputEncoding::Utf8;
    TPlaylistChoices Playlist;
};

class TQueryPlaylistJob {
public:
    TQueryPlaylistJob(TDM& dm, const TQueryJobSettings& settings, TRunReporter& reporter);
    // Writes each query's playlists into its folder, named by its name;
    // false when one of them could not start (its error row says why).
    bool Write(const QList<TSavedQuery>& queries);

private:
    TQueryPlaylistRequest request_;
    std::unique_ptr<TQueryPlaylistRun> run_;
};
