#pragma once
// zemlisto-run: the processing run without a window, for scripts and
// benchmarks. It drives the same data module and run classes as the window.

#include "playlist/Selection.h"
#include "playlist/TextEncodings.h"

#include <QString>
#include <QStringList>
#include <optional>

struct TCommandLineOptions {
    TAction Action = TAction::AllAlbums;
    bool AlbumFolders = true;
    QString Folder;
    QString Name;
    bool Relative = true;
    std::optional<TOutputEncoding> Encoding;  // none: the stored setting
    bool Append = false;
    bool Overwrite = false;
    QString Database;       // album actions without a host
    QString Selected;       // with --database
    bool CountsOnly = false; // print the six counts of the action panel and stop
};

// Parses the arguments (without the program name). Returns "" and fills
// `options`, or the text of what is wrong.
QString ParseCommandLine(const QStringList& arguments, TCommandLineOptions& options, bool& helpAsked);
QString CommandLineHelp();

// Runs the job; returns the process exit code (0 no error rows, 1 some, 2 could not start).
int RunCommandLine(const TCommandLineOptions& options);
