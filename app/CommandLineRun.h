#pragma once
// zemlisto-run: the processing run without a window, for scripts and
// benchmarks. It drives the same data module and run classes as the window.

#include "platform/PathMap.h"
#include "app/PlaylistOptions.h"
#include "app/QueryCommandLine.h"
#include "app/SyncOptions.h"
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
    bool BareNames = true;  // --path relative: bare file names, the audio copied beside the playlist
    std::optional<TOutputEncoding> Encoding;  // none: the stored setting
    bool Append = false;
    bool Overwrite = false;
    QString Database;       // album actions without a host
    QString Selected;       // with --database
    bool CountsOnly = false; // print the six counts of the action panel and stop
    QList<platform::PathRule> Map;  // --map rules, before the stored ones
    bool NoWineDrives = false;
    bool HostPaths = false;  // absolute lines keep the host's form
    TPlaylistOptionValues Playlist;  // format, path form, profile, ...
    TQueryCommandLine Query;         // query playlists instead of an action
    TSyncOptionValues Sync;          // --sync DIR and its options
};

// Parses the arguments (without the program name). Returns "" and fills
// `options`, or the text of what is wrong.
QString ParseCommandLine(const QStringList& arguments, TCommandLineOptions& options, bool& helpAsked);
QString CommandLineHelp();
// A field of a printed row: a tab, line feed or carriage return in it is written as \t, \n or \r.
QString CommandLineRowField(const QString& text);

// The program a command-line front end serves, by the name it was started under: the
// video edition "ZEMlistoV" when the name (without ".exe") ends in "V", as the
// window's does (e.g. a link "zemlisto-runV"), else "ZEMlisto". The front end
// shares that program's settings, data folder, log and stored choices.
QString CommandLineProgramName(const QString& executablePath);

// Runs the job; returns the process exit code (0 no error rows, 1 some, 2 could not start).
int RunCommandLine(const TCommandLineOptions& options);
