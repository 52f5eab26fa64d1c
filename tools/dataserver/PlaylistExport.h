#pragma once
// The host's playlist export: the audio file paths of one catalogue playlist,
// in playlist order, one per line.

#include <QString>
#include <memory>

class DAODatabase;

class CataloguePlaylistExporter {
public:
    CataloguePlaylistExporter(const QString& catalogue, const QString& audioFolder);
    ~CataloguePlaylistExporter();
    // Throws std::runtime_error for an unknown playlist or a file that cannot be written.
    QString Export(int playlistId, const QString& fileName);

private:
    DAODatabase& database();
    QString catalogue_;
    QString audioFolder_;
    std::unique_ptr<DAODatabase> db_;
};
