#pragma once
// The output side of a run: the playlist file being built, its lines, the
// duplicate check, copying audio files into the selected folder, writing
// the file in the chosen encoding and the summary rows.

#include "playlist/RunReporter.h"
#include "playlist/StringSet.h"
#include "platform/PathMap.h"

#include <QStringList>
#include <memory>
#include <stdexcept>

class TAlbumItem;
class TAudioCopier;

// A playlist file that cannot be read or written; the message says which and why.
class PlaylistFileError : public std::runtime_error {
public:
    PlaylistFileError(const QString& path, const QString& reason)
        : std::runtime_error((path + ": " + reason).toStdString()), path_(path), reason_(reason) {}
    const QString& path() const { return path_; }
    const QString& reason() const { return reason_; }

private:
    QString path_;
    QString reason_;
};

class TPlaylistOutput {
public:
    explicit TPlaylistOutput(TRunReporter& reporter);
    ~TPlaylistOutput();

    QString SelectedFolder;
    QString M3UFileName;
    QStringList TrackList;
    bool AppendMode = false;
    int TracksAdded = 0;
    int DuplicateTracks = 0;
    int FilesCopied = 0;
    int FilesNotFound = 0;  // sources to copy that were no regular file
    // The run's path map; it tells a host-form line meant for a Windows
    // player from one that names no file here.
    std::shared_ptr<const platform::PathMap> Map;

    void ResetCounters();
    // Selected-folder output: names the file, asks whether to append to an
    // existing one and loads it. Throws PlaylistFileError when it cannot be read.
    void OpenPlaylistFile(const QString& fileNameBoxText);
    // Album-folder output: the file is the album's title in the album's folder.
    void StartAlbumPlaylistFile(const TAlbumItem& album, const QString& albumFolder);
    void AddTrackLine(const QString& line);
    // Copies the track's file into the selected folder unless a file of its
    // name is there. The copies run in the background; FilesCopied counts
    // them once the file is saved, reported or released.
    void CopyAudioFile(const QString& trackPath);
    // Throws PlaylistFileError when the file cannot be written; the old file is then untouched.
    void SavePlaylistFile();
    void ReportPlaylistFile(const QString& alreadyInText);
    void ReleaseTrackList();
    // After a saved file's own rows: a notice with the number of its lines
    // that name no file on this machine (none when all do); the log lists them.
    void ReportMissingLines();
    // At the end of a run: one notice naming the drives and shares of the
    // lines that no path rule maps (none when there were none).
    void ReportUnmappedRoots();

    // The playlist line of a track path in the chosen path form.
    static QString TrackLine(const QString& trackPath, bool relative);
    // A title made usable as a file name: characters the file system refuses become "_".
    static QString SafeFileName(const QString& title);
    // Encoded file content: mark, then every line with CR LF.
    static QByteArray EncodePlaylist(const QStringList& lines, TOutputEncoding encoding);

private:
    void clearLines();
    void finishCopies();
    bool namesNoFile(const QString& line, const QString& playlistFolder);
    TRunReporter& reporter_;
    TStringSet foldedLines_;
    std::unique_ptr<TAudioCopier> copier_;
    QStringList unmappedRoots_;  // in the order they were met
};
