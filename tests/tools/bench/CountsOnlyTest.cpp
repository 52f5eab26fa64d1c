// zemlisto-run --counts-only: the six counts of the action panel, checked
// against mdbtools' own reading of a generated catalogue.

#include "tests/dao/JetTestSupport.h"
#include "tests/support/TestEnv.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using zemtest::CliResult;
using zemtest::runCommandLine;

namespace {

// Index of a header name in an mdbtools export; a name absent from the header gives header.size(),
// one past the last column.
size_t column(const jettest::Exported& table, const std::string& name) {
    const auto at = std::find(table.header.begin(), table.header.end(), name);
    return size_t(at - table.header.begin());
}

struct ExpectedCounts {
    int albums = 0, markedAlbums = 0, playlists = 0, markedPlaylists = 0;
};

// Counted the program's way: playlists of a type below 2 only.
ExpectedCounts countFromExport(const std::string& file) {
    ExpectedCounts c;
    const jettest::Exported albums = jettest::mdbExport(file, "Album");
    const size_t albumMarked = column(albums, "Marked");
    // Each row counts once; a Marked field of exactly "1" adds one to the marked count through the
    // bool's conversion.
    for (const auto& row : albums.rows) {
        ++c.albums;
        c.markedAlbums += row.at(albumMarked) == "1";
    }
    const jettest::Exported playlists = jettest::mdbExport(file, "Playlist");
    const size_t type = column(playlists, "PlaylistType"), marked = column(playlists, "Marked");
    for (const auto& row : playlists.rows) {
        if (std::stoi(row.at(type)) >= 2)
            continue;
        ++c.playlists;
        c.markedPlaylists += row.at(marked) == "1";
    }
    return c;
}

class CountsOnly : public ::testing::Test {
protected:
    // A fixed seed gives each test the same 30 albums and 11 playlists in a fresh temporary
    // folder.
    void SetUp() override {
        catalogue = dir.path() + "/catalogue.mdb";
        jet::CatalogueOptions options;
        options.seed = 5;
        options.albums = 30;
        options.playlists = 11;
        jet::generateCatalogue(catalogue.toStdString(), options);
    }
    zemtest::ScopedHome home;
    QTemporaryDir dir;
    QString catalogue;
};

TEST_F(CountsOnly, PrintsTheSixCountsInTheOrderOfTheActions) {
    const ExpectedCounts e = countFromExport(catalogue.toStdString());
    // These guards make the check meaningful: some albums are marked, and some counted playlists
    // are not, so all-playlists and marked-playlists must differ.
    ASSERT_GT(e.markedAlbums, 0);
    ASSERT_GT(e.playlists, e.markedPlaylists);
    // Four album ids are selected but three are expected, so an id beyond the catalogue's 30
    // albums is not counted; with only albums selected, selected-playlists is 0.
    const CliResult r = runCommandLine({"--database", catalogue, "--selected", "Album,2,3,5,99999", "--counts-only"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The whole of stdout must match: six tab-separated lines in the actions' order, with nothing
    // else.
    const QString expected = QString("all-albums\t%1\nmarked-albums\t%2\nselected-albums\t3\n"
                                     "all-playlists\t%3\nmarked-playlists\t%4\nselected-playlists\t0\n")
                                 .arg(e.albums)
                                 .arg(e.markedAlbums)
                                 .arg(e.playlists)
                                 .arg(e.markedPlaylists);
    EXPECT_EQ(r.out, expected);
}

TEST_F(CountsOnly, SelectedPlaylistsAreCountedByType) {
    // Ids 1 to 5 get types 0, 1, 2, 3 and 0; only types below 2 count, which leaves ids 1, 2 and
    // 5, hence 3.
    const CliResult r = runCommandLine({"--database", catalogue, "--selected", "Playlist,1,2,3,4,5", "--counts-only"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The generator gives the playlists the types 0, 1, 2, 3, 0, ... in turn.
    EXPECT_TRUE(r.out.contains("selected-albums\t0\n"));
    EXPECT_TRUE(r.out.contains("selected-playlists\t3\n")) << r.out.toStdString();
}

TEST_F(CountsOnly, WritesNothing) {
    const CliResult r = runCommandLine({"--database", catalogue, "--counts-only"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // No playlist file appears in the home's documents folder, and nothing appears beside the
    // catalogue in its own folder.
    EXPECT_TRUE(QDir(home.documents()).entryList({"*.m3u"}, QDir::Files).isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"catalogue.mdb"});
}

TEST_F(CountsOnly, TakesNoActionOrOutputOptions) {
    // Each set of extra options is refused on its own, with exit code 2, the message on stderr and
    // nothing on stdout.
    for (const QStringList& extra : {QStringList{"--action", "all-albums"}, QStringList{"--album-folders"},
                                     QStringList{"--folder", dir.path(), "--name", "x"}}) {
        const CliResult r = runCommandLine(QStringList{"--database", catalogue, "--counts-only"} + extra);
        EXPECT_EQ(r.exitCode, 2) << extra.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("--counts-only takes no action or output options")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

}  // namespace
