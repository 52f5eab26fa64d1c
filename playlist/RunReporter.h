#pragma once
// How a processing run talks to whoever started it: the main window shows the
// rows and progress and asks its questions with dialogs; the command line
// prints the rows and answers from its options.

#include "playlist/TextEncodings.h"

#include <QString>

// Kinds of result row; the values are the design's.
enum TResultKind : int {
    rkDefault = 0,
    rkError = 1,
    rkNotice = 2,
};

class TRunReporter {
public:
    virtual ~TRunReporter() = default;

    virtual void AddResultRow(TResultKind kind, const QString& action, const QString& result, const QString& folderOrFile) = 0;
    // Adds to the three progress totals and lets pending input be handled.
    virtual void UpdateProgress(int albumsRead, int playlistsRead, int filesWritten) = 0;
    virtual void SetStatus(const QString& caption) = 0;
    virtual void SetProgress(int value, int maximum) = 0;
    virtual void SetProgressValue(int value) = 0;
    virtual void FitResultColumns() = 0;

    // The playlist file exists: true to append to it, false to overwrite it.
    virtual bool AskAppend(const QString& m3uFileName) = 0;
    // A failure that ends the run (the one playlist file cannot be read or
    // written, a host export cannot be read).
    virtual void ShowRunError(const QString& text1, const QString& text2) = 0;

    // True once the user asked to close during the run.
    virtual bool StopRequested() const = 0;

    virtual void WriteToLog(const QString& proName, const QString& text) = 0;
};
