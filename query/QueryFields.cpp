/*
 * Holds the one table of fields a query may name, each with its kind and the statement expression
 * that gives its value for a row of Track joined with Album. People fields also carry their link
 * table, and some text fields a Lookup. FindField, FieldNames and GroupFieldNames all walk this
 * same table in its order, so any field added here is at once findable, listed in messages and,
 * when groupable, offered for grouping.
 */
#include "query/QueryLanguage.h"

namespace query {

namespace {

// The year of a Released text: its first four characters when they are
// digits ("1965", "1965-03-15"); none for "196" or text of another form.
#define YEAR_OF(column)                                                                                     \
    "(CASE WHEN " column " GLOB '[0-9][0-9][0-9][0-9]*' THEN CAST(substr(" column ", 1, 4) AS INTEGER) END)"
// A scalar subquery: a GenreID with no Genre row gives NULL, which the query language treats as an
// empty field.
#define GENRE_OF(column) "(SELECT QueryGenre.Genre FROM Genre AS QueryGenre WHERE QueryGenre.GenreID = " column ")"

// Table, key column, value column, then the Track or Album column holding the ID, in Lookup's
// member order; the album and track genres read the same table through different ID columns.
const Lookup kAlbumGenre{"Genre", "GenreID", "Genre", "Album.PrimaryGenreID"};
const Lookup kTrackGenre{"Genre", "GenreID", "Genre", "Track.PrimaryGenreID"};
const Lookup kAlbumLabel{"Label", "LabelID", "Label", "Album.LabelID"};

}  // namespace

// A function-local static, built once on first call, so the pointers FindField hands out stay
// valid for the rest of the program.
const std::vector<Field>& Fields() {
    using K = FieldKind;
    // Later initialisers follow Field's member order: groupable, link, linkKey, roles, lookup. The
    // decade divides an integer year, so "1965-03-15" gives 1965 / 10 * 10 = 1960, and "196" gives
    // NULL.
    static const std::vector<Field> fields = {
        {"album.title", K::Text, "Album.Title"},
        {"album.artist", K::People, "Album.AlbumID", true, "ArtistAlbumLink", "AlbumID"},
        {"album.genre", K::Text, GENRE_OF("Album.PrimaryGenreID"), true, nullptr, nullptr, nullptr, &kAlbumGenre},
        {"album.label", K::Text,
         "(SELECT QueryLabel.Label FROM Label AS QueryLabel WHERE QueryLabel.LabelID = Album.LabelID)", true, nullptr,
         nullptr, nullptr, &kAlbumLabel},
        {"album.year", K::Number, YEAR_OF("Album.Released"), true},
        {"album.decade", K::Number, "(" YEAR_OF("Album.Released") " / 10 * 10)", true},
        {"album.compilation", K::YesNo, "Album.Compilation"},
        {"album.marked", K::YesNo, "Album.Marked"},
        {"album.id", K::Number, "Album.AlbumID"},
        {"track.title", K::Text, "Track.Title"},
        {"track.artist", K::People, "Track.TrackID", false, "ArtistTrackLink", "TrackID"},
        // The roles the program reads as composers and conductors.
        {"track.composer", K::People, "Track.TrackID", false, "AuthorTrackLink", "TrackID", "(2, 8)"},
        {"track.conductor", K::People, "Track.TrackID", false, "ArrangerTrackLink", "TrackID", "(2)"},
        {"track.genre", K::Text, GENRE_OF("Track.PrimaryGenreID"), true, nullptr, nullptr, nullptr, &kTrackGenre},
        {"track.year", K::Number, YEAR_OF("Track.Released")},
        // The catalogue keeps 0 for a track whose tempo nobody entered.
        {"track.bpm", K::Number, "NULLIF(Track.BPM, 0)"},
        {"track.length", K::Number, "Track.Length"},
        {"track.live", K::YesNo, "Track.Live"},
        {"track.instrumental", K::YesNo, "Track.Instrumental"},
        {"track.demo", K::YesNo, "Track.Demo"},
        {"track.bonus", K::YesNo, "Track.Bonus"},
        {"track.disc", K::Number, "Track.DiscNo"},
        {"track.number", K::Number, "Track.[Index]"},
    };
    return fields;
}

// A linear, case-insensitive search: "Album.Year" finds album.year, and the first match wins.
const Field* FindField(const QString& name) {
    for (const Field& f : Fields())
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

QStringList FieldNames() {
    QStringList names;
    for (const Field& f : Fields()) names << QLatin1String(f.name);
    return names;
}

// Only the fields marked groupable: album.artist, album.genre, album.label, album.year,
// album.decade and track.genre.
QStringList GroupFieldNames() {
    QStringList names;
    for (const Field& f : Fields())
        if (f.groupable)
            names << QLatin1String(f.name);
    return names;
}

}  // namespace query
