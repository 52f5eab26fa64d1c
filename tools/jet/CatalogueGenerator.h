#pragma once
// Writes a music catalogue in the host's table layout, filled with made-up
// but realistic albums, tracks, people, credits, pictures, file links and
// playlists. The same seed and size always give the same file.

#include <cstdint>
#include <string>

namespace jet {

struct CatalogueOptions {
    uint64_t seed = 1;
    int albums = 20;
    int playlists = -1;     // -1: one per ten albums, at least 5
    std::string audioDir;   // when set, audio files and external pictures are created there
    int tracksPerAlbum = 0; // about this many tracks an album; 0: 8 to 14 a disc
    // With audioDir: the catalogue names the files as a host on Windows sees
    // them with audioDir as this folder ("D:\Music"): absolute folders below
    // it, relative ones with "\"; the files are still made below audioDir.
    std::string hostFolder = {};
};

struct CatalogueSummary {
    int albums = 0;
    int tracks = 0;
    int playlists = 0;
    int artists = 0;
    int images = 0;
    uint64_t fileBytes = 0;
};

// Throws JetError (or std::runtime_error for the audio folder) on failure.
CatalogueSummary generateCatalogue(const std::string& path, const CatalogueOptions& options);

}  // namespace jet
