#include "tools/dataserver/PlaylistExport.h"

#include "dao/DAO.h"
#include "util/ZEMfunctions.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

std::runtime_error failure(const QString& text) { return std::runtime_error(text.toStdString()); }

// Writes over the old contents and cuts the file to length afterwards:
// truncating the (usually empty) file first would make ext4 flush it to disk
// on close, only for the caller to delete it moments later.
// Returns 0 or the errno of the failure.
int writeOver(const QString& fileName, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            error = n == 0 ? EIO : errno;
    }
    if (error == 0 && ::ftruncate(fd, bytes.size()) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

}  // namespace

CataloguePlaylistExporter::CataloguePlaylistExporter(const QString& catalogue, const QString& audioFolder)
    : catalogue_(catalogue), audioFolder_(audioFolder) {}

CataloguePlaylistExporter::~CataloguePlaylistExporter() = default;

void CataloguePlaylistExporter::loadPlaylists() {
    if (loaded_)
        return;
    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(catalogue_);
    QHash<int, std::vector<int>> playlistTracks;
    auto playlists = db->OpenRecordset(QStringLiteral("SELECT PlaylistID FROM Playlist;"));
    for (; !playlists->GetEOF(); playlists->MoveNext())
        playlistTracks.insert(playlists->GetCollect("PlaylistID").toInt(), {});
    QHash<int, QByteArray> trackLines;  // first the tracks the playlists hold, then their lines
    auto entries = db->OpenRecordset(QStringLiteral(
        "SELECT PlaylistID, TrackID FROM PlaylistTrack ORDER BY PlaylistID, [Index], TrackID;"));
    for (; !entries->GetEOF(); entries->MoveNext()) {
        const auto playlist = playlistTracks.find(entries->GetCollect("PlaylistID").toInt());
        if (playlist == playlistTracks.end())
            continue;
        const int track = entries->GetCollect("TrackID").toInt();
        playlist->push_back(track);
        trackLines.insert(track, QByteArray());
    }
    auto links = db->OpenRecordset(QStringLiteral("SELECT TrackID, Folder, Filename FROM AudioFileLink;"));
    for (; !links->GetEOF(); links->MoveNext()) {
        const auto lines = trackLines.find(links->GetCollect("TrackID").toInt());
        if (lines != trackLines.end())
            *lines += CombineAudioPath(audioFolder_, links->GetCollect("Folder").toText(),
                                       links->GetCollect("Filename").toText()).toUtf8() +
                      "\r\n";
    }
    trackLines_ = std::move(trackLines);
    playlistTracks_ = std::move(playlistTracks);
    loaded_ = true;
}

QByteArray CataloguePlaylistExporter::exportText(int playlistId) const {
    QByteArray text("\xEF\xBB\xBF");
    for (const int track : playlistTracks_.value(playlistId))
        text += trackLines_.value(track);
    return text;
}

QString CataloguePlaylistExporter::Export(int playlistId, const QString& fileName) {
    try {
        loadPlaylists();
    } catch (const DAOException& e) {
        throw failure(QStringLiteral("Cannot read the catalogue: ") + e.message());
    }
    if (!playlistTracks_.contains(playlistId))
        throw failure(QStringLiteral("Unknown playlist: PlaylistID %1 is not in the catalogue").arg(playlistId));
    if (const int error = writeOver(fileName, exportText(playlistId)))
        throw failure(QStringLiteral("Cannot write %1: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(error))));
    return fileName;
}
