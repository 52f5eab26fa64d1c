#pragma once
// One processing run: the ID query of the chosen action, then the album run
// (every album's tracks become playlist lines) or the catalogue-playlist run
// (the host exports each playlist and its lines are read back), handing the
// lines to the playlist output. Reports through a TRunReporter.

#include "catalogue/CataloguePlaylists.h"
#include "catalogue/AlbumRunReader.h"
#include "catalogue/TrackDetails.h"
#include "catalogue/ZEMsql.h"
#include "host/PlaylistExportHost.h"
#include "platform/PartFile.h"
#include "playlist/PlaylistOutput.h"
#include "playlist/RunReporter.h"
#include "playlist/Selection.h"

#include <deque>
#include <functional>
#include <optional>

struct TRunRequest {
    TAction Action = TAction::AllAlbums;
    QString SelectedFolder;    // "" for album-folder output
    QString M3uFilename;       // the file-name box (selected-folder output)
    QString SelectionList;
    int TotalToProcess = 0;
    bool HostPaths = false;    // absolute lines keep the host's form of a mapped path
    // The path option: bare file names (audio copied beside the playlist)
    // or full paths; read once, before the run, as the encoding is.
    bool BareNames = true;
    TOutputEncoding Encoding = TOutputEncoding::Utf8;
    // Playlist actions without a host: the catalogue file whose playlists
    // are read as the host exports them; "": the host exports them.
    QString PlaylistsFromFile;
    TPlaylistChoices Playlist;  // format, path form, line ends, name
};

class TProcessingRun {
public:
    TProcessingRun(DAODatabase& db, TPlaylistExportHost* server, const TCatalogueFolders& folders, TRunReporter& reporter);
    ~TProcessingRun();
    TProcessingRun(const TProcessingRun&) = delete;
    TProcessingRun& operator=(const TProcessingRun&) = delete;

    // Runs the query and walks its rows. False when the query failed (no rows
    // were added then), a table the run reads is damaged (nothing is written
    // then), or the run ended on a failure it reported itself. Each failure
    // is reported.
    bool Run(const TRunRequest& request);

    TPlaylistOutput Output;
    int ProcessedCount = 0;
    int TotalToProcess = 0;
    bool NothingRead = false;  // the last run could not read its albums or playlists

private:
    void reportUnreadIds(TAction action);
    bool stopOnDamagedTables();
    bool openIds(const TRunRequest& request, std::unique_ptr<DAORecordset>& ids) const;
    void startWalking();
    // The walk over the query's IDs, in their order. The same list goes to
    // the albums read ahead and to the exports asked ahead.
    bool ProcessAlbums(const QList<int>& AlbumIDs);
    bool ProcessAlbum(int AlbumID);
    bool ProcessPlaylists(const QList<int>& PlaylistIDs);
    bool ProcessPlaylist(int PlaylistID);
    // Calls `process` for every ID; false when the user stopped the run.
    bool walkIds(const QList<int>& ids, const std::function<void(int)>& process);
    void finishWalking();
    void walkTracks(const TRunAlbum& read);
    void saveAlbumFile(int AlbumID);
    // `trackId` 0: a line of a catalogue playlist, known by its path alone.
    bool refusesBrokenPath(const QString& path, int trackId);
    void logReadFailure(const char* what, int id, const TReadFailure& failure);
    // A host export asked for: the file it goes to, and the call (or why it
    // could not be sent).
    struct PlaylistExport {
        int playlistID = 0;
        QString path;
        std::unique_ptr<TPendingExport> call;
        QString notSent;
        // Held while the export is pending, so that another run tells it
        // from a leftover of a killed one.
        std::unique_ptr<platform::TFileLock> held;
    };
    PlaylistExport startExport(int PlaylistID);
    PlaylistExport takeExport(int PlaylistID);
    void startExportsAhead();
    void dropExportsAhead();
    QString newExportPath(std::unique_ptr<platform::TFileLock>& held) const;
    bool readExport(const QString& asked, const QString& returned, QByteArray& bytes) const;
    void discardExport(const QString& asked, const QString& returned);
    bool addPlaylistFromFile(int PlaylistID);
    void addExportLines(const QStringList& lines);
    // The file a host path names on this machine (the path itself when no rule maps it).
    QString localPath(const QString& hostPath) const { return LocalFilePath(folders_, hostPath); }

    DAODatabase& db_;
    TPlaylistExportHost* server_;
    TCatalogueFolders folders_;
    TAlbumRunReader reader_;
    TRunReporter& reporter_;
    QString fileNameBoxText_;
    bool hostPaths_ = false;
    bool bareNames_ = true;
    QList<int> expectedPlaylists_;
    qsizetype nextPlaylist_ = 0;
    std::deque<PlaylistExport> exportsAhead_;
    std::unique_ptr<TCataloguePlaylists> playlistsFile_;
    // What extended formats tell of each line of a host export, found by its audio file.
    std::unique_ptr<TTrackFinder> trackFinder_;
};
