/*
 * Tests the catalogue generator. A fixture generates one 60-album catalogue with seed 5, plus an
 * audio folder, once per suite. Three tests read that single file: through the DAO engine, through
 * the mdbtools helpers of the test support, and against the files on disk, checking layout,
 * agreement between readers and the spread of content. Two more tests make their own files in
 * temporary folders. One compares the bytes of files from equal and differing seeds, and the other
 * drives the command-line tool through its options and exit codes.
 */
#include "dao/DAO.h"
#include "tests/dao/JetTestSupport.h"
#include "tools/jet/CatalogueGenerator.h"
#include "tools/jet/CatalogueSchema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

using namespace jettest;

namespace {

// Binary mode keeps every byte as written, so comparing two generated files with == is an exact
// byte comparison.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Expects a query whose single result is aliased as Count and returns it as an int; every query in
// somePresent follows this form.
int countOf(DAODatabase& db, const QString& sql) { return db.OpenRecordset(sql)->GetCollect("Count").toInt(); }

// Generation runs once in SetUpTestSuite and its result is shared by every TEST_F below, so the
// statics hold the folder, both paths and the generator's summary for the whole suite; the tests
// only read the file.
class GeneratedCatalogue : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Allocated on the heap so the folder and catalogue outlive each single test and are
        // removed only when TearDownTestSuite deletes it.
        dir_ = new QTemporaryDir();
        path_ = (dir_->path() + "/sample.mdb").toStdString();
        // Kept because the content test resolves relative Folder values in AudioFileLink against
        // this folder.
        audio_ = (dir_->path() + "/audio").toStdString();
        jet::CatalogueOptions o;
        o.seed = 5;
        o.albums = 60;
        o.audioDir = audio_;
        // The summary holds the counts the generator reports, which the export test compares with
        // what mdbtools counts in the file.
        summary_ = jet::generateCatalogue(path_, o);
    }
    static void TearDownTestSuite() { delete dir_; }
    static QTemporaryDir* dir_;
    static std::string path_, audio_;
    static jet::CatalogueSummary summary_;
};
// Out-of-class definitions the static members need; dir_ stays null until SetUpTestSuite runs.
QTemporaryDir* GeneratedCatalogue::dir_ = nullptr;
std::string GeneratedCatalogue::path_, GeneratedCatalogue::audio_;
jet::CatalogueSummary GeneratedCatalogue::summary_;

// For each schema table, SELECT * must return exactly the schema's column names in schema order,
// and no table may be empty.
TEST_F(GeneratedCatalogue, HasEveryTableAndColumnOfTheHostsLayout) {
    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path_));
    for (const jet::TableSchema& t : jet::catalogueSchema()) {
        auto rs = db->OpenRecordset(QString::fromStdString("SELECT * FROM [" + t.name + "]"));
        QStringList expected;
        for (const jet::Column& c : t.columns) expected << QString::fromStdString(c.name);
        // The comparison is on the ordered list, so a reordered or extra column fails as well as a
        // missing one.
        EXPECT_EQ(rs->ColumnNames(), expected) << t.name;
        EXPECT_GT(rs->GetRecordCount(), 0) << t.name;
    }
}

// An empty string from compareTableWithExport means engine and export agree on the whole table;
// the three counts then tie the reported summary to the file.
TEST_F(GeneratedCatalogue, ReadsTheSameThroughTheEngineAndMdbExport) {
    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path_));
    for (const jet::TableSchema& t : jet::catalogueSchema())
        EXPECT_EQ(compareTableWithExport(*db, path_, t.name), "");
    EXPECT_EQ(mdbCount(path_, "Album"), summary_.albums);
    EXPECT_EQ(mdbCount(path_, "Track"), summary_.tracks);
    EXPECT_EQ(mdbCount(path_, "Playlist"), summary_.playlists);
}

// Each query counts rows showing one variant of the data; a zero means the generator never
// produced that variant with seed 5 and 60 albums.
TEST_F(GeneratedCatalogue, ContentLooksLikeARealCollection) {
    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path_));
    struct Case {
        const char* what;
        const char* sql;
    } somePresent[] = {
        {"albums of several discs", "SELECT Count(*) AS [Count] FROM Album WHERE DiscCount > 1"},
        {"marked albums", "SELECT Count(*) AS [Count] FROM Album WHERE Marked = True"},
        {"unmarked albums", "SELECT Count(*) AS [Count] FROM Album WHERE Marked = False"},
        {"compilations", "SELECT Count(*) AS [Count] FROM Album WHERE Compilation = True"},
        {"albums without label", "SELECT Count(*) AS [Count] FROM Album WHERE LabelID Is Null"},
        {"several album artists", "SELECT Count(*) AS [Count] FROM ArtistAlbumLink WHERE RoleID > 0"},
        {"track artists with roles", "SELECT Count(*) AS [Count] FROM ArtistTrackLink INNER JOIN ArtistRole ON ArtistTrackLink.RoleID = ArtistRole.ArtistRoleID"},
        {"track artists without roles", "SELECT Count(*) AS [Count] FROM ArtistTrackLink WHERE RoleID Is Null OR RoleID = 0"},
        {"composers", "SELECT Count(*) AS [Count] FROM AuthorTrackLink WHERE RoleID In (2,8)"},
        {"lyricists", "SELECT Count(*) AS [Count] FROM AuthorTrackLink WHERE RoleID = 5"},
        {"conductors", "SELECT Count(*) AS [Count] FROM ArrangerTrackLink WHERE RoleID = 2"},
        {"original artists", "SELECT Count(*) AS [Count] FROM Track WHERE OriginalByID > 0"},
        {"subtitles", "SELECT Count(*) AS [Count] FROM Subtitle"},
        {"custom field 04", "SELECT Count(*) AS [Count] FROM TrackCustom INNER JOIN TrackCustom04 ON TrackCustom.Custom04ID = TrackCustom04.TrackCustom04ID"},
        {"custom 33 flags", "SELECT Count(*) AS [Count] FROM AlbumCustom WHERE Custom33 = True"},
        {"long lyrics", "SELECT Count(*) AS [Count] FROM Track WHERE Length(Lyrics_PlainText) > 5000"},
        {"stored pictures", "SELECT Count(*) AS [Count] FROM AlbumImage WHERE ImageExternal = False AND ImageCompressed = False"},
        {"compressed pictures", "SELECT Count(*) AS [Count] FROM AlbumImage WHERE ImageCompressed = True"},
        {"external pictures", "SELECT Count(*) AS [Count] FROM AlbumImage WHERE ImageExternal = True"},
        {"large pictures", "SELECT Count(*) AS [Count] FROM AlbumImage WHERE Length(Image) > 200000"},
        {"absolute audio folders", "SELECT Count(*) AS [Count] FROM AudioFileLink WHERE Folder Like '/%'"},
        {"relative audio folders", "SELECT Count(*) AS [Count] FROM AudioFileLink WHERE Folder Not Like '/%'"},
        {"tracks without audio file", "SELECT Count(*) AS [Count] FROM Track LEFT JOIN AudioFileLink ON Track.TrackID = AudioFileLink.TrackID WHERE AudioFileLink.TrackID Is Null"},
        {"videos", "SELECT Count(*) AS [Count] FROM VideoFileLink"},
        {"playlists of type 0", "SELECT Count(*) AS [Count] FROM Playlist WHERE PlaylistType = 0"},
        {"playlists of type 2 and above", "SELECT Count(*) AS [Count] FROM Playlist WHERE PlaylistType >= 2"},
        {"marked playlists", "SELECT Count(*) AS [Count] FROM Playlist WHERE Marked = True"},
        {"playlist entries", "SELECT Count(*) AS [Count] FROM PlaylistTrack"},
    };
    for (const Case& c : somePresent) EXPECT_GT(countOf(*db, c.sql), 0) << c.what;

    // The check joins Folder and Filename with no separator, so Folder values are expected to end
    // with one; only mp3 rows with a folder are checked on disk.
    auto links = db->OpenRecordset("SELECT Folder, Filename FROM AudioFileLink WHERE Folder Is Not Null AND Filename Like '%.mp3'");
    int checked = 0;
    for (; !links->GetEOF(); links->MoveNext(), ++checked) {
        QString folder = links->GetCollect("Folder").toText();
        // Relative folders are taken as relative to the audio folder given in the options; folders
        // starting with a slash are used as they are.
        if (!folder.startsWith('/')) folder = QString::fromStdString(audio_) + "/" + folder;
        EXPECT_TRUE(QFile::exists(folder + links->GetCollect("Filename").toText())) << folder.toStdString();
    }
    // Keeps the loop from passing vacuously: more than 100 links must actually have been checked.
    EXPECT_GT(checked, 100);
}

// Two files from seed 9 must be byte-identical and one from seed 10 must differ, so output is
// reproducible from the seed alone with equal options.
TEST(CatalogueGenerator, SameSeedSameFileOtherSeedOtherFile) {
    QTemporaryDir dir;
    auto make = [&](uint64_t seed, const char* name) {
        jet::CatalogueOptions o;
        o.seed = seed;
        o.albums = 15;
        const std::string path = (dir.path() + "/" + name).toStdString();
        jet::generateCatalogue(path, o);
        return readAll(path);
    };
    const std::string a = make(9, "a.mdb"), b = make(9, "b.mdb"), c = make(10, "c.mdb");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// The expected exit codes are 0 for help and success, 2 for bad arguments, and 1 when the output
// file cannot be written.
TEST(CatalogueGenerator, CommandLine) {
    QTemporaryDir dir;
    const std::string tool = buildProgram("tools/jet/zem-gencatalogue");
    const std::string out = (dir.path() + "/demo.mdb").toStdString();
    EXPECT_EQ(run({tool, "--help"}).exitCode, 0);
    // No --out is given here, so this counts as an argument error.
    EXPECT_EQ(run({tool, "--albums", "3"}).exitCode, 2);
    EXPECT_EQ(run({tool, "--out", out, "--albums", "-4"}).exitCode, 2);
    const CommandResult r = run({tool, "--seed", "4", "--albums", "20", "--playlists", "5", "--out", out});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("20 albums"), std::string::npos) << r.out;
    EXPECT_EQ(mdbCount(out, "Album"), 20);
    EXPECT_EQ(mdbCount(out, "Playlist"), 5);
    EXPECT_EQ(run({tool, "--out", "/nonexistent-folder/x.mdb"}).exitCode, 1);

    // longer albums
    EXPECT_EQ(run({tool, "--out", out, "--tracks", "0"}).exitCode, 2);
    // With 4 albums and --tracks 100 the total must fall between 300 and 500, that is 75% to 125%
    // of four times the requested figure.
    ASSERT_EQ(run({tool, "--albums", "4", "--tracks", "100", "--out", out}).exitCode, 0);
    EXPECT_GE(mdbCount(out, "Track"), 4 * 75);
    EXPECT_LE(mdbCount(out, "Track"), 4 * 125);

    // An audio folder given relative to the working folder still gives
    // absolute folders in the catalogue, which name the files from anywhere.
    const std::string audio = QDir::current().relativeFilePath(dir.path() + "/audio").toStdString();
    // row[1] is taken as the Folder column; a row counts when it starts with the relative path as
    // given or with a slash, and each such row must begin with the temporary folder's absolute
    // audio path, so a relative folder left unresolved fails.
    ASSERT_EQ(run({tool, "--albums", "12", "--audio-dir", audio, "--out", out}).exitCode, 0);
    size_t absolute = 0;
    for (const auto& row : mdbExport(out, "AudioFileLink").rows) {
        if (row[1].rfind(audio, 0) == 0 || row[1].rfind("/", 0) == 0) {
            EXPECT_EQ(row[1].rfind(dir.path().toStdString() + "/audio/", 0), 0u) << row[1];
            ++absolute;
        }
    }
    // At least one absolute folder must appear, otherwise the check in the loop never ran.
    EXPECT_GT(absolute, 0u) << "half the albums have absolute folders";
}

}  // namespace
