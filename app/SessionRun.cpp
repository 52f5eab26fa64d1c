/*
 * Builds one processing run from the choices alone. The stored path-map settings are merged with
 * this run's rules and switches. The request's host paths are set, and for playlist actions the
 * catalogue file may also be set. The outcome pairs whether the run finished with whether it read
 * anything.
 */
#include "app/SessionRun.h"

#include "app/uDataModule.h"
#include "platform/PathMapSettings.h"

#include <cassert>

TRunOutcome RunProcessing(TDM& dm, const TRunChoices& choices, TRunReporter& reporter) {
    assert(dm.CATdatabase && "a run needs the open catalogue");
    TRunRequest request = choices.Request;
    platform::PathMapSettings paths = platform::ReadPathMapSettings(*dm.ProgramIni);
    paths.wineDrives = paths.wineDrives && !choices.NoWineDrives;
    request.HostPaths = paths.hostPaths || choices.Request.HostPaths;
    // Only playlist actions get the file's name; any other action gets an empty one even when
    // PlaylistsFromCatalogueFile is set.
    request.PlaylistsFromFile =
        choices.PlaylistsFromCatalogueFile && IsPlaylistAction(request.Action) ? dm.CATinformation.DBname : QString();
    const TCatalogueFolders folders{dm.CATinformation.AudioFolder, dm.CATinformation.ImageFolder,
                                    dm.APPinformation.TempDir, platform::MakePathMap(choices.MapRules, paths)};
    TProcessingRun run(*dm.CATdatabase, dm.CATserver.get(), folders, reporter);
    TRunOutcome outcome;
    outcome.finished = run.Run(request);
    outcome.nothingRead = run.NothingRead;
    return outcome;
}
