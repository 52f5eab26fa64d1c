// Catalogues with a damaged table: every row the reader cannot decode is an
// error that names the table, deleted rows are passed over as before, and a
// table that failed is not read again.
#include "dao/DAO.h"
#include "tests/dao/JetTestSupport.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <sys/resource.h>

using namespace jettest;
using namespace jettest::jetpages;

namespace {

// The rows of the table as the engine counts them, or the failure.
std::string countOrFailure(const QString& path, const QString& table) {
    // Any DAOException becomes the returned text, so one string can hold either a count or a
    // failure. The tests tell them apart by whether it starts with a digit.
    try {
        DAOLocalEngine engine;
        auto db = engine.OpenDatabase(path);
        auto rs = db->OpenRecordset("SELECT COUNT(*) AS N FROM [" + table + "]");
        return std::to_string(rs->GetCollect("N").toInt());
    } catch (const DAOException& e) {
        return e.message().toStdString();
    }
}

// Suite fixture with one generated catalogue, written once into a temporary folder. Each test
// reads its bytes, damages a copy in memory and writes that copy under another name, so the good
// file is never changed.
class DamagedTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir();
        good_ = (dir_->path() + "/good.mdb").toStdString();
        jet::CatalogueOptions o;
        // A fixed seed and a fixed album count for the generated catalogue.
        o.seed = 5;
        o.albums = 4;
        jet::generateCatalogue(good_, o);
    }
    // Deleting the QTemporaryDir removes the folder together with every file the tests wrote into
    // it.
    static void TearDownTestSuite() { delete dir_; }
    // Cases that reuse a name overwrite the file the previous case wrote.
    static std::string file(const std::string& name) { return (dir_->path() + "/").toStdString() + name; }
    static QTemporaryDir* dir_;
    static std::string good_;
};
QTemporaryDir* DamagedTables::dir_ = nullptr;
std::string DamagedTables::good_;

TEST_F(DamagedTables, AnUndecodableRowOrPageIsAnErrorAndDeletedRowsArePassedOver) {
    const std::string good = readAll(good_);
    // The definition page is found by a column name it holds; the counts and messages below call
    // this table Track.
    const uint32_t definition = definitionPage(good, "Lyrics_PlainText");
    const std::vector<uint32_t> pages = dataPages(good, definition);
    ASSERT_FALSE(pages.empty());
    // Every damage below goes to this first data page, and for rows to its second row, which the
    // messages number as row 2.
    const uint32_t first = pages.front();
    // The count is taken from the good file, so that the deleted-row cases can expect exactly one
    // row fewer.
    const int tracks = std::stoi(countOrFailure(QString::fromStdString(good_), "Track"));
    ASSERT_GT(tracks, 2);
    // ORs the mark into the second row's 16-bit offset entry and keeps the offset bits already
    // there, so the row stays where it is and only the marked bits change.
    const auto markRow = [&](std::string& b, uint16_t mark) {
        const size_t at = rowOffsetAt(first, 1);
        put16(b, at, uint16_t((uint8_t(b[at]) | uint8_t(b[at + 1]) << 8) | mark));
    };
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        std::string expected;  // the row count, or words of the failure
    } cases[] = {
        {"a row whose column count is wrong", [&](std::string& b) { put16(b, rowAt(b, first, 1), 0xffff); },
         "row 2 of page " + std::to_string(first) + " cannot be read"},
        {"a row whose offset lies beyond its page", [&](std::string& b) { put16(b, rowOffsetAt(first, 1), 0x1fff); },
         "row 2 of page " + std::to_string(first) + " cannot be read"},
        {"a data page whose type byte is wrong", [&](std::string& b) { b[first * PageSize] = 0x03; },
         "data page " + std::to_string(first) + " is marked as another kind of page"},
        {"a definition without columns",
         [&](std::string& b) {
             put16(b, definition * PageSize + 43, 0);  // variable-length columns
             put16(b, definition * PageSize + 45, 0);  // columns
         },
         "table Track has no columns"},
        {"a row libmdb takes for deleted", [&](std::string& b) { markRow(b, 0x4000); }, std::to_string(tracks - 1)},
        {"a deleted row that no longer decodes",
         [&](std::string& b) {
             // The row is first made undecodable and then marked, which shows that the mark alone
             // decides it is passed over rather than reported.
             put16(b, rowAt(b, first, 1), 0xffff);
             markRow(b, 0x8000);
         },
         std::to_string(tracks - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy of the good bytes, so damage never adds up across
        // cases.
        std::string bytes = good;
        c.damage(bytes);
        const std::string path = file("damaged.mdb");
        writeAll(path, bytes);
        const std::string got = countOrFailure(QString::fromStdString(path), "Track");
        // An expected text that starts with a digit is a row count and must match exactly; any
        // other expected text is a piece of the failure message.
        if (std::isdigit(static_cast<unsigned char>(c.expected[0]))) {
            EXPECT_EQ(got, c.expected);
            continue;
        }
        // A failure must name the table and the file, carry the case's own detail and contain the
        // word "damaged"; the three checks do not fix their order.
        EXPECT_NE(got.find("Cannot read table Track of '" + path + "'"), std::string::npos) << got;
        EXPECT_NE(got.find(c.expected), std::string::npos) << got;
        EXPECT_NE(got.find("damaged"), std::string::npos) << got;
    }
}

// A page that Track's usage map names but that holds none of Track's rows:
// passing over it would lose its rows without a word. Only a page that
// another table holds and names in its own map is passed over.
TEST_F(DamagedTables, APageTheMapNamesThatIsNotOneOfTheTablesIsDamage) {
    const std::string good = readAll(good_);
    // The same column as in the test above, so this is Track's definition page.
    const uint32_t track = definitionPage(good, "Lyrics_PlainText");
    const std::vector<uint32_t> pages = dataPages(good, track);
    ASSERT_GE(pages.size(), 2u);
    // The first data page of the table whose definition names NumberOfTracks, which the messages
    // call Album.
    const uint32_t album = dataPages(good, definitionPage(good, "NumberOfTracks")).front();
    // The page to spoil is Track's second data page, which is a page Track's usage map names.
    const uint32_t hit = pages[1];
    const std::string tracks = countOrFailure(QString::fromStdString(good_), "Track");
    // Replaces the whole page with the given bytes, which must be exactly PageSize long to keep
    // the file's length.
    const auto overwrite = [&](std::string& b, const std::string& with) { b.replace(hit * PageSize, PageSize, with); };
    // Copies are taken from the good file, not from the copy being damaged.
    const auto pageOf = [&](uint32_t page) { return good.substr(page * PageSize, PageSize); };
    const std::string named = "its page map names page " + std::to_string(hit);
    // In the last case the page is left alone, and Album's first data page is also set in Track's
    // map. Since Album holds that page and names it in its own map, it is passed over and Track's
    // count stays at the good file's.
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        std::string expected;  // the row count, or words of the failure
    } cases[] = {
        {"a zeroed page", [&](std::string& b) { overwrite(b, std::string(PageSize, '\0')); },
         named + ", which is not a data page"},
        {"garbage",
         [&](std::string& b) {
             // A fixed seed gives the same noise on every run; only the common prefix is expected
             // here.
             std::mt19937 random(17);
             std::string noise(PageSize, '\0');
             for (char& c : noise) c = char(random());
             overwrite(b, noise);
         },
         named},
        {"a data page of another table copied over", [&](std::string& b) { overwrite(b, pageOf(album)); },
         named + ", which belongs to table Album but is not in that table's page map"},
        {"another page of the same table copied over", [&](std::string& b) { overwrite(b, pageOf(pages[0])); },
         "page " + std::to_string(hit) + " repeats page " + std::to_string(pages[0])},
        {"a page another table holds and names, named too", [&](std::string& b) { nameInUsageMap(b, track, album); },
         tracks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.damage(bytes);
        const std::string path = file("foreign.mdb");
        writeAll(path, bytes);
        const std::string got = countOrFailure(QString::fromStdString(path), "Track");
        if (std::isdigit(static_cast<unsigned char>(c.expected[0]))) {
            EXPECT_EQ(got, c.expected);
            continue;
        }
        // Here the detail must come right after the table, the file and a colon, and the text ";
        // the file is damaged" must appear as well.
        EXPECT_NE(got.find("Cannot read table Track of '" + path + "': " + c.expected), std::string::npos) << got;
        EXPECT_NE(got.find("; the file is damaged"), std::string::npos) << got;
    }
}

// The reader is started through a script that counts its starts.
TEST_F(DamagedTables, AnUnreadableTableIsReadOnceAndItsReasonKept) {
    std::string bytes = readAll(good_);
    // TrackCustom04ID finds the definition of the TrackCustom04 table, and its first data page
    // gets a wrong type byte.
    const uint32_t definition = definitionPage(bytes, "TrackCustom04ID");
    const std::vector<uint32_t> pages = dataPages(bytes, definition);
    ASSERT_FALSE(pages.empty());
    // The same type-byte damage as in the first test, which makes the whole table fail.
    bytes[pages.front() * PageSize] = 0x03;
    const std::string path = file("lookup.mdb");
    writeAll(path, bytes);
    // The wrapper appends one line to this counter file each time the reader starts.
    const QString counter = dir_->path() + "/starts";
    const QString wrapper = countingReader(dir_->path(), counter);
    // The reader's path comes from ZEM_JETREAD. The old value is saved so it can be put back, or
    // the variable removed if it was unset.
    const QByteArray saved = qgetenv("ZEM_JETREAD");
    qputenv("ZEM_JETREAD", QFile::encodeName(wrapper));
    QStringList failures;
    {
        DAOLocalEngine engine;
        auto db = engine.OpenDatabase(QString::fromStdString(path));
        // Both tables are asked for up front for these two statements.
        db->LoadTablesFor({"SELECT TrackCustom04 FROM TrackCustom04 WHERE TrackCustom04ID=?", "SELECT * FROM Genre"});
        // Twenty queries on the damaged table must each throw, and none of them may start the
        // reader again.
        for (int track = 1; track <= 20; ++track) {
            try {
                db->OpenRecordset("SELECT TrackCustom04 FROM TrackCustom04 WHERE TrackCustom04ID=?", dbOpenDynaset,
                                  {DAOValue::fromInteger(track)});
                ADD_FAILURE() << "a damaged table answered";
            } catch (const DAOException& e) {
                failures << e.message();
            }
        }
        // Exactly one failure is recorded; it has the same text the queries threw and is kept as
        // the database's last error.
        EXPECT_EQ(db->TableFailures().size(), 1);
        EXPECT_EQ(db->TableFailures().value(0), failures.value(0));
        EXPECT_EQ(db->LastError(), failures.value(0));
        // A good query afterwards succeeds and clears LastError.
        EXPECT_NO_THROW(db->OpenRecordset("SELECT * FROM Genre")) << "the other tables read on";
        EXPECT_TRUE(db->LastError().isEmpty());
    }
    // Restored only after the block has destroyed the database and the engine.
    if (saved.isNull()) qunsetenv("ZEM_JETREAD");
    else qputenv("ZEM_JETREAD", saved);
    // removeDuplicates returns how many entries it removed, so 19 out of 20 means every query
    // threw the same message.
    EXPECT_EQ(failures.removeDuplicates(), 19);
    EXPECT_TRUE(failures.value(0).contains("TrackCustom04")) << failures.value(0).toStdString();
    // Three starts: one for the list of tables, one for Genre, and one for the damaged table
    // however often it was queried.
    EXPECT_EQ(readerStarts(counter), 3) << "the table list, Genre and the damaged table once";
}

// A row scope reads its tables side by side: one that cannot be read fails
// as it does when read alone, and the others read on.
TEST_F(DamagedTables, ATableReadAlongsideOthersFailsAsItDoesAlone) {
    std::string bytes = readAll(good_);
    const std::vector<uint32_t> pages = dataPages(bytes, definitionPage(bytes, "Lyrics_PlainText"));
    ASSERT_FALSE(pages.empty());
    bytes[pages.front() * PageSize] = 0x03;
    const std::string path = file("alongside.mdb");
    writeAll(path, bytes);
    // The message the damaged Track gives when read alone, which it must also give inside the row
    // scope.
    const QString alone = QString::fromStdString(countOrFailure(QString::fromStdString(path), "Track"));
    ASSERT_TRUE(alone.startsWith("Cannot read table Track of")) << alone.toStdString();

    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path));
    // Every table with an AlbumID column is read in the scope; there must be at least three, Track
    // among them.
    const QStringList tables = db->TablesKeyedBy("AlbumID");
    ASSERT_GT(tables.size(), 2);
    ASSERT_TRUE(tables.contains("Track"));
    const QString chosen = "AlbumID IN (1,3)";
    std::map<QString, int> expected;
    QStringList statements;
    for (const QString& table : tables) {
        statements << "SELECT * FROM [" + table + "]";
        // The expected counts of the other tables are taken with an ordinary WHERE before the
        // scope begins.
        if (table != "Track")
            expected[table] = db->OpenRecordset("SELECT COUNT(*) AS N FROM [" + table + "] WHERE " + chosen)->GetCollect("N").toInt();
    }
    // The scope is begun and its AlbumID 1 and 3 filter is set before the tables are loaded.
    db->BeginRowScope();
    db->SetRowFilters({DAORowFilter{"AlbumID", {1, 3}}});
    db->LoadTablesFor(statements);
    // Exactly one failure, word for word the one Track gives when read alone.
    EXPECT_EQ(db->TableFailures(), QStringList{alone});
    try {
        db->OpenRecordset("SELECT * FROM Track");
        ADD_FAILURE() << "a damaged table answered";
    } catch (const DAOException& e) {
        EXPECT_EQ(e.message(), alone);
    }
    // Unfiltered counts inside the scope must equal the filtered counts taken outside it, so the
    // filter reached the tables that did load.
    for (const auto& [table, count] : expected) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(db->OpenRecordset("SELECT COUNT(*) AS N FROM [" + table + "]")->GetCollect("N").toInt(), count);
    }
    // Album must have rows for album 1 or 3, so the comparison above is not all zeros.
    EXPECT_GT(expected["Album"], 0);
    db->EndRowScope();
}

// Access-made files cut short or changed by a byte: libmdb may then allocate
// without end. The reader's limits end it at a small multiple of the file.
TEST_F(DamagedTables, DamagedAccessFilesCostLittleMemoryAndEndWithAClearMessage) {
    const std::string fixtures = realFixturesDir();
    // Needs real files made by Access and skips when the fixture folder is absent.
    if (fixtures.empty()) GTEST_SKIP() << "no Access-made files beside the project";
    const std::string cut = readAll(fixtures + "/testV2010.accdb");
    ASSERT_GT(cut.size(), 3 * PageSize);
    const std::string path = file("damaged.accdb");
    // The copy loses its last three pages.
    writeAll(path, cut.substr(0, cut.size() - 3 * PageSize));
    try {
        DAOLocalEngine engine;
        auto db = engine.OpenDatabase(QString::fromStdString(path));
        // Each table is read in turn, and one of them must throw before the loop ends.
        for (const QString& table : db->TableNames()) db->OpenRecordset("SELECT * FROM [" + table + "]");
        ADD_FAILURE() << "a file cut short read whole";
    } catch (const DAOException& e) {
        EXPECT_TRUE(e.message().contains("damaged") || e.message().contains("truncated")) << e.message().toStdString();
    }
#ifndef __SANITIZE_ADDRESS__  // the reader runs without a memory limit there
    rusage usage{};
    // RUSAGE_CHILDREN covers the waited-for child processes, here the readers. ru_maxrss is the
    // largest single child's peak, which Linux gives in KiB, so it is multiplied by 1024 and
    // compared with 300 MiB (300 << 20 bytes).
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(long(usage.ru_maxrss) * 1024, 300L << 20) << "the largest reader's peak, in KiB: " << usage.ru_maxrss;
#endif
}

}  // namespace
