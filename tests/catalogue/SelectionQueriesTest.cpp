// Counts and ID lists of albums and playlists on small catalogues whose
// answers are known, and on a generated one checked against mdb-export.
#include "catalogue/ZEMsql.h"
#include "tests/dao/JetTestSupport.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace jettest;

namespace {

// Albums 1, 2, 3 and 5 (1 and 3 marked); playlists 1 to 6 of types 0, 1, 2,
// 3, 0, 1 (odd IDs marked).
void writeSelectionCatalogue(const std::string& path) {
    // Album 4 is left out so that selections naming 4 or 6 also try IDs with no row. Playlists 3
    // and 4 get types 2 and 3, the only two that the count routines are expected to pass over.
    CatalogueBuilder c(path);
    for (int id : {1, 2, 3, 5})
        c.add("Album", {{"AlbumID", N(id)}, {"Marked", B(id == 1 || id == 3)}, {"Title", T("Album " + std::to_string(id))}});
    // Indexed with p - 1 because p starts at 1, so playlist 1 gets types[0] = 0 and playlist 6
    // gets types[5] = 1.
    const int types[] = {0, 1, 2, 3, 0, 1};
    for (int p = 1; p <= 6; ++p)
        c.add("Playlist", {{"PlaylistID", N(p)}, {"PlaylistType", N(types[p - 1])}, {"Marked", B(p % 2 == 1)}});
    c.finish();
}

// Reads from wherever the recordset stands up to EOF, taking the named column as an int from each
// row. It leaves the recordset at EOF, so a second call on the same recordset gives an empty list.
// It dereferences rs without a check, so callers must make sure the open succeeded first.
std::vector<int> column(std::unique_ptr<DAORecordset>& rs, const QString& name) {
    std::vector<int> ids;
    for (; !rs->GetEOF(); rs->MoveNext()) ids.push_back(rs->GetCollect(name).toInt());
    return ids;
}

// Each test gets its own temporary folder, catalogue and open database. Members are destroyed in
// reverse order, so db_ goes before engine_ and dir_ goes last, and the folder outlives the
// database that reads from it.
class SelectionQueries : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.path() + "/catalogue.mdb";
        writeSelectionCatalogue(path_.toStdString());
        db_ = engine_.OpenDatabase(path_);
    }
    QTemporaryDir dir_;
    QString path_;
    DAOLocalEngine engine_;
    std::unique_ptr<DAODatabase> db_;
};

// Worked answers: albums "(1,3,4,6)" match only 1 and 3, giving 2. Albums "(4,5,6)" match only 5,
// giving 1. Playlists "(1,3,4,6)" have types 0, 2, 3 and 1, so only 1 and 6 are below type 2,
// giving 2. The marked playlists 1, 3 and 5 have types 0, 2 and 0, giving 2.
TEST_F(SelectionQueries, CountsAnswerTheirQuestion) {
    struct Case {
        const char* name;
        std::function<int(DAODatabase&)> count;
        int expected;
    } cases[] = {
        {"all albums", CountAllAlbums, 4},
        {"marked albums", CountMarkedAlbums, 2},
        {"selected albums", [](DAODatabase& db) { return CountSelectedAlbums(db, "(1,3,4,6)"); }, 2},
        {"playlist IDs as albums", [](DAODatabase& db) { return CountSelectedAlbums(db, "(4,5,6)"); }, 1},
        {"all playlists below type 2", CountAllPlaylists, 4},
        {"marked playlists below type 2", CountMarkedPlaylists, 2},
        {"selected playlists below type 2", [](DAODatabase& db) { return CountSelectedPlaylists(db, "(1,3,4,6)"); }, 2},
        {"one selected", [](DAODatabase& db) { return CountSelectedPlaylists(db, "(5)"); }, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.count(*db_), c.expected) << c.name;
}

// The open routines must return IDs in ascending order whatever order the list has: "(5,3,4)"
// gives {3, 5}. Unlike the counts, they keep playlists of types 2 and 3, so "(6,4,9)" returns both
// 4 (type 3) and 6 (type 1).
TEST_F(SelectionQueries, IDRoutinesListAscendingAndPlaylistsOfEveryType) {
    struct Case {
        const char* name;
        std::function<bool(DAODatabase&, std::unique_ptr<DAORecordset>&)> open;
        const char* column;
        std::vector<int> expected;
    } cases[] = {
        {"all albums", OpenAllAlbums, "AlbumID", {1, 2, 3, 5}},
        {"marked albums", OpenMarkedAlbums, "AlbumID", {1, 3}},
        {"selected albums", [](DAODatabase& db, auto& rs) { return OpenSelectedAlbums(db, rs, "(5,3,4)"); }, "AlbumID", {3, 5}},
        {"all playlists", OpenAllPlaylists, "PlaylistID", {1, 2, 3, 4, 5, 6}},
        {"marked playlists", OpenMarkedPlaylists, "PlaylistID", {1, 3, 5}},
        {"selected playlists", [](DAODatabase& db, auto& rs) { return OpenSelectedPlaylists(db, rs, "(6,4,9)"); },
         "PlaylistID", {4, 6}},
    };
    for (const Case& c : cases) {
        // A fresh pointer for each case, so a failed open cannot leave the previous case's
        // recordset to be read.
        std::unique_ptr<DAORecordset> rs;
        // ASSERT ends the test here, because column() would dereference a null recordset.
        ASSERT_TRUE(c.open(*db_, rs)) << c.name;
        ASSERT_TRUE(rs) << c.name;
        EXPECT_EQ(column(rs, c.column), c.expected) << c.name;
    }
    // A second pass over the PlaylistType column shows that all six types come back, 2 and 3
    // included, in ID order.
    std::unique_ptr<DAORecordset> rs;
    ASSERT_TRUE(OpenAllPlaylists(*db_, rs));
    std::vector<int> types = column(rs, "PlaylistType");
    EXPECT_EQ(types, (std::vector<int>{0, 1, 2, 3, 0, 1}));
}

// SetUp has opened the database, but an empty list must give zero before any table is read, which
// LoadedTables checks.
TEST_F(SelectionQueries, EmptySelectionCountsZeroWithoutAStatement) {
    EXPECT_EQ(CountSelectedAlbums(*db_, ""), 0);
    EXPECT_EQ(CountSelectedPlaylists(*db_, ""), 0);
    EXPECT_TRUE(db_->LoadedTables().isEmpty());
}

// A list of any other form never reaches the engine: no table is even read.
TEST_F(SelectionQueries, MalformedSelectionNeverReachesAStatement) {
    // A list is accepted only as a parenthesised series of decimal digits separated by commas. Any
    // empty item, missing parenthesis, space, sign, hex prefix, trailing character or extra clause
    // after the closing parenthesis makes it fail.
    const char* lists[] = {"(", "()", "(1,)", "(,1)", "1,2", "(1 2)", "(1) OR (1=1)", "(1));DROP TABLE Album;--",
                           "(1,2) OR AlbumID > 0", "(0x10)", "(-1)", "( 1)", "(1)\n"};
    for (const char* list : lists) {
        SCOPED_TRACE(list);
        EXPECT_FALSE(IsSelectionList(list));
        // Counts report a bad list by throwing, while the open routines below report it by
        // returning false.
        EXPECT_THROW(CountSelectedAlbums(*db_, list), DAOException);
        EXPECT_THROW(CountSelectedPlaylists(*db_, list), DAOException);
        // rs starts null and must still be null after both failed opens: a rejected list must not
        // hand back any recordset.
        DAORecordset* const untouched = nullptr;
        std::unique_ptr<DAORecordset> rs;
        EXPECT_FALSE(OpenSelectedAlbums(*db_, rs, list));
        EXPECT_FALSE(OpenSelectedPlaylists(*db_, rs, list));
        EXPECT_EQ(rs.get(), untouched);
    }
    // The heap-made pointer gives an lvalue to pass for the recordset argument. An empty list
    // makes the open routines return false, whereas the counts return 0 for it.
    EXPECT_FALSE(OpenSelectedAlbums(*db_, *std::make_unique<std::unique_ptr<DAORecordset>>(), ""));
    // After every malformed list and the empty one, the database has still not loaded any table.
    EXPECT_TRUE(db_->LoadedTables().isEmpty());
    // The check is on form only: leading zeros and an 11-digit number are accepted.
    for (const char* list : {"(1)", "(1,2,3)", "(007,12345678901)"}) EXPECT_TRUE(IsSelectionList(list)) << list;
}

// Counts raise what the engine raises; ID routines answer false and leave
// the caller's recordset where it was.
TEST(SelectionQueriesFailures, MissingTablesRaiseInCountsAndFailIDRoutines) {
    QTemporaryDir dir;
    // This catalogue holds one album, and its Album table has no Marked column, as the
    // expectations below show.
    const std::string path = writeAlbumsOnlyCatalogue(dir.path());
    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path));
    EXPECT_EQ(CountAllAlbums(*db), 1);
    EXPECT_THROW(CountMarkedAlbums(*db), DAOException);  // no Marked column
    EXPECT_THROW(CountAllPlaylists(*db), DAOException);
    EXPECT_THROW(CountMarkedPlaylists(*db), DAOException);
    EXPECT_THROW(CountSelectedPlaylists(*db, "(1)"), DAOException);

    // A successful open gives kept a recordset. Each later failing open must return false without
    // replacing or clearing it.
    std::unique_ptr<DAORecordset> kept;
    ASSERT_TRUE(OpenAllAlbums(*db, kept));
    DAORecordset* const before = kept.get();
    EXPECT_FALSE(OpenMarkedAlbums(*db, kept));
    EXPECT_FALSE(OpenAllPlaylists(*db, kept));
    EXPECT_FALSE(OpenMarkedPlaylists(*db, kept));
    EXPECT_FALSE(OpenSelectedPlaylists(*db, kept, "(1)"));
    EXPECT_EQ(kept.get(), before);
}

TEST(SelectionQueriesEmpty, EmptyCatalogueCountsZeroAndListsNothing) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/empty.mdb";
    // Zero albums and zero playlists, so the tables exist but hold no rows.
    jet::generateCatalogue(path.toStdString(), {.seed = 3, .albums = 0, .playlists = 0, .audioDir = {}});
    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(path);
    EXPECT_EQ(CountAllAlbums(*db), 0);
    EXPECT_EQ(CountMarkedAlbums(*db), 0);
    EXPECT_EQ(CountSelectedAlbums(*db, "(1,2)"), 0);
    EXPECT_EQ(CountAllPlaylists(*db), 0);
    EXPECT_EQ(CountMarkedPlaylists(*db), 0);
    EXPECT_EQ(CountSelectedPlaylists(*db, "(1,2)"), 0);
    // The braced list deduces one function-pointer type, which needs all four routines to share a
    // signature. Each must succeed and leave a recordset that is at EOF at once.
    for (auto open : {OpenAllAlbums, OpenMarkedAlbums, OpenAllPlaylists, OpenMarkedPlaylists}) {
        std::unique_ptr<DAORecordset> rs;
        ASSERT_TRUE(open(*db, rs));
        EXPECT_TRUE(rs->GetEOF());
    }
}

// On a generated catalogue the answers agree with mdb-export's rows.
TEST(SelectionQueriesGenerated, AgreeWithMdbExport) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/generated.mdb").toStdString();
    // A fixed seed gives the same 60 albums and 23 playlists on every run, and mdb-export reads
    // the same file.
    jet::generateCatalogue(path, {.seed = 41, .albums = 60, .playlists = 23, .audioDir = {}});
    const Exported albums = mdbExport(path, "Album");
    const Exported playlists = mdbExport(path, "Playlist");
    // A linear search of the header for the column's position. It throws if the export lacks the
    // column, so a renamed column fails the test instead of reading a wrong field.
    auto col = [](const Exported& e, const std::string& name) {
        for (size_t i = 0; i < e.header.size(); ++i)
            if (e.header[i] == name) return i;
        throw std::runtime_error("no column " + name);
    };
    std::vector<int> allAlbums, markedAlbums, allPlaylists;
    int playlistsBelow2 = 0, markedBelow2 = 0;
    for (const auto& row : albums.rows) {
        allAlbums.push_back(std::stoi(row[col(albums, "AlbumID")]));
        // mdb-export writes a true Marked value as "1".
        if (row[col(albums, "Marked")] == "1") markedAlbums.push_back(allAlbums.back());
    }
    for (const auto& row : playlists.rows) {
        allPlaylists.push_back(std::stoi(row[col(playlists, "PlaylistID")]));
        const bool below2 = std::stoi(row[col(playlists, "PlaylistType")]) < 2;
        // bool converts to 0 or 1, so these lines count rows without an if.
        playlistsBelow2 += below2;
        markedBelow2 += below2 && row[col(playlists, "Marked")] == "1";
    }
    // The routines list IDs in ascending order, while the export order is not relied on, so the
    // expected lists are sorted first.
    std::sort(allAlbums.begin(), allAlbums.end());
    std::sort(markedAlbums.begin(), markedAlbums.end());
    std::sort(allPlaylists.begin(), allPlaylists.end());
    // Guards that make the comparisons meaningful: an empty marked list would match an empty
    // answer.
    ASSERT_EQ(allAlbums.size(), 60u);
    ASSERT_FALSE(markedAlbums.empty());

    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path));
    EXPECT_EQ(CountAllAlbums(*db), 60);
    EXPECT_EQ(CountMarkedAlbums(*db), int(markedAlbums.size()));
    EXPECT_EQ(CountAllPlaylists(*db), playlistsBelow2);
    EXPECT_EQ(CountMarkedPlaylists(*db), markedBelow2);
    // Expects 3: the test takes 2, 59 and 60 to exist and 61 and 1000 not to.
    EXPECT_EQ(CountSelectedAlbums(*db, "(2,59,60,61,1000)"), 3);
    std::unique_ptr<DAORecordset> rs;
    // rs is reused: each successful open gives it a recordset at the first row, which column()
    // then reads to EOF.
    ASSERT_TRUE(OpenAllAlbums(*db, rs));
    EXPECT_EQ(column(rs, "AlbumID"), allAlbums);
    ASSERT_TRUE(OpenMarkedAlbums(*db, rs));
    EXPECT_EQ(column(rs, "AlbumID"), markedAlbums);
    // The all-playlists list is compared with every playlist ID, while CountAllPlaylists above was
    // compared with the below-type-2 count.
    ASSERT_TRUE(OpenAllPlaylists(*db, rs));
    EXPECT_EQ(column(rs, "PlaylistID"), allPlaylists);
}

}  // namespace
