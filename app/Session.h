#pragma once
// The program's core below the window and the command line: the host link,
// the open catalogue, the selection and its counts, and the one run path.
// Both front ends start through Start and run through Run; a window action
// or a command-line run is one call into it. The data module owns the one
// session of the process.
//
// A run is made from a complete set of choices taken before it starts: the
// window reads its widgets into them once, the command line parses its
// options into them. The session adds what it holds (the selection and the
// count of the chosen action).

#include "platform/PathMap.h"
#include "playlist/ProcessingRun.h"
#include "playlist/Selection.h"
#include "sync/DeviceSync.h"

#include <QList>
#include <QString>
#include <functional>

class TDM;

struct TStartChoices {
    // Without a host: the catalogue file, whose playlists are then read from
    // it as the host exports them, and the selection ("Album,1,2").
    QString Database;
    QString Selected;
    // The host answered but serves no catalogue; a front end may have one
    // opened in it now (the window asks the user for a file).
    std::function<void()> WhenHostServesNone;
};

struct TRunChoices {
    // What to run and how to write it. HostPaths adds to the stored setting;
    // the selection, the count and PlaylistsFromFile are the session's.
    TRunRequest Request;
    QList<platform::PathRule> MapRules;  // for this run, before the stored rules
    bool NoWineDrives = false;           // no rules from a Wine prefix's drives for this run
};

struct TRunOutcome {
    bool finished = false;     // the run walked all it was asked for
    bool nothingRead = false;  // it could not read its albums or playlists
};

class TSession {
public:
    explicit TSession(TDM& dm) : dm_(dm) {}

    // Connects to the host (or takes the catalogue file), checks and opens
    // the catalogue, and reads the selection and the counts. False with the
    // start-up error in the data module's ErrorText1 and ErrorText2, logged
    // under `proName`. The selection's warning is then in SelectionWarning().
    bool Start(const TStartChoices& choices, const QString& proName);
    // Reads the host's selection again and counts the actions.
    void ReadSelection();
    // What is odd about the selection last read ("" when nothing is).
    const QString& SelectionWarning() const { return selectionWarning_; }
    const THostSelection& Selection() const { return selection_; }
    const TActionCounts& Counts() const { return counts_; }
    // Whether the catalogue was given as a file rather than by a host.
    bool WithoutHost() const { return !database_.isEmpty(); }

    // Runs the choices on the open catalogue, reporting through `events`.
    TRunOutcome Run(const TRunChoices& choices, TRunReporter& events);
    // Syncs the action of `choices` onto a device instead (its playlist
    // output choices unused); the selection and the catalogue are the session's.
    TSyncOutcome Sync(const TRunChoices& choices, TSyncRequest request, TRunReporter& events);

private:
    bool connectToHost(const TStartChoices& choices, const QString& proName);
    TCatalogueFolders runFolders(const TRunChoices& choices, bool& hostPaths) const;

    TDM& dm_;
    QString database_;       // the file given without a host
    QString selectedText_;   // the selection given with it
    THostSelection selection_;
    TActionCounts counts_;
    QString selectionWarning_;
};
