#pragma once
// The query playlists of zemlisto-run on the data module's catalogue.

#include "app/CommandLineRun.h"

class TDM;
class TRunReporter;

// --save and --saved list: the stored queries alone; returns the exit code.
int RunQuerySettings(TDM& dm, const TCommandLineOptions& options);
// --query or --saved on the open catalogue, through `reporter`; with --watch
// it writes them again after each change of the catalogue file and returns
// only when it cannot go on. Returns 0, or 2 when it could not start.
int RunQueryPlaylists(TDM& dm, const TCommandLineOptions& options, TRunReporter& reporter);
