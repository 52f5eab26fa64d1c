/*
 * Starts and runs the one session. Start takes the catalogue name from a given file or from the
 * host, opens the catalogue, then reads the selection and counts the actions. Run and Sync build
 * their requests from that stored selection, and build the folders from the path-map settings
 * stored in the program's ini file. They then hand the request to the processing run or the device
 * sync. Start must succeed before ReadSelection, Run or Sync, since each asserts an open
 * catalogue. Run and Sync both send the reporter's log into the data module's log.
 */
#include "app/Session.h"

#include "app/uDataModule.h"
#include "platform/PathMapSettings.h"

#include <QFileInfo>
#include <cassert>

// Any question to the host may fail or time out; that stops the start as a
// host that cannot be reached does.
bool TSession::Start(const TStartChoices& choices, const QString& proName) {
    // Both are kept before anything can fail, so WithoutHost() follows the choices even after a
    // failed start.
    database_ = choices.Database;
    selectedText_ = choices.Selected;
    try {
        // With a file given the host is never asked; without one, connectToHost must leave a
        // catalogue name in the data module or the start ends here.
        if (database_.isEmpty() && !connectToHost(choices, proName))
            return false;
        // The file's absolute path replaces any name the data module held, so the open and a later
        // playlists-from-file read use the same path.
        if (!database_.isEmpty())
            dm_.CATinformation.DBname = QFileInfo(database_).absoluteFilePath();
        if (!dm_.OpenDatabase(dm_.CATinformation.DBname))
            return false;
        // Inside the try because, with a host, it asks the host for the selected records, which
        // can throw as the connection can.
        ReadSelection();
    } catch (const DataServerError& e) {
        dm_.WriteToLog(QStringLiteral("TDM.ConnectToDataServer"), QStringLiteral("Error: ") + e.message());
        // The error is logged first and its texts become the start-up error; what SetStartupError
        // returns is what Start returns.
        return dm_.SetStartupError(proName, QStringLiteral("Error: ") + e.message(),
                                   QStringLiteral("CATraxx.Dataserver did not answer; nothing was changed."));
    }
    return true;
}

bool TSession::connectToHost(const TStartChoices& choices, const QString& proName) {
    if (!dm_.ConnectToDataServer(dm_.StartUpConnection()))
        return false;
    // The front end's callback is the one chance to supply a catalogue when the host serves none;
    // the name is tested again after it.
    if (dm_.CATinformation.DBname.isEmpty() && choices.WhenHostServesNone)
        choices.WhenHostServesNone();
    if (dm_.CATinformation.DBname.isEmpty())
        return dm_.SetStartupError(proName, QStringLiteral("No database open in CATraxx."),
                                   dm_.APPinformation.Name + QStringLiteral(" cannot continue!"));
    return true;
}

void TSession::ReadSelection() {
    assert(dm_.CATdatabase && "the selection is counted on the open catalogue");
    // Without a host the selection is the text given at start, such as "Album,1,2"; with one, the
    // host is asked anew on each call.
    const QString selected = WithoutHost() ? selectedText_ : dm_.CATserver->SelectedRecords();
    // Reset first so nothing from the previous read reaches BuildSelectionList, which is given
    // this object.
    selection_ = THostSelection();
    selection_.SelectionList = BuildSelectionList(selected, selection_);
    selectionWarning_ = TakeSelectionWarning(selection_);
    counts_ = CountActions(*dm_.CATdatabase, selection_);
}

TRunOutcome TSession::Run(const TRunChoices& choices, TRunReporter& events) {
    assert(dm_.CATdatabase && "a run needs the open catalogue");
    TRunRequest request = choices.Request;
    request.SelectionList = selection_.SelectionList;
    // The total is the count for the chosen action from the last ReadSelection.
    request.TotalToProcess = counts_[request.Action];
    bool hostPaths = false;
    const TCatalogueFolders folders = runFolders(choices, hostPaths);
    // Host paths are on when either the stored setting or this run's request asks; neither can
    // switch the other off.
    request.HostPaths = hostPaths || choices.Request.HostPaths;
    // Without a host, the catalogue's playlists are read from its file as
    // the host would export them.
    request.PlaylistsFromFile =
        WithoutHost() && IsPlaylistAction(request.Action) ? dm_.CATinformation.DBname : QString();
    // The lambda captures the session, so the reporter must not log after the session is gone.
    events.Log = [this](const QString& proName, const QString& text) { dm_.WriteToLog(proName, text); };
    TProcessingRun run(*dm_.CATdatabase, dm_.CATserver.get(), folders, events);
    TRunOutcome outcome;
    outcome.finished = run.Run(request);
    outcome.nothingRead = run.NothingRead;
    return outcome;
}

TCatalogueFolders TSession::runFolders(const TRunChoices& choices, bool& hostPaths) const {
    platform::PathMapSettings paths = platform::ReadPathMapSettings(*dm_.ProgramIni);
    // This run's choice can only switch wineDrives off, never on.
    paths.wineDrives = paths.wineDrives && !choices.NoWineDrives;
    // The stored setting is handed back apart from the folders, for the caller to merge with its
    // request.
    hostPaths = paths.hostPaths;
    return {dm_.CATinformation.AudioFolder, dm_.CATinformation.ImageFolder, dm_.APPinformation.TempDir,
            platform::MakePathMap(choices.MapRules, paths)};
}

// The catalogue's playlists are read from its file, with a host or without:
// the host's export of a playlist is the file's entries.
TSyncOutcome TSession::Sync(const TRunChoices& choices, TSyncRequest request, TRunReporter& events) {
    assert(dm_.CATdatabase && "a sync needs the open catalogue");
    // The action comes from the choices, but the selection and the catalogue always come from the
    // session, whatever the request carried.
    request.Selection.Action = choices.Request.Action;
    request.Selection.SelectionList = selection_.SelectionList;
    request.Selection.Catalogue = dm_.CATinformation.DBname;
    bool hostPaths = false;
    const TCatalogueFolders folders = runFolders(choices, hostPaths);
    events.Log = [this](const QString& proName, const QString& text) { dm_.WriteToLog(proName, text); };
    dm_.CATdatabase->ForgetTablesIfChanged();
    return RunDeviceSync(*dm_.CATdatabase, folders, request, events);
}
