#pragma once
// The one run path of the window and the command line: a run made from a
// complete set of choices, taken before it starts, on the data module's
// catalogue and host. The window reads its widgets into the choices once;
// the command line parses its options into them.

#include "platform/PathMap.h"
#include "playlist/ProcessingRun.h"

#include <QList>

class TDM;

struct TRunChoices {
    // What to run and how to write it. HostPaths adds to the stored setting;
    // PlaylistsFromFile is left to the run (see below).
    TRunRequest Request;
    QList<platform::PathRule> MapRules;  // for this run, before the stored rules
    bool NoWineDrives = false;           // no rules from a Wine prefix's drives for this run
    // Playlist actions read the catalogue's playlists from its file, as the
    // host would export them (a run without a host).
    bool PlaylistsFromCatalogueFile = false;
};

struct TRunOutcome {
    bool finished = false;     // the run walked all it was asked for
    bool nothingRead = false;  // it could not read its albums or playlists
};

// Runs the choices on the open catalogue, reporting through `reporter`.
TRunOutcome RunProcessing(TDM& dm, const TRunChoices& choices, TRunReporter& reporter);
