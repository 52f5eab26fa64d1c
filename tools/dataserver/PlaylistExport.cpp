#include "tools/dataserver/PlaylistExport.h"

#include "dao/DAO.h"
#include "util/ZEMfunctions.h"

#include <QFile>
#include <stdexcept>

namespace {
std::runtime_error failure(const QString& text) { return std::runtime_error(text.toStdString()); }
}  // namespace

CataloguePlaylistExporter::CataloguePlaylistExporter(const QString& catalogue, const QString& audioFolder)
    : catalogue_(catalogue), audioFolder_(audioFolder) {}

CataloguePlaylistExporter::~CataloguePlaylistExporter() = default;

DAODatabase& CataloguePlaylistExporter::database() {
    if (!db_) {
        DAOLocalEngine engine;
        db_ = engine.OpenDatabase(catalogue_);
    }
    return *db_;
}

QString CataloguePlaylistExporter::Export(int playlistId, const QString& fileName) {
    QString text;
    try {
        DAODatabase& db = database();
        auto playlist = db.OpenRecordset(QStringLiteral("SELECT PlaylistID FROM Playlist WHERE PlaylistID = ?;"),
                                         dbOpenDynaset, {DAOValue::fromInteger(playlistId)});
        if (playlist->GetEOF())
            throw failure(QStringLiteral("Unknown playlist: PlaylistID %1 is not in the catalogue").arg(playlistId));
        auto rows = db.OpenRecordset(
            QStringLiteral("SELECT AudioFileLink.Folder, AudioFileLink.Filename FROM PlaylistTrack INNER JOIN "
                           "AudioFileLink ON PlaylistTrack.TrackID = AudioFileLink.TrackID WHERE "
                           "PlaylistTrack.PlaylistID = ? ORDER BY PlaylistTrack.[Index], PlaylistTrack.TrackID;"),
            dbOpenDynaset, {DAOValue::fromInteger(playlistId)});
        for (; !rows->GetEOF(); rows->MoveNext())
            text += CombineAudioPath(audioFolder_, rows->GetCollect("Folder").toText(),
                                     rows->GetCollect("Filename").toText()) +
                    QStringLiteral("\r\n");
    } catch (const DAOException& e) {
        throw failure(QStringLiteral("Cannot read the catalogue: ") + e.message());
    }
    // Written over the old contents and cut to length afterwards: truncating
    // the (usually empty) file first would make ext4 flush it to disk on
    // close, only for the caller to delete it moments later.
    QFile file(fileName);
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    if (!file.open(QIODevice::ReadWrite) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.resize(bytes.size()))
        throw failure(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
    return fileName;
}
