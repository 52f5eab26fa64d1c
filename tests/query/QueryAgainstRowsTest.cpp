// Queries run by the catalogue's engine against the same queries evaluated
// here, field by field, over the rows of a generated catalogue read
// independently through mdb-export.
#include "query/QueryPlaylists.h"
#include "tests/dao/JetTestSupport.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

using namespace jettest;

namespace {

using Number = std::optional<qint64>;

// One track with its album, as the query language describes the fields.
struct Row {
    // Disc and index default to 0 for sorting only; the Number fields stay empty where the column
    // does not hold a whole number.
    int track = 0, album = 0, disc = 0, index = 0;
    QString albumTitle, albumGenre, albumLabel, trackTitle, trackGenre;
    Number albumYear, trackYear, bpm, length, discNo, number;
    bool compilation = false, marked = false, live = false, instrumental = false, demo = false, bonus = false;
    QStringList albumArtists, trackArtists, composers, conductors;
};

// One table exported through mdb-export, with its header mapped to column positions so cells are
// read by name.
class Table {
public:
    Table(const std::string& file, const std::string& name) : e_(mdbExport(file, name)) {
        for (size_t i = 0; i < e_.header.size(); ++i) index_[e_.header[i]] = i;
    }
    size_t size() const { return e_.rows.size(); }
    QString text(size_t row, const std::string& column) const {
        // std::map::at throws for an unknown column name, so a misspelt column stops the test
        // instead of reading an empty cell.
        return QString::fromStdString(e_.rows[row].at(index_.at(column)));
    }
    Number number(size_t row, const std::string& column) const {
        bool ok = false;
        const qint64 n = text(row, column).toLongLong(&ok);
        // An empty or non-numeric cell gives no value, which the cases treat as a missing field.
        return ok ? Number(n) : std::nullopt;
    }
    int integer(size_t row, const std::string& column) const { return int(number(row, column).value_or(0)); }
    // Only the text "1" counts as true; an empty cell is false.
    bool yes(size_t row, const std::string& column) const { return text(row, column) == "1"; }

private:
    Exported e_;
    std::map<std::string, size_t> index_;
};

// The year of a Released text: four leading digits.
Number yearOf(const QString& released) {
    // "1969" and longer texts starting with four digits give 1969; "69", "" or a text with a
    // letter among the first four characters give no year.
    if (released.size() < 4)
        return std::nullopt;
    for (int i = 0; i < 4; ++i)
        if (!released[i].isDigit())
            return std::nullopt;
    return released.left(4).toLongLong();
}

std::vector<Row> readRows(const std::string& file) {
    // Reads every table the query fields draw on, straight from the file, apart from the engine
    // under test.
    const Table album(file, "Album"), track(file, "Track"), genre(file, "Genre"), label(file, "Label"),
        person(file, "ArtistPerson"), albumLinks(file, "ArtistAlbumLink"), trackLinks(file, "ArtistTrackLink"),
        authors(file, "AuthorTrackLink"), arrangers(file, "ArrangerTrackLink");
    std::map<int, QString> genres, labels, people;
    // ID-to-text maps used to resolve the foreign keys of albums, tracks and links.
    for (size_t r = 0; r < genre.size(); ++r) genres[genre.integer(r, "GenreID")] = genre.text(r, "Genre");
    for (size_t r = 0; r < label.size(); ++r) labels[label.integer(r, "LabelID")] = label.text(r, "Label");
    for (size_t r = 0; r < person.size(); ++r) people[person.integer(r, "ArtistPersonID")] = person.text(r, "Name");
    const auto lookup = [](const std::map<int, QString>& m, Number id) {
        // A missing ID or one absent from the map gives an empty string, the same as no value.
        const auto found = id ? m.find(int(*id)) : m.end();
        return found == m.end() ? QString() : found->second;
    };
    // Names linked to each ID, of the links whose role counts.
    const auto linked = [&](const Table& links, const std::string& key, const std::function<bool(Number)>& role) {
        std::map<int, QStringList> names;
        for (size_t r = 0; r < links.size(); ++r) {
            const QString name = lookup(people, links.number(r, "ArtistPersonID"));
            // Links to an unknown person, or to a person with an empty name, are skipped. A person
            // linked twice is listed twice.
            if (role(links.number(r, "RoleID")) && !name.isEmpty())
                names[links.integer(r, key)] << name;
        }
        return names;
    };
    const auto any = [](Number) { return true; };
    auto albumArtists = linked(albumLinks, "AlbumID", any), trackArtists = linked(trackLinks, "TrackID", any);
    // Composers are the AuthorTrackLink rows with RoleID 2 or 8; conductors are the
    // ArrangerTrackLink rows with RoleID 2.
    auto composers = linked(authors, "TrackID", [](Number r) { return r == 2 || r == 8; });
    auto conductors = linked(arrangers, "TrackID", [](Number r) { return r == 2; });

    std::map<int, size_t> albumRow;
    for (size_t r = 0; r < album.size(); ++r) albumRow[album.integer(r, "AlbumID")] = r;
    std::vector<Row> rows;
    for (size_t t = 0; t < track.size(); ++t) {
        Row row;
        row.track = track.integer(t, "TrackID");
        row.album = track.integer(t, "AlbumID");
        // at() throws if a track points at an album that is not in the export.
        const size_t a = albumRow.at(row.album);
        row.albumTitle = album.text(a, "Title");
        row.albumGenre = lookup(genres, album.number(a, "PrimaryGenreID"));
        row.albumLabel = lookup(labels, album.number(a, "LabelID"));
        row.albumYear = yearOf(album.text(a, "Released"));
        row.compilation = album.yes(a, "Compilation");
        row.marked = album.yes(a, "Marked");
        // operator[] gives an empty list for an album without links, and likewise below for
        // tracks.
        row.albumArtists = albumArtists[row.album];
        row.trackTitle = track.text(t, "Title");
        row.trackGenre = lookup(genres, track.number(t, "PrimaryGenreID"));
        row.trackYear = yearOf(track.text(t, "Released"));
        row.bpm = track.number(t, "BPM");
        // A BPM of 0 is treated as no BPM, so "track.bpm = \"\"" matches both.
        if (row.bpm == 0)
            row.bpm.reset();
        row.length = track.number(t, "Length");
        row.discNo = track.number(t, "DiscNo");
        row.number = track.number(t, "Index");
        row.disc = int(row.discNo.value_or(0));
        row.index = int(row.number.value_or(0));
        row.live = track.yes(t, "Live");
        row.instrumental = track.yes(t, "Instrumental");
        row.demo = track.yes(t, "Demo");
        row.bonus = track.yes(t, "Bonus");
        row.trackArtists = trackArtists[row.track];
        row.composers = composers[row.track];
        row.conductors = conductors[row.track];
        rows.push_back(row);
    }
    // Album, disc and track order.
    std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
        // The track ID as last key makes the order total, so the expected ID list never depends on
        // how ties fall.
        return std::tie(x.album, x.disc, x.index, x.track) < std::tie(y.album, y.disc, y.index, y.track);
    });
    return rows;
}

// The comparisons as the language describes them, on values that are there.
bool has(const QString& v) { return !v.isEmpty(); }
// Folding both sides lets "BLUE" match "Blue" and "Über" match "über". An empty value never
// contains anything.
bool contains(const QString& v, const QString& part) { return has(v) && v.toCaseFolded().contains(part.toCaseFolded()); }
// Case sensitive, unlike contains: "the " does not match a title starting "The ".
bool startsWith(const QString& v, const QString& start) { return has(v) && v.startsWith(start); }
// Both ends are inclusive, and a missing value is in no range.
bool in(const Number& n, qint64 low, qint64 high) { return n && *n >= low && *n <= high; }
bool anyOf(const QStringList& names, const std::function<bool(const QString&)>& test) {
    // An empty list never matches, so "not track.artist ~ \"a\"" holds for a track with no
    // artists.
    return std::any_of(names.begin(), names.end(), test);
}

struct Case {
    const char* query;
    std::function<bool(const Row&)> holds;
};

// Built once and shared by every test. The predicates spell out missing values: "album.genre !=
// \"Jazz\"" needs a genre, while "not album.genre = \"Jazz\"" also takes albums with none, and
// "track.length > 299.5" on whole lengths means 300 or more.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"album.genre = \"Jazz\"", [](const Row& r) { return r.albumGenre == "Jazz"; }},
        {"album.genre = \"Jazz\" and album.year 1960..1989 and not track.live",
         [](const Row& r) { return r.albumGenre == "Jazz" && in(r.albumYear, 1960, 1989) && !r.live; }},
        {"album.genre = \"\"", [](const Row& r) { return !has(r.albumGenre); }},
        {"album.genre != \"Jazz\"", [](const Row& r) { return has(r.albumGenre) && r.albumGenre != "Jazz"; }},
        {"not album.genre = \"Jazz\"", [](const Row& r) { return r.albumGenre != "Jazz"; }},
        {"album.title ~ \"BLUE\" or track.title ~ \"night\"",
         [](const Row& r) { return contains(r.albumTitle, "blue") || contains(r.trackTitle, "NIGHT"); }},
        {"album.title ~ \"über\" or track.title ~ \"CAFÉ\"",
         [](const Row& r) { return contains(r.albumTitle, "Über") || contains(r.trackTitle, "café"); }},
        {"track.title ^= \"The \"", [](const Row& r) { return startsWith(r.trackTitle, "The "); }},
        {"track.title ^= \"the \" or track.title ^= \"Blue\"",
         [](const Row& r) { return startsWith(r.trackTitle, "the ") || startsWith(r.trackTitle, "Blue"); }},
        {"album.label > \"M\" and album.label <= \"Stax\"",
         [](const Row& r) { return has(r.albumLabel) && r.albumLabel > "M" && r.albumLabel <= "Stax"; }},
        {"album.label ~ \"note\" or album.label = \"ECM\"",
         [](const Row& r) { return contains(r.albumLabel, "note") || r.albumLabel == "ECM"; }},
        {"album.artist ~ \"davis\"", [](const Row& r) { return anyOf(r.albumArtists, [](auto& n) { return contains(n, "davis"); }); }},
        {"album.artist != \"\" and track.conductor != \"\"",
         [](const Row& r) { return !r.albumArtists.isEmpty() && !r.conductors.isEmpty(); }},
        {"track.artist ^= \"Åsa\" or track.artist ~ \"BJÖRN\"", [](const Row& r) {
             // "^=" keeps case but "~" folds it, so "BJÖRN" finds "Björn".
             return anyOf(r.trackArtists, [](auto& n) { return startsWith(n, "Åsa") || contains(n, "björn"); });
         }},
        {"track.composer = \"\"", [](const Row& r) { return r.composers.isEmpty(); }},
        {"track.composer ~ \"ellington\" or track.conductor != \"\"", [](const Row& r) {
             return anyOf(r.composers, [](auto& n) { return contains(n, "Ellington"); }) || !r.conductors.isEmpty();
         }},
        {"not track.artist ~ \"a\"", [](const Row& r) { return !anyOf(r.trackArtists, [](auto& n) { return contains(n, "a"); }); }},
        // people fields joined by or (one set of tracks), beside albums' people, negated, asked whether empty
        {"track.artist ~ \"davis\" or track.composer ~ \"ellington\" or album.artist ^= \"A\"", [](const Row& r) {
             // Three people fields joined by or: any one of them matching the row is enough.
             return anyOf(r.trackArtists, [](auto& n) { return contains(n, "davis"); }) ||
                    anyOf(r.composers, [](auto& n) { return contains(n, "ellington"); }) ||
                    anyOf(r.albumArtists, [](auto& n) { return startsWith(n, "A"); });
         }},
        {"not (track.artist ~ \"an\" or track.composer = \"\" or track.conductor ~ \"e\")", [](const Row& r) {
             // A track with no composer makes the inner or true, so the negation drops it whatever
             // its artists are.
             return !(anyOf(r.trackArtists, [](auto& n) { return contains(n, "an"); }) || r.composers.isEmpty() ||
                      anyOf(r.conductors, [](auto& n) { return contains(n, "e"); }));
         }},
        {"track.conductor != \"\" or track.title ~ \"night\" or track.artist = \"\" or track.composer ~ \"Ö\"",
         [](const Row& r) {
             return !r.conductors.isEmpty() || contains(r.trackTitle, "night") || r.trackArtists.isEmpty() ||
                    anyOf(r.composers, [](auto& n) { return contains(n, "ö"); });
         }},
        {"album.artist = \"\" or (track.composer ^= \"J\" and not track.artist ~ \"o\") or album.artist ~ \"s\"",
         [](const Row& r) {
             return r.albumArtists.isEmpty() ||
                    (anyOf(r.composers, [](auto& n) { return startsWith(n, "J"); }) &&
                     !anyOf(r.trackArtists, [](auto& n) { return contains(n, "o"); })) ||
                    anyOf(r.albumArtists, [](auto& n) { return contains(n, "s"); });
         }},
        {"track.bpm >= 120", [](const Row& r) { return r.bpm && *r.bpm >= 120; }},
        {"track.bpm = \"\"", [](const Row& r) { return !r.bpm; }},
        {"track.length < 120 or track.length > 500",
         [](const Row& r) { return r.length && (*r.length < 120 || *r.length > 500); }},
        {"track.length 180..240 and not track.bpm = \"\"", [](const Row& r) { return in(r.length, 180, 240) && r.bpm; }},
        {"track.length > 299.5", [](const Row& r) { return r.length && *r.length >= 300; }},
        {"album.compilation", [](const Row& r) { return r.compilation; }},
        {"album.marked = no and track.instrumental", [](const Row& r) { return !r.marked && r.instrumental; }},
        {"not (track.live or track.bonus) and track.demo != yes",
         [](const Row& r) { return !(r.live || r.bonus) && !r.demo; }},
        {"track.disc = 2 and track.number <= 3", [](const Row& r) { return r.discNo == 2 && r.number && *r.number <= 3; }},
        {"album.year = \"\"", [](const Row& r) { return !r.albumYear; }},
        {"track.year < 1970", [](const Row& r) { return r.trackYear && *r.trackYear < 1970; }},
        {"album.decade = 1980", [](const Row& r) { return in(r.albumYear, 1980, 1989); }},
        {"album.id 5..12 or album.id = 40", [](const Row& r) { return (r.album >= 5 && r.album <= 12) || r.album == 40; }},
        {"track.genre = \"Rock\" and (album.year >= 2000 or track.year >= 2000)", [](const Row& r) {
             // Either year can satisfy the clause; a missing year counts as false.
             return r.trackGenre == "Rock" && ((r.albumYear && *r.albumYear >= 2000) || (r.trackYear && *r.trackYear >= 2000));
         }},
        {"((album.genre = \"Pop\" or album.genre = \"Soul\") and not (track.length < 200)) or track.title = \"Blue\"",
         [](const Row& r) {
             // A track without a length is not "< 200", so the negated comparison keeps it, as
             // !(r.length && ...) shows.
             return ((r.albumGenre == "Pop" || r.albumGenre == "Soul") && !(r.length && *r.length < 200)) ||
                    r.trackTitle == "Blue";
         }},
    };
    return table;
}

// Generates one catalogue per suite and reads its rows once. The rows and the folder live in
// statics shared by every test.
class QueryAgainstRows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir();
        path_ = (dir_->path() + "/generated.mdb").toStdString();
        jet::generateCatalogue(path_, {.seed = 7301, .albums = 150, .playlists = 0, .audioDir = {}});
        // The expected rows come from the export, never from the engine being tested.
        rows_ = new std::vector<Row>(readRows(path_));
    }
    static void TearDownTestSuite() {
        delete rows_;
        // Deleting the QTemporaryDir removes its folder and the catalogue in it.
        delete dir_;
    }
    // Each test gets its own DAODatabase object on the shared file.
    void SetUp() override { db_ = engine_.OpenDatabase(QString::fromStdString(path_)); }

    // Matching track IDs in readRows' album, disc, index and track order. The engine's list must
    // come in that same order.
    QList<int> expected(const std::function<bool(const Row&)>& holds) const {
        QList<int> ids;
        for (const Row& r : *rows_)
            if (holds(r))
                ids << r.track;
        return ids;
    }
    // A parse failure is reported and an empty list returned, so the caller's comparison fails as
    // well. An empty group gives FindField an empty name.
    QList<TQueryTrack> found(const QString& text, const QString& order = {}, const QString& group = {}) {
        const query::ParseResult parsed = query::Parse(text);
        EXPECT_TRUE(parsed.ok()) << parsed.error.Describe(text).toStdString();
        QList<query::OrderKey> keys;
        query::QueryError error;
        if (!order.isEmpty()) {
            EXPECT_TRUE(query::ParseOrder(order, keys, error));
        }
        return parsed.ok() ? ReadQueryTracks(*db_, query::TracksStatement(*parsed.root, keys, query::FindField(group)))
                           : QList<TQueryTrack>{};
    }
    static QList<int> ids(const QList<TQueryTrack>& tracks) {
        QList<int> list;
        for (const TQueryTrack& t : tracks) list << t.TrackID;
        return list;
    }

    static QTemporaryDir* dir_;
    static std::string path_;
    static std::vector<Row>* rows_;
    DAOLocalEngine engine_;
    std::unique_ptr<DAODatabase> db_;
};

QTemporaryDir* QueryAgainstRows::dir_ = nullptr;
std::string QueryAgainstRows::path_;
std::vector<Row>* QueryAgainstRows::rows_ = nullptr;

TEST_F(QueryAgainstRows, EveryQueryFindsTheTracksItsFieldsSay) {
    ASSERT_GT(rows_->size(), 1000u);
    for (const Case& c : cases()) {
        // Every case must match some tracks but not all, so a query that finds nothing or
        // everything cannot pass by accident.
        const QList<int> want = expected(c.holds);
        // Each case tells some tracks from the others.
        EXPECT_FALSE(want.isEmpty()) << c.query;
        EXPECT_LT(want.size(), qsizetype(rows_->size())) << c.query;
        EXPECT_EQ(ids(found(c.query)), want) << c.query;
        QString error;
        // Counting from the text alone must agree with the length of the expected list.
        EXPECT_EQ(CountQueryTracks(*db_, c.query, error), want.size()) << c.query;
    }
}

// As the window counts: with the indexes its reading of the query's tables
// makes, and again once a run has read Track whole (its query columns then
// come from an index of their own).
TEST_F(QueryAgainstRows, CountsWithTheQueryIndexesAgree) {
    const auto countEach = [this](const char* state) {
        // Reading the query's tables first means the counts run with the indexes that reading
        // builds.
        ReadQueryTables(*db_);
        for (const Case& c : cases()) {
            QString error;
            EXPECT_EQ(CountQueryTracks(*db_, c.query, error), expected(c.holds).size()) << c.query << " " << state;
        }
    };
    const auto plan = [this](const QString& text) {
        // Builds the count statement, binds each parameter as text and runs EXPLAIN QUERY PLAN,
        // joining each row's last column, the step's detail.
        const query::Statement s = query::CountStatement(*query::Parse(text).root);
        QList<DAOValue> values;
        for (const QVariant& p : s.parameters) values << DAOValue::fromText(p.toString());
        QStringList steps;
        db_->ForEachRow("EXPLAIN QUERY PLAN " + s.sql, values,
                        [&steps](const std::vector<DAOValue>& row) { steps << row.back().toText(); });
        return steps.join('\n').toStdString();
    };
    countEach("after the query's tables were read");
    // A composer search must go through the index on the link table's person ID.
    EXPECT_NE(plan("track.composer ~ \"ellington\"").find("ixq_AuthorTrackLink_ArtistPersonID"), std::string::npos);
    // Loading for "SELECT * FROM Track" reads Track whole; the counts are then repeated against
    // that state.
    db_->LoadTablesFor({"SELECT * FROM Track"});
    countEach("after Track was read whole");
    // Afterwards a length comparison is answered from the covering index ixq_Track_AlbumID.
    EXPECT_NE(plan("track.length > 300").find("COVERING INDEX ixq_Track_AlbumID"), std::string::npos)
        << plan("track.length > 300");
}

TEST_F(QueryAgainstRows, LongAndDeepQueriesRun) {
    // 400 comparisons, and 60 levels of parentheses and not.
    QStringList ors;
    // Odd IDs stay as they are and even ones are shifted out of reach: 3 stays 3, while 4 becomes
    // 100004 and matches no album.
    for (int id = 1; id <= 400; ++id) ors << QString("album.id = %1").arg(id % 2 ? id : 100000 + id);
    EXPECT_EQ(ids(found(ors.join(" or "))), expected([](const Row& r) { return r.album % 2 == 1; }));
    // 30 "not (" wrappings give 60 levels; an even number of nots cancels out, so the result
    // equals track.live.
    const QString deep = QString("not (").repeated(30) + "track.live" + QString(")").repeated(30);
    EXPECT_EQ(ids(found(deep)), expected([](const Row& r) { return r.live; }));
}

TEST_F(QueryAgainstRows, HostileTextIsOnlyCompared) {
    // Quotes, comment marks and LIKE or glob wildcards must be matched as plain text. No title or
    // artist holds them, so every query must find nothing.
    const QStringList texts = {"x'; DROP TABLE Track; --", "\\\" OR 1=1 --", "') OR ('1'='1", "[Index]", "%", "_",
                               "*", "?", "[A-Z]*"};
    for (const QString& t : texts) {
        QString escaped = t;
        // Backslashes are escaped before quotes; the other order would double the backslashes just
        // added in front of quotes.
        escaped.replace("\\", "\\\\").replace("\"", "\\\"");
        EXPECT_TRUE(found("track.title = \"" + escaped + "\" or album.title ~ \"" + escaped + "\" or track.title ^= \"" +
                          escaped + "\" or track.artist ^= \"" + escaped + "\"")
                        .isEmpty())
            << t.toStdString();
    }
    QString error;
    // Text after a complete query is a parse error, giving -1. Column 18 is where the ';' stands.
    EXPECT_EQ(CountQueryTracks(*db_, "album.title = \"a\"; DROP TABLE Track", error), -1);
    EXPECT_TRUE(error.startsWith("column 18:")) << error.toStdString();
    // A query true for every row still counts all the tracks, so Track is unchanged.
    EXPECT_EQ(CountQueryTracks(*db_, "track.live or not track.live", error), qsizetype(rows_->size()));
}

TEST_F(QueryAgainstRows, OrderByFieldsThenAlbumDiscAndTrack) {
    QList<Row> want;
    for (const Row& r : *rows_)
        if (r.albumGenre == "Jazz" || r.albumGenre == "Blues")
            want << r;
    // Longest first; tracks without a length last; then album, disc, track.
    std::stable_sort(want.begin(), want.end(), [](const Row& x, const Row& y) {
        // Rows with a length sort before those without, longest first. The stable sort keeps
        // readRows' album, disc and track order among equal lengths.
        return std::tuple(!x.length, -x.length.value_or(0)) < std::tuple(!y.length, -y.length.value_or(0));
    });
    QList<int> wantIds;
    for (const Row& r : want) wantIds << r.track;
    EXPECT_EQ(ids(found("album.genre = \"Jazz\" or album.genre = \"Blues\"", "track.length desc")), wantIds);
}

TEST_F(QueryAgainstRows, GroupsByValue) {
    // Each grouping field is checked against the same "not track.live" query.
    for (const char* group : {"album.genre", "album.artist", "album.decade", "track.genre"}) {
        std::map<QString, QList<int>> want;
        for (const Row& r : *rows_) {
            // Live tracks are skipped to match the query's "not track.live".
            if (r.live)
                continue;
            QStringList values;
            if (QString(group) == "album.genre" && has(r.albumGenre)) values << r.albumGenre;
            if (QString(group) == "track.genre" && has(r.trackGenre)) values << r.trackGenre;
            // Decade is the year with its last digit zeroed: 1987 gives 1980.
            if (QString(group) == "album.decade" && r.albumYear) values << QString::number(*r.albumYear / 10 * 10);
            if (QString(group) == "album.artist") {
                // A track is listed once under each distinct album artist, because a name linked
                // twice would otherwise repeat it.
                values = r.albumArtists;
                values.removeDuplicates();
            }
            for (const QString& v : values) want[v] << r.track;
        }
        std::map<QString, QList<int>> got;
        for (const TQueryTrack& t : found("not track.live", {}, group))
            if (!got[t.GroupValue].contains(t.TrackID))
                got[t.GroupValue] << t.TrackID;
        // More than three groups shows that the grouping really splits the tracks.
        EXPECT_GT(want.size(), 3u) << group;
        EXPECT_EQ(got, want) << group;
    }
}

}  // namespace
