// Runs over a few albums read only those albums' rows; their result rows and
// files must be those of the same runs on the tables read whole.
#include "playlist/ProcessingRun.h"
#include "tests/playlist/RecordingReporter.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace zemtest;

namespace {

struct RunCase {
    const char* what;
    bool albumFolders;
    bool relative;
    // Extended M3U names each track's artists and the album's: the people
    // the chosen rows name must all be read.
    TPlaylistFormat format = TPlaylistFormat::M3u;
};

// Every file the runs write below the folder, with its bytes: playlists,
// audio copies and picture copies.
std::map<QString, QByteArray> filesBelow(const QString& folder) {
    std::map<QString, QByteArray> files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (path.endsWith(".mdb") || (path.startsWith(folder + "/audio/") && !path.endsWith(".m3u"))) continue;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        files[path] = f.readAll();
    }
    return files;
}

struct Outcome {
    QVector<ResultRow> rows;
    std::map<QString, QByteArray> files;  // the playlists and the audio copies
};

class SelectionRun : public ::testing::Test {
protected:
    void SetUp() override {
        jet::CatalogueOptions options;
        options.seed = 11;
        options.albums = 40;
        options.audioDir = (dir.path() + "/audio").toStdString();
        jet::generateCatalogue(catalogue().toStdString(), options);
    }
    QString catalogue() const { return dir.path() + "/cat.mdb"; }

    Outcome run(DAODatabase& db, const RunCase& c, TAction action, const QString& selection) {
        const QString out = dir.path() + "/out";
        QDir(out).removeRecursively();
        QDir(dir.path() + "/temp").removeRecursively();
        QDir().mkpath(out);
        QDir().mkpath(dir.path() + "/temp");
        RecordingReporter reporter;
        TProcessingRun run(db, nullptr, TCatalogueFolders{dir.path() + "/audio", dir.path() + "/audio", dir.path() + "/temp/"},
                           reporter);
        TRunRequest request;
        request.BareNames = c.relative;
        request.Action = action;
        request.SelectionList = selection;
        request.SelectedFolder = c.albumFolders ? QString() : out;
        request.M3uFilename = "chosen";
        request.Playlist.Format = c.format;
        EXPECT_TRUE(run.Run(request));
        Outcome o{reporter.rows, filesBelow(dir.path())};
        // The playlists written into the album folders go, so the next run writes them anew.
        for (const auto& [path, bytes] : o.files)
            if (path.endsWith(".m3u") && !path.startsWith(out)) QFile::remove(path);
        return o;
    }

    QTemporaryDir dir;
};

TEST_F(SelectionRun, ReadsTheChosenAlbumsOnlyAndWritesWhatTheWholeTablesGive) {
    const QString selection = "(3,5,17,29,40)";
    for (const RunCase& c : {RunCase{"album folders, absolute", true, false}, RunCase{"one folder, absolute", false, false},
                             RunCase{"one folder, relative with copies", false, true},
                             RunCase{"album folders, extended M3U", true, false, TPlaylistFormat::ExtM3u},
                             RunCase{"one folder, extended M3U", false, false, TPlaylistFormat::ExtM3u}}) {
        SCOPED_TRACE(c.what);
        DAOLocalEngine engine;
        auto fresh = engine.OpenDatabase(catalogue());
        const Outcome chosen = run(*fresh, c, TAction::SelectedAlbums, selection);
        EXPECT_FALSE(fresh->LoadedTables().contains("Track")) << "the run read its rows apart";
        EXPECT_FALSE(fresh->InRowScope());

        auto whole = engine.OpenDatabase(catalogue());
        run(*whole, c, TAction::AllAlbums, QString());
        ASSERT_TRUE(whole->LoadedTables().contains("Track"));
        const Outcome reference = run(*whole, c, TAction::SelectedAlbums, selection);

        EXPECT_EQ(chosen.rows, reference.rows);
        EXPECT_GE(chosen.rows.size(), 3);
        EXPECT_FALSE(chosen.files.empty());
        EXPECT_EQ(chosen.files.size(), reference.files.size());
        for (const auto& [path, bytes] : reference.files) {
            const auto found = chosen.files.find(path);
            ASSERT_NE(found, chosen.files.end()) << path.toStdString();
            EXPECT_EQ(found->second, bytes) << path.toStdString();
        }
    }
}

}  // namespace
