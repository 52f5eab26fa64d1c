// Whole syncs through zemlisto-run --sync onto a plain folder, from a
// generated catalogue with its audio files: a first sync whose playlists'
// lines all reach their files, a second that copies nothing, a changed source
// copied again, an album taken out and its files removed, the user's own
// files (and a synced file the user changed) left alone, a dry run that
// writes nothing, and a target too small.
#include "sync/SyncManifest.h"
#include "tests/support/TestEnv.h"
#include "tests/sync/SyncTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStorageInfo>

#include <gtest/gtest.h>

using namespace zemtest;
using synctest::PlaylistLines;
using synctest::TreeState;

namespace {

CliResult sync(const synctest::Catalogue& c, const QString& target, const QString& selection,
               const QStringList& more = {}) {
    return runCommandLine(QStringList{"--action", "selected-albums", "--database", c.file, "--selected", selection,
                                      "--sync", target} +
                          more);
}

QStringList playlistsIn(const QString& target) {
    return QDir(target).entryList({"*.m3u8"}, QDir::Files);
}

// The manifest's files, and each playlist line as a file below the target.
void expectEveryLineReachesAFile(const QString& target) {
    const QStringList playlists = playlistsIn(target);
    ASSERT_FALSE(playlists.isEmpty());
    for (const QString& playlist : playlists) {
        const QStringList lines = PlaylistLines(target + "/" + playlist);
        EXPECT_FALSE(lines.isEmpty()) << playlist;
        for (const QString& line : lines)
            EXPECT_TRUE(QFileInfo(target + "/" + line).isFile()) << playlist << ": " << line;
    }
}

TSyncManifest manifestOf(const QString& target) {
    TSyncManifest m;
    QString error;
    EXPECT_TRUE(m.Load(target, error)) << error;
    return m;
}

int countAudio(const QString& target) {
    int n = 0;
    QDirIterator it(target, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        n += it.next().contains('/' + QString(".") ) ? 0 : 1;
    return n - int(playlistsIn(target).size());
}

}  // namespace

TEST(DeviceSync, IncrementalSyncsCopyRemoveAndLeaveTheUsersFiles) {
    ScopedHome home;
    const synctest::Catalogue c = synctest::MakeCatalogue(home, 4);
    const QString target = home.path() + "/device";
    QDir().mkpath(target + "/Mine");
    writeFile(target + "/Mine/notes.txt", "the user's");
    writeFile(target + "/mine.m3u8", "#EXTM3U\nMine/notes.txt\n");

    // First sync: albums 1 to 3.
    CliResult r = sync(c, target, "Album,1,2,3");
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    expectEveryLineReachesAFile(target);
    EXPECT_EQ(playlistsIn(target).size(), 4) << "one a album, and the user's";
    TSyncManifest m = manifestOf(target);
    const int synced = countAudio(target);
    EXPECT_GT(synced, 10);
    for (auto it = m.Files.cbegin(); it != m.Files.cend(); ++it) {
        EXPECT_FALSE(it->Pending) << it.key();
        if (!it->Source.isEmpty()) {
            EXPECT_EQ(readFile(target + "/" + it.key()), readFile(it->Source)) << it.key();
        }
    }
    EXPECT_FALSE(m.Files.contains("mine.m3u8"));
    EXPECT_FALSE(m.Files.contains("Mine/notes.txt"));

    // Second sync, nothing changed: nothing written, not even the record.
    const QMap<QString, QString> before = TreeState(target);
    r = sync(c, target, "Album,1,2,3");
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Copy 0, replace 0")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("0 files copied, 0 removed, 0 playlists written")) << r.out.toStdString();
    EXPECT_EQ(TreeState(target), before);

    // A changed source is copied again; a synced file the user changed is left and said.
    auto it = m.Files.cbegin();
    while (it->Source.isEmpty()) ++it;
    const QString changedSource = it->Source;
    const QString changedOnDevice = std::next(it)->Source.isEmpty() ? QString() : std::next(it).key();
    ASSERT_FALSE(changedOnDevice.isEmpty());
    writeFile(changedSource, readFile(changedSource) + "more");
    writeFile(target + "/" + changedOnDevice, "edited on the phone");
    r = sync(c, target, "Album,1,2,3");
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Copy 0, replace 1")) << r.out.toStdString();
    EXPECT_EQ(readFile(target + "/" + it.key()), readFile(changedSource));
    EXPECT_TRUE(r.out.contains("Left as it is: changed on the device since the last sync\t" + target + "/" + changedOnDevice))
        << r.out.toStdString();
    EXPECT_EQ(readFile(target + "/" + changedOnDevice), "edited on the phone");
    EXPECT_FALSE(manifestOf(target).Files.contains(changedOnDevice)) << "the user's now";

    // Album 2 taken out: its files, playlist and folders go; the user's stay.
    m = manifestOf(target);
    r = sync(c, target, "Album,1,3");
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    expectEveryLineReachesAFile(target);
    const TSyncManifest left = manifestOf(target);
    int removed = 0;
    for (auto f = m.Files.cbegin(); f != m.Files.cend(); ++f)
        if (!left.Files.contains(f.key())) {
            ++removed;
            EXPECT_FALSE(QFileInfo::exists(target + "/" + f.key())) << f.key();
        }
    EXPECT_GT(removed, 3);
    EXPECT_EQ(playlistsIn(target).size(), 3);
    EXPECT_EQ(readFile(target + "/Mine/notes.txt"), "the user's");
    EXPECT_EQ(readFile(target + "/mine.m3u8"), "#EXTM3U\nMine/notes.txt\n");
    EXPECT_EQ(readFile(target + "/" + changedOnDevice), "edited on the phone");
    QDirIterator folders(target, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        const QString folder = folders.next();
        EXPECT_FALSE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) << "left empty: " << folder;
    }
}

TEST(DeviceSync, ADryRunWritesNothingAndATooSmallTargetStopsBeforeItStarts) {
    ScopedHome home;
    const synctest::Catalogue c = synctest::MakeCatalogue(home, 3);
    const QString target = home.path() + "/device";
    QDir().mkpath(target);

    CliResult r = sync(c, target, "Album,1,2", {"--dry-run"});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("0\tsync\tCopy\t" + target + "/")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Needs ")) << r.out.toStdString();
    EXPECT_TRUE(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // With the music there already (a first sync onto a filled device), files
    // of the same name and size count as there.
    r = sync(c, target, "Album,1,2");
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    QFile::remove(target + "/" + TSyncManifest::kFileName);
    r = sync(c, target, "Album,1,2", {"--dry-run"});
    EXPECT_TRUE(r.out.contains("Copy 0, replace 0")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("of them found there")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Left as it is: a file that the sync did not write has this name")) << "its playlists";

    // One source larger than the device's free space (a sparse file).
    const QString fresh = home.path() + "/small";
    QDir().mkpath(fresh);
    QDirIterator audio(c.music, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(audio.hasNext());
    QFile big(audio.next());
    ASSERT_TRUE(big.resize(QStorageInfo(fresh).bytesAvailable() + (qint64(1) << 30)));
    const QMap<QString, QString> before = TreeState(fresh);
    r = sync(c, fresh, "Album,1,2,3");
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("1\tsync\tNot enough space on the device: Needs ")) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("The sync was not started; nothing was changed.")) << r.err.toStdString();
    EXPECT_EQ(TreeState(fresh), before);
}
