/*
 * Lists the catalogue's tables with each column's Jet kind and, for text, its length in
 * characters, and adds them all to a JetWriter in one call. catalogueSchema builds the list once
 * and returns the same vector on every call. addCatalogueTables walks that list in order, so the
 * returned handles line up with it: index 0 holds Genre's handle, index 1 Label's, and so on. Rows
 * for these tables must be added through those handles before the writer's finish, since the
 * writer throws afterwards.
 */
#pragma once
// The host's catalogue tables as ZEMlisto and the stand-in host read them,
// with the Jet column kinds the host uses.

#include "tools/jet/JetWriter.h"

#include <string>
#include <vector>

namespace jet {

// One table: its name and its columns in row order. Rows given to the writer must supply their
// values in this same order.
struct TableSchema {
    std::string name;
    std::vector<Column> columns;
};

// Memo columns carry no length. The writer stores them as long values, kept inside the row when
// they are short.
inline const std::vector<TableSchema>& catalogueSchema() {
    using K = ColumnKind;
    // A function-local static built on first use. The third value of a text column is its maximum
    // length in characters, which the writer requires to be 1 to 255.
    static const std::vector<TableSchema> tables = {
        {"Genre", {{"GenreID", K::LongInteger}, {"Genre", K::Text, 100}}},
        {"Label", {{"LabelID", K::LongInteger}, {"Label", K::Text, 100}}},
        {"ArtistPerson",
         {{"ArtistPersonID", K::LongInteger}, {"Name", K::Text, 255}, {"SortBy", K::Text, 255}}},
        {"ArtistRole", {{"ArtistRoleID", K::LongInteger}, {"ArtistRole", K::Text, 50}}},
        {"Album",
         {{"AlbumID", K::LongInteger},
          {"Marked", K::YesNo},
          {"Title", K::Text, 255},
          {"TitleSort", K::Text, 255},
          {"ArtistSort", K::Text, 255},
          {"Compilation", K::YesNo},
          {"Reference", K::Text, 50},
          {"Released", K::Text, 10},
          {"DiscCount", K::Integer},
          {"NumberOfTracks", K::Integer},
          {"PlayingTime", K::LongInteger},
          {"LabelID", K::LongInteger},
          {"PrimaryGenreID", K::LongInteger},
          {"DateAdded", K::DateTime},
          {"Rating", K::Byte},
          {"Price", K::Double}}},
        {"AlbumCustom", {{"AlbumID", K::LongInteger}, {"Custom33", K::YesNo}}},
        {"ArtistAlbumLink",
         {{"AlbumID", K::LongInteger}, {"ArtistPersonID", K::LongInteger}, {"RoleID", K::LongInteger}}},
        {"AlbumImage",
         {{"AlbumID", K::LongInteger},
          {"Index", K::Integer},
          {"ImageType", K::Integer},
          {"ImageExternal", K::YesNo},
          {"ImageCompressed", K::YesNo},
          {"ImageFilename", K::Text, 255},
          {"Image", K::LongBinary}}},
        {"Track",
         {{"TrackID", K::LongInteger},
          {"AlbumID", K::LongInteger},
          {"DiscNo", K::Integer},
          {"Index", K::Integer},
          {"Title", K::Text, 255},
          {"TitleSort", K::Text, 255},
          {"ArtistSort", K::Text, 255},
          {"Released", K::Text, 10},
          {"Version", K::Text, 100},
          {"BPM", K::Integer},
          {"AudioBitRate", K::LongInteger},
          {"Length", K::LongInteger},
          {"OriginalByID", K::LongInteger},
          {"Notes_PlainText", K::Memo},
          {"Lyrics_PlainText", K::Memo},
          {"Live", K::YesNo},
          {"Instrumental", K::YesNo},
          {"Demo", K::YesNo},
          {"Bonus", K::YesNo},
          {"Hidden", K::YesNo},
          {"PrimaryGenreID", K::LongInteger}}},
        {"AudioFileLink", {{"TrackID", K::LongInteger}, {"Folder", K::Text, 255}, {"Filename", K::Text, 255}}},
        {"VideoFileLink", {{"TrackID", K::LongInteger}, {"Folder", K::Text, 255}, {"Filename", K::Text, 255}}},
        {"Subtitle", {{"TrackID", K::LongInteger}, {"Title", K::Text, 255}}},
        {"TrackCustom", {{"TrackID", K::LongInteger}, {"Custom04ID", K::LongInteger}}},
        {"TrackCustom04",
         {{"TrackCustom04ID", K::LongInteger}, {"TrackCustom04", K::Text, 100}, {"Notes_PlainText", K::Memo}}},
        {"ArtistTrackLink",
         {{"TrackID", K::LongInteger}, {"ArtistPersonID", K::LongInteger}, {"RoleID", K::LongInteger}}},
        {"AuthorTrackLink",
         {{"TrackID", K::LongInteger}, {"ArtistPersonID", K::LongInteger}, {"RoleID", K::LongInteger}}},
        {"ArrangerTrackLink",
         {{"TrackID", K::LongInteger}, {"ArtistPersonID", K::LongInteger}, {"RoleID", K::LongInteger}}},
        {"Playlist",
         {{"PlaylistID", K::LongInteger}, {"PlaylistType", K::Integer}, {"Marked", K::YesNo}, {"Name", K::Text, 100}}},
        {"PlaylistTrack", {{"PlaylistID", K::LongInteger}, {"TrackID", K::LongInteger}, {"Index", K::Integer}}},
    };
    // The reference stays valid for the rest of the program because the vector is never rebuilt.
    return tables;
}

// Adds every catalogue table to the writer, in the order above; returns the
// handles in the same order.
inline std::vector<int> addCatalogueTables(JetWriter& w) {
    std::vector<int> handles;
    // Each name must differ, case-blind, from the others and from the writer's own catalogue
    // table. Otherwise addTable throws partway, leaving the earlier tables added and returning no
    // handles.
    for (const TableSchema& t : catalogueSchema()) handles.push_back(w.addTable(t.name, t.columns));
    return handles;
}

}  // namespace jet
