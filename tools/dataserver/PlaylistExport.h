#pragma once
// The host's playlist export: the audio file paths of one catalogue playlist,
// in playlist order, one per line.

#include "catalogue/CataloguePlaylists.h"

#include <QString>

class CataloguePlaylistExporter {
public:
    CataloguePlaylistExporter(const QString& catalogue, const QString& audioFolder);
    // Throws std::runtime_error for an unknown playlist or a file that cannot be written.
    QString Export(int playlistId, const QString& fileName);

private:
    TCataloguePlaylists playlists_;
};
