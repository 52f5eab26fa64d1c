// Group playlists named from values that no file name can hold as they are:
// each value still gets a playlist of its own, under a name the target takes.
#include "query/QueryPlaylists.h"
#include "tests/dao/JetTestSupport.h"
#include "tests/query/RowTextReporter.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace jettest;

namespace {

// Builds a catalogue by hand with six genres and one two-track album per genre. It then groups by
// genre twice, once with WindowsSafeNames, and checks that every genre still gets its own
// playlist.
TEST(QueryGroupNames, EveryValueGetsAPlaylistUnderANameTheTargetTakes) {
    QTemporaryDir dir;
    const std::string file = (dir.path() + "/odd.mdb").toStdString();
    // The genres include a slash, three spellings differing only by "/" versus "_" or by case,
    // "..", and characters that Windows file names refuse.
    const QStringList genres = {"Rock/Pop", "Rock_Pop", "rock_pop", "..", "What? *Now*", "Jazz"};
    {
        CatalogueBuilder b(file);
        for (int g = 0; g < genres.size(); ++g) {
            b.add("Genre", {{"GenreID", N(g + 1)}, {"Genre", T(genres[g].toStdString())}});
            b.add("Album", {{"AlbumID", N(g + 1)}, {"Title", T("Album " + std::to_string(g + 1))}, {"PrimaryGenreID", N(g + 1)}});
            for (int t = 1; t <= 2; ++t) {
                // Track ids are g * 10 + t with t in 1..2, giving 1, 2, 11, 12 and so on, so every
                // id is unique.
                const int id = g * 10 + t;
                b.add("Track", {{"TrackID", N(id)}, {"AlbumID", N(g + 1)}, {"DiscNo", N(1)}, {"Index", N(t)},
                                {"Title", T("T" + std::to_string(id))}});
                b.add("AudioFileLink", {{"TrackID", N(id)}, {"Folder", T("/music/")}, {"Filename", T(std::to_string(id) + ".mp3")}});
            }
        }
        b.finish();
    }
    DAOLocalEngine engine;
    const auto db = engine.OpenDatabase(QString::fromStdString(file));
    for (const bool windows : {false, true}) {
        const QString out = dir.path() + (windows ? "/windows" : "/linux");
        QDir().mkpath(out);
        RowTextReporter rows;
        TQueryPlaylistRun run(*db, TCatalogueFolders{}, rows);
        TQueryPlaylistRequest request;
        request.Query = "track.number >= 1";
        request.GroupBy = "album.genre";
        request.Folder = out;
        // With BareNames off, the test expects nothing but playlists in the folder, so the file
        // count must equal the genre count.
        request.BareNames = false;
        request.Playlist.WindowsSafeNames = windows;
        const TQueryPlaylistResult result = run.Run(request);
        ASSERT_TRUE(result.started) << rows.rows.join('\n').toStdString();
        EXPECT_EQ(result.playlists, genres.size());
        QStringList names = QDir(out).entryList(QDir::Files);
        EXPECT_EQ(names.size(), genres.size()) << names.join(" | ").toStdString();
        for (const QString& name : names) {
            EXPECT_FALSE(name.contains('/'));
            if (windows) {
                EXPECT_FALSE(name.contains(QRegularExpression("[\\\\:*?\"<>|]"))) << name.toStdString();
            }
            // Each playlist must hold exactly two lines, one per track of its genre's album.
            EXPECT_EQ(zemtest::readFile(out + "/" + name).count('\n'), 2) << name.toStdString();
        }
        EXPECT_TRUE(names.contains("Jazz.m3u"));
        // Three values that meet in one file name, in whichever order they sort.
        const QStringList rock = names.filter(QRegularExpression("^rock_pop( \\([23]\\))?\\.m3u$",
                                                                 QRegularExpression::CaseInsensitiveOption));
        EXPECT_EQ(rock.size(), 3) << names.join(" | ").toStdString();
    }
}

}  // namespace
