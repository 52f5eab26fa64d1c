#pragma once
// Checks a playlist file line by line as one reader reads it: the file is
// decoded as that reader decodes it, each entry resolved to a path as that
// reader resolves it and looked for on disk. Every entry the reader would
// not reach is named with its line number and the reason.

#include "playlist/ReaderRules.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TCheckedLine {
    int LineNo = 0;  // 1-based, in the file
    QString Text;    // the entry as the reader sees it
    QString Reason;  // "" when the reader reaches its file
    QString Path;    // the file the reader opens ("" for a line not looked up)
};

struct TPlaylistCheck {
    QString File;
    QString Reader;  // the rules' word actually used ("mpd-stored" for an MPD file outside the music folder)
    QString Error;   // the file could not be read; nothing else is set
    int LinesRead = 0;   // entries
    int Reached = 0;     // entries that reach their file
    int NotLookedUp = 0; // entries in a form no file here stands for (smb://, D:\...), counted as reached
    QList<TCheckedLine> Failures;
    QList<TCheckedLine> Reaching;  // the entries that reach their file, in order
    bool Passes() const { return Error.isEmpty() && Failures.isEmpty(); }
};

// `libraries` are the reader's library roots (MPD's music folder, a
// server's library folders), absolute. For "mpd" a file outside every root
// is checked as a stored playlist.
TPlaylistCheck CheckPlaylistFile(const QString& file, const TReaderRules& rules, const QStringList& libraries);

// The reader a check of `file` uses: MPD's stored-playlist rules for a file
// outside every library root (when roots are given).
TReaderRules RulesForFile(const TReaderRules& rules, const QString& file, const QStringList& libraries);
