// The run classes without a window, on generated catalogues.
#include "playlist/ProcessingRun.h"
#include "tests/playlist/RecordingReporter.h"
#include "tests/support/TestEnv.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zemtest;

namespace {

std::unique_ptr<DAODatabase> openCatalogue(const QString& path) {
    DAOLocalEngine engine;
    return engine.OpenDatabase(path);
}

}  // namespace

TEST(ProcessingRun, AlbumsInFoldersThatNameNoFileGetOneErrorRowEachAndTheRunGoesOn) {
    QTemporaryDir dir;
    jet::CatalogueOptions options;  // no audio folder: the catalogue's folders are in Windows form
    options.seed = 3;
    options.albums = 4;
    const QString file = dir.path() + "/cat.mdb";
    jet::generateCatalogue(file.toStdString(), options);
    auto db = openCatalogue(file);
    RecordingReporter reporter;
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QTemporaryDir pictures;
    TProcessingRun run(*db, nullptr, TCatalogueFolders{"D:\\Music", "", pictures.path() + "/"}, reporter);
    TRunRequest request;
    request.Action = TAction::AllAlbums;
    request.TotalToProcess = 4;
    EXPECT_TRUE(run.Run(request));
    QDir::setCurrent(cwd);

    ASSERT_EQ(reporter.rows.size(), 6);
    EXPECT_EQ(reporter.rows.first(), (ResultRow{2, "", "Processing started", ""}));
    EXPECT_EQ(reporter.rows.last(), (ResultRow{2, "", "Processing finished", ""}));
    for (const ResultRow& row : reporter.rows.mid(1, 4)) {
        EXPECT_EQ(row.kind, 1);
        EXPECT_EQ(row.action, "Error");
        EXPECT_TRUE(row.result.startsWith("Failed to write D:\\Music\\")) << row.result.toStdString();
        EXPECT_TRUE(row.result.contains(".m3u: ")) << row.result.toStdString();
    }
    EXPECT_EQ(reporter.albumsRead, 4);
    EXPECT_EQ(reporter.filesWritten, 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"cat.mdb"})) << "nothing in the working folder";
    EXPECT_EQ(reporter.log, QStringList({"frmMain.ProcessAlbums - Enter", "frmMain.ProcessAlbums - Exit"}));
    EXPECT_EQ(reporter.statuses, QStringList({"Processing", "Finished"}));
    EXPECT_EQ(reporter.progressValue, 100);
}

TEST(ProcessingRun, APlaylistFileThatCannotBeWrittenEndsTheRunWithAMessage) {
    QTemporaryDir dir;
    jet::CatalogueOptions options;
    options.seed = 4;
    options.albums = 2;
    jet::generateCatalogue((dir.path() + "/cat.mdb").toStdString(), options);
    auto db = openCatalogue(dir.path() + "/cat.mdb");
    RecordingReporter reporter;
    TProcessingRun run(*db, nullptr, TCatalogueFolders{"/music", "", dir.path() + "/"}, reporter);
    TRunRequest request;
    request.Action = TAction::AllAlbums;
    request.SelectedFolder = dir.path() + "/gone";  // removed after it was chosen
    request.M3uFilename = "list";
    EXPECT_FALSE(run.Run(request));
    ASSERT_EQ(reporter.errors.size(), 1);
    EXPECT_TRUE(reporter.errors[0].startsWith("Error: " + dir.path() + "/gone/list.m3u: ")) << reporter.errors[0].toStdString();
    EXPECT_FALSE(reporter.rows.contains(ResultRow{2, "", "Processing finished", ""}));
}

TEST(ProcessingRun, AFailedQueryAddsNoRows) {
    QTemporaryDir dir;
    jet::CatalogueOptions options;
    options.albums = 1;
    jet::generateCatalogue((dir.path() + "/cat.mdb").toStdString(), options);
    auto db = openCatalogue(dir.path() + "/cat.mdb");
    RecordingReporter reporter;
    TProcessingRun run(*db, nullptr, TCatalogueFolders{}, reporter);
    TRunRequest request;
    request.Action = TAction::SelectedAlbums;
    request.SelectionList = "";  // nothing selected: the statement cannot run
    EXPECT_FALSE(run.Run(request));
    EXPECT_TRUE(reporter.rows.isEmpty());
    EXPECT_TRUE(reporter.errors.isEmpty());
}
