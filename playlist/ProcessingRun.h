#pragma once
// One processing run: the ID query of the chosen action, then the album run
// (every album's tracks become playlist lines) or the catalogue-playlist run
// (the host exports each playlist and its lines are read back), handing the
// lines to the playlist output. Reports through a TRunReporter.

#include "catalogue/RunLoader.h"
#include "catalogue/ZEMsql.h"
#include "playlist/PlaylistOutput.h"
#include "playlist/RunReporter.h"
#include "playlist/Selection.h"

#include <functional>

class TDataServer;

struct TRunRequest {
    TAction Action = TAction::AllAlbums;
    QString SelectedFolder;    // "" for album-folder output
    QString M3uFilename;       // the file-name box (selected-folder output)
    QString SelectionList;
    int TotalToProcess = 0;
};

class TProcessingRun {
public:
    TProcessingRun(DAODatabase& db, TDataServer* server, const TCatalogueFolders& folders, TRunReporter& reporter);

    // Runs the query and walks its rows. False when the query failed (no rows
    // were added then) or the run ended on a failure it reported itself.
    bool Run(const TRunRequest& request);

    bool ProcessAlbums(DAORecordset& albums);
    bool ProcessAlbum(int AlbumID);
    bool ProcessPlaylists(DAORecordset& playlists);
    bool ProcessPlaylist(int PlaylistID);

    TPlaylistOutput Output;
    int ProcessedCount = 0;
    int TotalToProcess = 0;

private:
    bool openIds(const TRunRequest& request, std::unique_ptr<DAORecordset>& ids) const;
    void startWalking();
    // Calls `process` for the ID of every row; false when the user stopped the run.
    bool walkIds(DAORecordset& ids, const QString& column, const std::function<void(int)>& process);
    void finishWalking();
    void expectAlbums(const DAORecordset& albums);
    bool walkTracks(int AlbumID, DAORecordset& tracks);
    void saveAlbumFile(int AlbumID);
    QString newExportPath() const;
    void readExport(const QString& path);

    DAODatabase& db_;
    TDataServer* server_;
    TCatalogueFolders folders_;
    TRunLoader loader_;
    TRunReporter& reporter_;
    QString fileNameBoxText_;
};
