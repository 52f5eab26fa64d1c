#include "tools/dataserver/PlaylistExport.h"

#include "dao/DAOException.h"
#include "platform/ReplaceFile.h"

#include <stdexcept>

namespace {

std::runtime_error failure(const QString& text) { return std::runtime_error(text.toStdString()); }

}  // namespace

CataloguePlaylistExporter::CataloguePlaylistExporter(const QString& catalogue, const QString& audioFolder)
    : playlists_(catalogue, audioFolder) {}

QString CataloguePlaylistExporter::Export(int playlistId, const QString& fileName) {
    // A Windows-form or relative target would become a file of that name in
    // the working folder: it names no folder here, as a missing folder does not.
    if (!fileName.startsWith('/'))
        throw failure(QStringLiteral("Cannot write %1: it is not an absolute path to a folder on this computer")
                          .arg(fileName));
    try {
        playlists_.Load();
    } catch (const DAOException& e) {
        throw failure(QStringLiteral("Cannot read the catalogue: ") + e.message());
    }
    if (!playlists_.Contains(playlistId))
        throw failure(QStringLiteral("Unknown playlist: PlaylistID %1 is not in the catalogue").arg(playlistId));
    // The host's export files are short-lived: they are written over, not cut first.
    QString error;
    if (!WriteOverFile(fileName, playlists_.ExportText(playlistId), error))
        throw failure(QStringLiteral("Cannot write %1: %2").arg(fileName, error));
    return fileName;
}
