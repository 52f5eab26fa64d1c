#include "playlist/ProcessingRun.h"

#include "host/TDataServer.h"
#include "platform/PathForms.h"
#include "platform/ReplaceFile.h"
#include "util/ZEMfunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kAlbumsLog = QStringLiteral("frmMain.ProcessAlbums");
const QString kPlaylistsLog = QStringLiteral("frmMain.ProcessPlaylists");
// Exports asked of the host ahead of the playlist being read, so the host
// writes the next playlists while the program copies this one's files. With
// many small playlists the calls are cheap next to their round trips; more
// of them in flight let the host and the bus take them back to back. They are
// asked for in groups of half as many, so the bus's thread wakes once a group.
constexpr size_t kExportsAhead = 64;
// An export is a list of file paths: a few hundred bytes a track. Anything
// larger is not one, and is not read into memory.
constexpr qint64 kMaxExportBytes = qint64(32) << 20;
// The export file is made before the call with this modification time, so a
// host that answers without writing it is told from one that wrote an empty
// playlist: any write, in place or by replacing the file, moves the time on.
constexpr time_t kUnwrittenStamp = 0;

// The host's exports in the temporary folder; a killed run leaves its own.
const QString kExportPattern = QStringLiteral("temporary-??????.m3u");

QString errorText(const PlaylistFileError& e) { return e.path() + QStringLiteral(": ") + e.reason(); }

// The IDs of the query's rows, in their order: the one list that the walk,
// the albums read ahead and the exports asked ahead all follow.
QList<int> idList(const DAORecordset& ids, const QString& column) {
    QList<int> list;
    for (const DAOValue& id : ids.ColumnValues(column)) list << id.toInt();
    return list;
}

bool stillUnwritten(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_size == 0 &&
           st.st_mtim.tv_sec == kUnwrittenStamp && st.st_mtim.tv_nsec == 0;
}

// Whether the entry at `path` lies in `folder` or below it, with links and
// ".." in the folders above it resolved.
bool liesIn(const QString& path, const QString& folder) {
    if (folder.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    const QString base = QDir(folder).canonicalPath();
    return !parent.isEmpty() && !base.isEmpty() && (parent == base || parent.startsWith(base + QLatin1Char('/')));
}

}  // namespace

TProcessingRun::TProcessingRun(DAODatabase& db, TPlaylistExportHost* server, const TCatalogueFolders& folders,
                               TRunReporter& reporter)
    : Output(reporter), db_(db), server_(server), folders_(folders), reader_(db, folders), reporter_(reporter) {
    Output.Map = folders_.Map;
}

TProcessingRun::~TProcessingRun() { dropExportsAhead(); }

bool TProcessingRun::openIds(const TRunRequest& r, std::unique_ptr<DAORecordset>& ids) const {
    switch (r.Action) {
    case TAction::AllAlbums: return OpenAllAlbums(db_, ids);
    case TAction::MarkedAlbums: return OpenMarkedAlbums(db_, ids);
    case TAction::SelectedAlbums: return OpenSelectedAlbums(db_, ids, r.SelectionList);
    case TAction::AllPlaylists: return OpenAllPlaylists(db_, ids);
    case TAction::MarkedPlaylists: return OpenMarkedPlaylists(db_, ids);
    case TAction::SelectedPlaylists: return OpenSelectedPlaylists(db_, ids, r.SelectionList);
    }
    return false;
}

bool TProcessingRun::Run(const TRunRequest& request) {
    TotalToProcess = request.TotalToProcess;
    Output.SelectedFolder = request.SelectedFolder;
    db_.ForgetTablesIfChanged();
    NothingRead = false;
    hostPaths_ = request.HostPaths;
    bareNames_ = request.BareNames;
    Output.Encoding = request.Encoding;
    Output.Choices = request.Playlist;
    if (Output.Choices.PrefixFrom.isEmpty() && !Output.Choices.PrefixTo.isEmpty()) {
        // A rewrite without its start stands for the catalogue's audio folder,
        // in the form the lines take; both end with a separator.
        const QString audioFolder =
            hostPaths_ || folders_.AudioFolder.isEmpty() ? folders_.AudioFolder : localPath(folders_.AudioFolder);
        Output.Choices.PrefixFrom = platform::joinHostPath(audioFolder, QString());
        if (!platform::endsWithSeparator(Output.Choices.PrefixTo))
            Output.Choices.PrefixTo += QLatin1Char('/');
        if (folders_.AudioFolder.isEmpty())
            Output.Choices.PrefixTo.clear();
    }
    const QString idColumn = IsPlaylistAction(request.Action) ? QStringLiteral("PlaylistID") : QStringLiteral("AlbumID");
    std::unique_ptr<DAORecordset> ids;
    QList<int> walk;
    const TAlbumRunNeeds needs{Output.SelectedFolder.isEmpty(), Output.Choices.WantsTrackDetails(),
                               !Output.Choices.NameTemplate.isEmpty()};
    if (request.Action == TAction::AllAlbums) {
        reader_.ReadTables(needs);
    } else if (!IsPlaylistAction(request.Action) && openIds(request, ids)) {
        walk = idList(*ids, idColumn);
        reader_.ReadTables(needs, &walk);
    }
    struct ReleaseTables {
        TAlbumRunReader& reader;
        ~ReleaseTables() { reader.Release(); }
    } releaseTables{reader_};
    if (!ids && !openIds(request, ids)) {
        NothingRead = true;
        reportUnreadIds(request.Action);
        return false;
    }
    if (walk.isEmpty())
        walk = idList(*ids, idColumn);
    if (!IsPlaylistAction(request.Action)) {
        reader_.Prepare(walk);
        if (!stopOnDamagedTables())
            return false;
    }
    reporter_.AddResultRow(rkNotice, QString(), QStringLiteral("Processing started"), QString());
    fileNameBoxText_ = request.M3uFilename;
    playlistsFile_.reset();
    if (!request.PlaylistsFromFile.isEmpty())
        playlistsFile_ = std::make_unique<TCataloguePlaylists>(request.PlaylistsFromFile, folders_.AudioFolder);
    bool finished = false;
    try {
        finished = IsPlaylistAction(request.Action) ? ProcessPlaylists(walk) : ProcessAlbums(walk);
    } catch (const PlaylistFileError& e) {
        dropExportsAhead();
        Output.ReleaseTrackList();
        Output.ReportCopyFailures();
        reporter_.ShowRunError(QStringLiteral("Error: ") + errorText(e), QStringLiteral("The run was stopped."));
        return false;
    }
    if (finished)
        reporter_.AddResultRow(rkNotice, QString(), QStringLiteral("Processing finished"), QString());
    return finished;
}

void TProcessingRun::reportUnreadIds(TAction action) {
    const QString what = IsPlaylistAction(action) ? QStringLiteral("Failed to read the playlists")
                                                  : QStringLiteral("Failed to read the albums");
    const QString reason = db_.LastError();
    reporter_.AddResultRow(rkError, QStringLiteral("Error"), reason.isEmpty() ? what : what + QStringLiteral(": ") + reason,
                           QString());
}

// A table the run reads that cannot be read would leave rows out of the
// playlists without a word; the run stops before it writes any.
bool TProcessingRun::stopOnDamagedTables() {
    const QStringList failures = db_.TableFailures();
    if (failures.isEmpty())
        return true;
    for (const QString& reason : failures)
        reporter_.AddResultRow(rkError, QStringLiteral("Error"), reason, QString());
    reporter_.ShowRunError(QStringLiteral("Error: the catalogue is damaged; it cannot be read whole."),
                           QStringLiteral("The run was stopped; no playlist was written."));
    return false;
}

void TProcessingRun::startWalking() {
    reporter_.SetStatus(QStringLiteral("Processing"));
    reporter_.SetProgress(0, TotalToProcess);
    ProcessedCount = 0;
    Output.ResetCounters();
}

void TProcessingRun::finishWalking() {
    Output.ReportUnmappedRoots();
    reporter_.SetStatus(QStringLiteral("Finished"));
    reporter_.SetProgress(100, 100);
}

bool TProcessingRun::walkIds(const QList<int>& ids, const std::function<void(int)>& process) {
    for (qsizetype next = 0; next < ids.size() && !reporter_.StopRequested(); ++next)
        process(ids[next]);
    if (!reporter_.StopRequested())
        return true;
    Output.ReleaseTrackList();
    return false;
}

// ---------------------------------------------------------------- albums

bool TProcessingRun::ProcessAlbums(const QList<int>& AlbumIDs) {
    reporter_.WriteToLog(kAlbumsLog, QStringLiteral("Enter"));
    startWalking();
    const bool selectedFolder = !Output.SelectedFolder.isEmpty();
    if (selectedFolder)
        Output.OpenPlaylistFile(fileNameBoxText_);
    if (!walkIds(AlbumIDs, [this](int id) { ProcessAlbum(id); }))
        return false;
    if (selectedFolder) {
        Output.SavePlaylistFile();
        Output.ReportPlaylistFile(QStringLiteral(" audiofiles already in"));
        Output.ReportMissingLines();
        Output.ReleaseTrackList();
    }
    finishWalking();
    reporter_.WriteToLog(kAlbumsLog, QStringLiteral("Exit"));
    return true;
}

bool TProcessingRun::ProcessAlbum(int AlbumID) {
    reporter_.CountRead(1, 0, 0);
    const TRunAlbum read = reader_.Read(AlbumID);
    if (read.RecordFailure) {
        logReadFailure("AlbumID", AlbumID, *read.RecordFailure);
        reporter_.AddResultRow(rkError, QStringLiteral("Error"), QStringLiteral("Failed to read AlbumID ") + QString::number(AlbumID),
                               QString());
        Output.MarkUnread(QStringLiteral("albums"));
        return false;
    }
    reporter_.SetProgressValue(++ProcessedCount);

    if (read.TracksFailure) {
        logReadFailure("tracks in AlbumID", AlbumID, *read.TracksFailure);
        reporter_.AddResultRow(rkError, QStringLiteral("Error"),
                               QStringLiteral("Failed to read tracks in AlbumID ") + QString::number(AlbumID), QString());
        Output.MarkUnread(QStringLiteral("albums"));
        return false;
    }
    const bool albumFolderOutput = Output.SelectedFolder.isEmpty();
    if (albumFolderOutput && read.FolderMissing()) {
        if (read.FolderFailure)
            logReadFailure("the audio folder of AlbumID", AlbumID, *read.FolderFailure);
        reporter_.AddResultRow(rkError, QStringLiteral("Error"),
                               QStringLiteral("No audio folder for AlbumID ") + QString::number(AlbumID), QString());
        return false;
    }
    if (albumFolderOutput)
        Output.StartAlbumPlaylistFile(read.Album, localPath(read.Folder), read.AlbumArtist);
    if (Output.Choices.WantsTrackDetails())
        Output.SetAlbumCover(AlbumID, read.Album.ImageFn(), read.Album.ErrorMsg());
    walkTracks(read);
    if (albumFolderOutput)
        saveAlbumFile(AlbumID);
    return true;
}

void TProcessingRun::walkTracks(const TRunAlbum& read) {
    const bool selectedFolder = !Output.SelectedFolder.isEmpty();
    for (const TRunTrack& track : read.Tracks) {
        if (track.Failure) {
            logReadFailure("TrackID", track.TrackID, *track.Failure);
            reporter_.AddResultRow(rkError, QStringLiteral("Error"),
                                   QStringLiteral("Failed to read TrackID ") + QString::number(track.TrackID), QString());
            Output.MarkUnread(QStringLiteral("tracks"));
        } else if (!refusesBrokenPath(track.AudioFilename, track.TrackID)) {
            const QString local = localPath(track.AudioFilename);
            const auto found = read.Details.constFind(track.TrackID);
            const bool copies = Output.AddTrack(hostPaths_ ? track.AudioFilename : local, bareNames_,
                                                found == read.Details.constEnd() ? nullptr : &*found);
            if (selectedFolder && copies)
                Output.CopyAudioFile(local);
        }
    }
}

void TProcessingRun::saveAlbumFile(int) {
    try {
        if (Output.SavePlaylistFile()) {
            reporter_.AddPlaylistFileRow(rkDefault, QString::number(Output.TracksAdded) + QStringLiteral(" tracks created in"), Output.M3UFileName);
            Output.ReportMissingLines();
        }
    } catch (const PlaylistFileError& e) {
        reporter_.AddResultRow(rkError, QStringLiteral("Error"), QStringLiteral("Failed to write ") + errorText(e), QString());
    }
    Output.ReleaseTrackList();
}

// A read of the catalogue that failed: the row names what could not be read,
// the log says why.
void TProcessingRun::logReadFailure(const char* what, int id, const TReadFailure& failure) {
    reporter_.WriteToLog(kAlbumsLog, QStringLiteral("Failed to read %1 %2: %3")
                                         .arg(QLatin1String(what))
                                         .arg(id)
                                         .arg(failure.Cause.isEmpty() ? QStringLiteral("no such record") : failure.Cause));
}

// A path with a line break or a NUL names no file a player could open, and
// written as it is it would become lines of its own: the line is refused.
bool TProcessingRun::refusesBrokenPath(const QString& path, int trackId) {
    const bool broken = path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n')) || path.contains(QChar(0));
    if (broken)
        reporter_.AddResultRow(rkError, QStringLiteral("Error"),
                               QStringLiteral("Line not written: the file name holds a line break") +
                                   (trackId > 0 ? QStringLiteral(" (TrackID %1)").arg(trackId) : QString()),
                               QString(path).replace(QChar(0), QStringLiteral("\\0")));
    return broken;
}

// ---------------------------------------------------------------- playlists

bool TProcessingRun::ProcessPlaylists(const QList<int>& PlaylistIDs) {
    reporter_.WriteToLog(kPlaylistsLog, QStringLiteral("Enter"));
    startWalking();
    Output.OpenPlaylistFile(fileNameBoxText_);
    expectedPlaylists_ = PlaylistIDs;
    nextPlaylist_ = 0;
    if (!playlistsFile_ && !folders_.TempDir.isEmpty())
        platform::RemoveUnheldFiles(folders_.TempDir, {kExportPattern});
    const bool walked = walkIds(PlaylistIDs, [this](int id) { ProcessPlaylist(id); });
    dropExportsAhead();
    if (!walked)
        return false;
    Output.SavePlaylistFile();
    Output.ReportPlaylistFile(QStringLiteral(" audiofiles already in "));
    Output.ReportMissingLines();
    Output.ReleaseTrackList();
    finishWalking();
    reporter_.WriteToLog(kPlaylistsLog, QStringLiteral("Exit"));
    return true;
}

QString TProcessingRun::newExportPath(std::unique_ptr<platform::TFileLock>& held) const {
    // The host's export goes to a file of our own, never to a name the user
    // may already have in the output folder.
    QByteArray name = QFile::encodeName(folders_.TempDir + QStringLiteral("temporary-XXXXXX.m3u"));
    const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0)
        throw PlaylistFileError(folders_.TempDir + QStringLiteral("temporary.m3u"),
                                QString::fromLocal8Bit(std::strerror(errno)));
    const struct timespec stamp[2] = {{kUnwrittenStamp, 0}, {kUnwrittenStamp, 0}};
    ::futimens(fd, stamp);
    held = std::make_unique<platform::TFileLock>(fd);
    return QFile::decodeName(name);
}

TProcessingRun::PlaylistExport TProcessingRun::startExport(int PlaylistID) {
    PlaylistExport e;
    e.playlistID = PlaylistID;
    e.path = newExportPath(e.held);
    if (!server_) {
        e.notSent = QStringLiteral("Not connected to the data server");
        return e;
    }
    try {
        e.call = server_->StartGenerateM3UPlaylist(PlaylistID, e.path);
    } catch (const DataServerError& error) {
        e.notSent = error.message();
    }
    return e;
}

void TProcessingRun::startExportsAhead() {
    if (exportsAhead_.size() > kExportsAhead / 2)
        return;
    while (exportsAhead_.size() < kExportsAhead && nextPlaylist_ < expectedPlaylists_.size()) {
        try {
            exportsAhead_.push_back(startExport(expectedPlaylists_[nextPlaylist_]));
        } catch (const std::exception&) {
            expectedPlaylists_.clear();  // the playlist's own turn meets the failure
            nextPlaylist_ = 0;
            return;
        }
        ++nextPlaylist_;
    }
    assert(exportsAhead_.size() <= kExportsAhead && nextPlaylist_ <= expectedPlaylists_.size());
}

// The export asked for ahead; asked for now when none is (asking ahead
// failed). The walk and the exports follow one list, so the first export
// ahead is always this playlist's.
TProcessingRun::PlaylistExport TProcessingRun::takeExport(int PlaylistID) {
    if (exportsAhead_.empty())
        return startExport(PlaylistID);
    assert(exportsAhead_.front().playlistID == PlaylistID && "the exports are asked in the walk's order");
    PlaylistExport e = std::move(exportsAhead_.front());
    exportsAhead_.pop_front();
    return e;
}

// Exports asked for but not read (the run stopped): their files go.
void TProcessingRun::dropExportsAhead() {
    for (PlaylistExport& e : exportsAhead_) {
        if (e.call)
            e.call->Abandon();
        QFile::remove(e.path);
    }
    exportsAhead_.clear();
}

namespace {

QString failedPlaylistText(int PlaylistID) {
    return QStringLiteral("Failed to get PlaylistID ") + QString::number(PlaylistID) + QStringLiteral(" from CATraxx");
}

}  // namespace

bool TProcessingRun::addPlaylistFromFile(int PlaylistID) {
    bool known = false;
    try {
        playlistsFile_->Load();
        known = playlistsFile_->Contains(PlaylistID);
    } catch (const std::exception&) {
        known = false;
    }
    if (!known) {
        reporter_.AddResultRow(rkError, QStringLiteral("Error"), failedPlaylistText(PlaylistID), QString());
        Output.MarkUnread(QStringLiteral("playlists"));
        return false;
    }
    reporter_.SetProgressValue(++ProcessedCount);
    addExportLines(playlistsFile_->Lines(PlaylistID));
    return true;
}

bool TProcessingRun::ProcessPlaylist(int PlaylistID) {
    reporter_.CountRead(0, 1, 0);
    if (playlistsFile_)
        return addPlaylistFromFile(PlaylistID);
    startExportsAhead();
    PlaylistExport e = takeExport(PlaylistID);
    startExportsAhead();
    const QString exportPath = e.path;
    QString returned = exportPath;
    bool exported = true;
    try {
        if (!e.call)
            throw DataServerError(e.notSent);
        e.call->Finish(returned);
    } catch (const DataServerError&) {
        exported = false;
    }
    if (returned.isEmpty())
        returned = exportPath;
    QByteArray bytes;
    if (exported)
        exported = readExport(exportPath, returned, bytes);
    discardExport(exportPath, returned);
    if (!exported) {
        reporter_.AddResultRow(rkError, QStringLiteral("Error"), failedPlaylistText(PlaylistID), QString());
        Output.MarkUnread(QStringLiteral("playlists"));
        return false;
    }
    reporter_.SetProgressValue(++ProcessedCount);
    addExportLines(SplitLines(DecodeByMark(bytes, TMissingMark::Utf8)));
    return true;
}

// The host's answer is trusted no further than a file of ours would be: it
// must have written the file asked for, and what it names must be a regular
// file of a sane size, read without blocking. A path in Windows form or a
// relative one names no file here.
bool TProcessingRun::readExport(const QString& asked, const QString& returned, QByteArray& bytes) const {
    if (returned == asked && stillUnwritten(asked))
        return false;
    if (platform::isWindowsFormPath(returned) || !QDir::isAbsolutePath(returned))
        return false;
    QString error;
    return ReadRegularFile(returned, kMaxExportBytes, bytes, error);
}

// Our own export file always goes. A file the host named instead is deleted
// only in our temporary folder: never a file elsewhere on the host's word.
void TProcessingRun::discardExport(const QString& asked, const QString& returned) {
    QFile::remove(asked);
    if (returned == asked)
        return;
    if (liesIn(returned, folders_.TempDir))
        QFile::remove(returned);
    else if (QFileInfo(returned).exists() || QFileInfo(returned).isSymLink())
        reporter_.WriteToLog(kPlaylistsLog, QStringLiteral("The host's export ") + returned +
                                                QStringLiteral(" lies outside the temporary folder and was left in place"));
}

void TProcessingRun::addExportLines(const QStringList& lines) {
    const bool details = Output.Choices.WantsTrackDetails();
    if (details && !trackFinder_)
        trackFinder_ = std::make_unique<TTrackFinder>(db_, folders_);
    for (const QString& line : lines) {
        if (refusesBrokenPath(line, 0))
            continue;
        const QString local = localPath(line);
        const std::optional<TTrackDetails> found = details ? trackFinder_->Find(line) : std::nullopt;
        const bool copies = Output.AddTrack(hostPaths_ ? line : local, bareNames_, found ? &*found : nullptr);
        // The designed run copies every file of a catalogue playlist, whatever its path option.
        if (copies || Output.Choices.PathStyle == TPathStyle::FromRun)
            Output.CopyAudioFile(local);
    }
}
