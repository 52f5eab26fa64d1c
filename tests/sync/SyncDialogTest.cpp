// The "Sync to device…" dialog over the plain sync classes: its Preview
// shows the plan and writes nothing, its Sync writes the device, on a real
// generated catalogue. A picture of it goes to the build folder.
#include "dao/DAO.h"
#include "dialogs/SyncDialog.h"
#include "tests/support/TestEnv.h"
#include "tests/sync/SyncTestSupport.h"

#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace zemtest;

TEST(SyncDialog, PreviewWritesNothingAndSyncWritesTheDevice) {
    ScopedHome home;
    const synctest::Catalogue c = synctest::MakeCatalogue(home, 3);
    DAOLocalEngine engine;
    std::unique_ptr<DAODatabase> db = engine.OpenDatabase(c.file);
    QDir().mkpath(home.path() + "/temp");
    const TCatalogueFolders folders{c.music + "/", c.music + "/", home.path() + "/temp/"};
    const QString target = home.path() + "/device";
    QDir().mkpath(target);

    TSyncDialog dialog(BuiltInProfiles(), "All Albums (3)", [&](const TSyncRequest& asked, TRunReporter& reporter) {
        TSyncRequest request = asked;
        request.Selection.Action = TAction::AllAlbums;
        request.Selection.Catalogue = c.file;
        return RunDeviceSync(*db, folders, request, reporter);
    });
    dialog.SetTarget(target);
    EXPECT_EQ(dialog.Request(false).Options.Format, TPlaylistFormat::M3u8) << "the phone profile's";
    dialog.Preview();
    int copies = 0;
    for (int row = 0; row < dialog.RowCount(); ++row)
        copies += dialog.RowText(row).startsWith("sync\tCopy\t" + target + "/") ? 1 : 0;
    EXPECT_GT(copies, 3) << "a row for each file the sync would copy";
    EXPECT_TRUE(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    dialog.show();
    const QString picture = buildDir() + "/sync-dialog.png";
    EXPECT_TRUE(dialog.grab().save(picture)) << picture;

    dialog.Sync();
    EXPECT_TRUE(QFileInfo::exists(target + "/.zemlisto-sync.json"));
    EXPECT_TRUE(dialog.RowText(dialog.RowCount() - 1).contains("files copied, 0 removed, 3 playlists written"))
        << dialog.RowText(dialog.RowCount() - 1);
}
