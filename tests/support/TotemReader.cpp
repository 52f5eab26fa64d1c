/*
 * ReadWithTotem runs totem-pl-parser over a local file, with two signal callbacks filling the
 * TotemPlaylist passed to them as user data. Each parsed entry becomes a TotemEntry with its URI
 * and every metadata pair copied into std::string, and the playlist-started signal supplies the
 * title. LocalPathOfUri turns a URI back into a local path through GIO.
 */
#include "tests/support/TotemReader.h"

#include <totem-pl-parser.h>

namespace zemtest {

namespace {

// A null URI or a null metadata value is stored as an empty string, so callers never meet a null.
void addEntry(TotemPlParser*, const char* uri, GHashTable* metadata, gpointer data) {
    auto* playlist = static_cast<TotemPlaylist*>(data);
    TotemEntry entry;
    entry.uri = uri ? uri : "";
    GHashTableIter it;
    gpointer key = nullptr, value = nullptr;
    g_hash_table_iter_init(&it, metadata);
    while (g_hash_table_iter_next(&it, &key, &value))
        entry.metadata[static_cast<const char*>(key)] = value ? static_cast<const char*>(value) : "";
    playlist->entries.push_back(std::move(entry));
}

void startPlaylist(TotemPlParser*, const char*, GHashTable* metadata, gpointer data) {
    auto* playlist = static_cast<TotemPlaylist*>(data);
    if (const auto* title = static_cast<const char*>(g_hash_table_lookup(metadata, TOTEM_PL_PARSER_FIELD_TITLE)))
        playlist->title = title;
}

}  // namespace

TotemPlaylist ReadWithTotem(const std::string& path) {
    TotemPlaylist playlist;
    TotemPlParser* parser = totem_pl_parser_new();
    // Nested playlists are not followed, so the entries are only those the file itself names.
    g_object_set(parser, "recurse", FALSE, "disable-unsafe", TRUE, nullptr);
    g_signal_connect(parser, "entry-parsed", G_CALLBACK(addEntry), &playlist);
    g_signal_connect(parser, "playlist-started", G_CALLBACK(startPlaylist), &playlist);
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    // The parse runs synchronously, so &playlist stays valid for every callback; the third
    // argument turns off the fallback.
    playlist.parsed = totem_pl_parser_parse(parser, uri, FALSE) == TOTEM_PL_PARSER_RESULT_SUCCESS;
    g_free(uri);
    g_object_unref(file);
    g_object_unref(parser);
    return playlist;
}

std::string LocalPathOfUri(const std::string& uri) {
    GFile* file = g_file_new_for_uri(uri.c_str());
    char* path = g_file_get_path(file);
    // g_file_get_path returns null for a URI with no local path, which gives an empty string here.
    std::string result = path ? path : std::string();
    g_free(path);
    g_object_unref(file);
    return result;
}

}  // namespace zemtest
