#pragma once
// The output side of a run: the playlist file being built, its lines, the
// duplicate check, copying audio files into the selected folder, writing
// the file in the chosen encoding and the summary rows.

#include "playlist/AudioCopier.h"
#include "playlist/PlaylistEntry.h"
#include "playlist/PlaylistFormat.h"
#include "playlist/RunReporter.h"
#include "playlist/FoldedLineIndex.h"
#include "platform/PathMap.h"
#include "platform/ReplaceFile.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>
#include <stdexcept>

class TAlbumItem;
namespace platform {
class TFileLock;
}
struct TTrackDetails;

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
    TLineList TrackList;
    // The entries behind the lines, one for each line of TrackList; none for
    // the plain list, which is its lines alone.
    QList<TPlaylistEntry> Entries;
    // Format, path form, line ends and file name; the defaults are the designed output.
    TPlaylistChoices Choices;
    bool AppendMode = false;
    TOutputEncoding Encoding = TOutputEncoding::Utf8;  // the run's, chosen before it started
    int TracksAdded = 0;
    int DuplicateTracks = 0;
    int FilesCopied = 0;
    int FilesNotFound = 0;  // sources to copy that were no regular file
    int FilesFailed = 0;    // copies that failed
    // The run's path map; it tells a host-form line meant for a Windows
    // player from one that names no file here.
    std::shared_ptr<const platform::PathMap> Map;
    // Whether the format writes more of a track than its line.
    bool KeepsEntries() const { return Choices.Format != TPlaylistFormat::M3u; }

    void ResetCounters();
    // Selected-folder output: names the file, asks whether to append to an
    // existing one and loads it. Throws PlaylistFileError when it cannot be read.
    void OpenPlaylistFile(const QString& fileNameBoxText);
    // Album-folder output: the file is the album's title in the album's folder.
    // `albumArtist` fills the name template's artist field.
    void StartAlbumPlaylistFile(const TAlbumItem& album, const QString& albumFolder,
                                const QString& albumArtist = QString());
    void AddTrackLine(const QString& line);
    // The line of a track's file in the chosen path form (`bareNames` is the
    // run's path option), with what the catalogue knows of the track. Returns
    // whether the audio file goes beside the playlist.
    bool AddTrack(const QString& trackPath, bool bareNames, const TTrackDetails* details);
    // The album's picture becomes the playlist's cover when every entry is of
    // that album and the format names a cover.
    // A picture the catalogue names that could not be made (`failure` says
    // why) is a notice where the playlist would have had it as its cover.
    void SetAlbumCover(int AlbumID, const QString& pictureFile, const QString& failure = QString());
    // Puts the cover beside the playlist and names it in the entries now, so
    // the file's bytes can be compared with those on disk before it is saved;
    // SavePlaylistFile then leaves the cover as it is.
    void PlaceCover();
    // Copies the track's file into the selected folder unless a file of its
    // name is there. The copies run in the background; FilesCopied counts
    // them once the file is saved, reported or released.
    void CopyAudioFile(const QString& trackPath);
    // Marks the file being built as lacking some of its `what` ("albums",
    // "playlists", "tracks") that could not be read.
    void MarkUnread(const QString& what);
    // Writes the file; false, with an error row, when it was not written
    // because it lacks what could not be read: an existing file is then kept
    // as it is, and no new file is made of nothing. Throws PlaylistFileError
    // when the file cannot be written; the old file is then untouched.
    bool SavePlaylistFile();
    void ReportPlaylistFile(const QString& alreadyInText);
    void ReleaseTrackList();
    // The copies that failed since the last report, one error row for each
    // reason; ReportPlaylistFile gives them first.
    void ReportCopyFailures();
    // After a saved file's own rows: a notice with the number of its lines
    // that name no file on this machine (none when all do); the log lists them.
    // Before it, when the choices name a reader: a notice for each reader
    // that would not find some of the file's lines, with their number and
    // the first reason; the log lists them all.
    void ReportMissingLines();
    void ReportReaderCheck();
    // At the end of a run: one notice naming the drives and shares of the
    // lines that no path rule maps (none when there were none).
    void ReportUnmappedRoots();

    // The playlist line of a track path in the chosen path form.
    static QString TrackLine(const QString& trackPath, bool bareNames);
    // A title made usable as a file name: characters the file system refuses become "_".
    static QString SafeFileName(const QString& title);
    // A name typed for the playlist made a file name in the chosen folder:
    // no "/" or "\\" takes it elsewhere, and "." and ".." are no names.
    static QString TypedFileName(const QString& typed);
    // Encoded file content: mark, then every line with CR LF.
    static QByteArray EncodePlaylist(const QStringList& lines, TOutputEncoding encoding);
    // The playlist's file name: the designed name (the album's title, or the
    // name the run was given) unless the choices hold a template.
    static QString PlaylistFileName(const TPlaylistChoices& choices, const QString& designedName,
                                    const QString& nameForTemplate, const TAlbumItem* album = nullptr,
                                    const QString& albumArtist = QString());
    // The file's bytes in the chosen format.
    QByteArray EncodedFile(TOutputEncoding encoding) const;
    // The file name of the cover written beside a playlist: the playlist's
    // own name with the picture's extension.
    static QString CoverFileName(const QString& playlistFile, const QString& pictureFile);

private:
    void clearLines();
    void addEntry(TPlaylistEntry entry);
    QString writeCover();
    bool copyCover(const QString& cover);
    void finishCopies();
    void lockForAppend();
    bool hostLineNamesNoFile(const QString& line);
    std::optional<TLineList> linesAsWritten() const;
    TFileBytes plainFileBytes(TOutputEncoding encoding) const;
    TRunReporter& reporter_;
    TFoldedLineIndex foldedLines_;
    std::unique_ptr<TAudioCopier> copier_;
    QStringList unmappedRoots_;  // in the order they were met
    QString playlistName_;
    QString playlistFolder_;  // the playlist file's folder, absolute
    int coverAlbum_ = 0;
    QString coverSource_;
    QHash<int, QString> coverFailures_;  // albums whose picture could not be made, and why
    bool coverPlaced_ = false;
    QString unread_;  // what of the file could not be read ("albums", ...); "" when nothing
    bool kept_ = false;  // the file was left as it was
    std::vector<TAudioCopyFailure> copyFailures_;
    // An appended file is held from its reading until it is replaced, so a
    // second run appending to it waits and then reads this one's lines.
    std::unique_ptr<platform::TFileLock> appendLock_;
};
