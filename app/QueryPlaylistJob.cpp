/*
 * Builds a query playlist run from the data module and feeds it one saved query at a time. The
 * constructor fixes the folders, the path map and the output options, and Write changes only the
 * query fields of the shared request before each run.
 */
#include "app/QueryPlaylistJob.h"

#include "app/uDataModule.h"
#include "platform/PathMapSettings.h"

#include <cassert>

TQueryPlaylistJob::TQueryPlaylistJob(TDM& dm, const TQueryJobSettings& s, TRunReporter& reporter) {
    assert(dm.CATdatabase && "query playlists need the open catalogue");
    platform::PathMapSettings paths = platform::ReadPathMapSettings(*dm.ProgramIni);
    // The run can switch the stored wine drives off but not on; host paths are the reverse, since
    // the run can only add them.
    paths.wineDrives = paths.wineDrives && !s.NoWineDrives;
    const TCatalogueFolders folders{dm.CATinformation.AudioFolder, dm.CATinformation.ImageFolder,
                                    dm.APPinformation.TempDir, platform::MakePathMap(s.MapRules, paths)};
    request_.BareNames = s.BareNames;
    request_.HostPaths = paths.hostPaths || s.HostPaths;
    request_.Encoding = s.Encoding;
    request_.Playlist = s.Playlist;
    if (!reporter.Log)
        reporter.Log = [&dm](const QString& proName, const QString& text) { dm.WriteToLog(proName, text); };
    run_ = std::make_unique<TQueryPlaylistRun>(*dm.CATdatabase, folders, reporter);
}

bool TQueryPlaylistJob::Write(const QList<TSavedQuery>& queries) {
    bool started = true;
    for (const TSavedQuery& q : queries) {
        request_.Query = q.Query;
        request_.Order = q.Order;
        request_.GroupBy = q.GroupBy;
        request_.Folder = q.Folder;
        request_.Name = q.Name;
        // Run is called before the &&, so every query is written even after one fails to start.
        started = run_->Run(request_).started && started;
    }
    return started;
}
