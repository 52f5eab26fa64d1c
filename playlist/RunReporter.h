#pragma once
// How a processing run talks to whoever started it. The run tells rows,
// progress, its one question and a failure that ends it through the
// non-virtual half; a front end (the window, the command line, a test) shows
// and answers them through the virtual half, which is all it implements.

#include "playlist/TextEncodings.h"

#include <QString>
#include <functional>

// Kinds of result row; the values are the design's.
enum TResultKind : int {
    rkDefault = 0,
    rkError = 1,
    rkNotice = 2,
};

// What the place column of a row names, so that a front end can open it.
enum class TRowPlace {
    Nothing,
    PlaylistFile,  // the row's action is "m3u-file"
    AudioFolder,   // the row's action is "audio"
};

struct TResultRow {
    TResultKind Kind = rkDefault;
    QString Action;  // the first column's text
    QString Result;
    QString Place;   // a folder or file, or nothing
    TRowPlace Names = TRowPlace::Nothing;
};

// The run's progress: the status caption, the bar, and the totals of this run.
struct TRunProgress {
    QString Status;
    int Value = 0;
    int Maximum = 0;
    int AlbumsRead = 0;
    int PlaylistsRead = 0;
    int FilesWritten = 0;
};

class TRunReporter {
public:
    virtual ~TRunReporter() = default;

    // ---- what a front end shows and answers
    virtual void ShowRow(const TResultRow& row) = 0;
    // After each change of the progress, with all of it.
    virtual void ShowProgress(const TRunProgress& progress) = 0;
    // The playlist file exists: true to append to it, false to overwrite it.
    virtual bool AskAppend(const QString& m3uFileName) = 0;
    // A failure that ends the run (the one playlist file cannot be read or
    // written, a host export cannot be read, the catalogue is damaged).
    virtual void ShowRunError(const QString& text1, const QString& text2) = 0;
    // True once the user asked to stop.
    virtual bool StopRequested() const = 0;

    // ---- what the run tells
    void AddResultRow(TResultKind kind, const QString& action, const QString& result, const QString& place) {
        ShowRow({kind, action, result, place, TRowPlace::Nothing});
    }
    void AddPlaylistFileRow(TResultKind kind, const QString& result, const QString& file) {
        ShowRow({kind, QStringLiteral("m3u-file"), result, file, TRowPlace::PlaylistFile});
    }
    void AddAudioRow(TResultKind kind, const QString& result, const QString& folder) {
        ShowRow({kind, QStringLiteral("audio"), result, folder, TRowPlace::AudioFolder});
    }
    void CountRead(int albums, int playlists, int filesWritten) {
        progress_.AlbumsRead += albums;
        progress_.PlaylistsRead += playlists;
        progress_.FilesWritten += filesWritten;
        ShowProgress(progress_);
    }
    void SetStatus(const QString& caption) {
        progress_.Status = caption;
        ShowProgress(progress_);
    }
    void SetProgress(int value, int maximum) {
        progress_.Value = value;
        progress_.Maximum = maximum;
        ShowProgress(progress_);
    }
    void SetProgressValue(int value) {
        progress_.Value = value;
        ShowProgress(progress_);
    }
    const TRunProgress& Progress() const { return progress_; }

    // Where the run's log lines go; nowhere until the one who starts the run sets it.
    std::function<void(const QString& proName, const QString& text)> Log;
    void WriteToLog(const QString& proName, const QString& text) const {
        if (Log)
            Log(proName, text);
    }

private:
    TRunProgress progress_;
};
