#pragma once
// Reads a playlist file back with the GNOME playlist parser (totem-pl-parser),
// the reader that GNOME's media players use, so tests check the output against
// a real reader rather than against text the program made itself.

#include <map>
#include <string>
#include <vector>

namespace zemtest {

struct TotemEntry {
    std::string uri;                              // as the parser resolved it
    std::map<std::string, std::string> metadata;  // "title", "duration", "author", "album", ...
    std::string field(const std::string& name) const {
        const auto it = metadata.find(name);
        return it == metadata.end() ? std::string() : it->second;
    }
};

struct TotemPlaylist {
    bool parsed = false;  // TOTEM_PL_PARSER_RESULT_SUCCESS
    std::string title;    // the playlist's own title, where the format carries one
    std::vector<TotemEntry> entries;
};

TotemPlaylist ReadWithTotem(const std::string& path);

// A file:// URI's local path, percent-decoding undone.
std::string LocalPathOfUri(const std::string& uri);

}  // namespace zemtest
