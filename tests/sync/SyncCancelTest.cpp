// A sync stopped through its reporter, as the window's Cancel stops it,
// after some files: every file on the target is a whole copy of its source
// or absent, the manifest records exactly what is there, and the next sync
// carries on and ends clean.
#include "sync/DeviceSync.h"
#include "tests/playlist/RecordingReporter.h"
#include "tests/support/TestEnv.h"
#include "tests/sync/SyncTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zemtest;

namespace {

// Cancel clicked once the progress shows `files` files done in this sync.
class CancelAfter : public RecordingReporter {
public:
    // files_ is the count of files done in this sync at which Cancel is pressed.
    explicit CancelAfter(int files) : files_(files) {}
    void ShowProgress(const TRunProgress& progress) override {
        RecordingReporter::ShowProgress(progress);
        // Compiled once and shared by every reporter; it reads the done count from a status such
        // as "Syncing: 5 of 30".
        static const QRegularExpression done(QStringLiteral("^Syncing: (\\d+) of"));
        const QRegularExpressionMatch m = done.match(progress.Status);
        // Using >= rather than == still stops the sync when a progress update skips past the exact
        // count; later updates leave stop set.
        if (m.hasMatch() && m.captured(1).toInt() >= files_)
            stop = true;
    }

private:
    int files_;
};

// Every file below the target is the manifest's, written (not pending), of
// the recorded size and its source's bytes; every recorded file is there.
void expectTrueToTheDevice(const QString& target, const QString& when) {
    TSyncManifest m;
    QString error;
    // On a failed load the ASSERT leaves only this helper, so the test still goes on to its next
    // steps.
    ASSERT_TRUE(m.Load(target, error)) << when << ": " << error;
    for (auto it = m.Files.cbegin(); it != m.Files.cend(); ++it) {
        const QFileInfo file(target + "/" + it.key());
        EXPECT_FALSE(it->Pending) << when << ": " << it.key();
        ASSERT_TRUE(file.isFile()) << when << ": recorded but not there: " << it.key();
        EXPECT_EQ(file.size(), it->Size) << when << ": " << it.key();
        if (!it->Source.isEmpty()) {
            EXPECT_EQ(readFile(file.filePath()), readFile(it->Source)) << when << ": not a whole copy: " << it.key();
        }
    }
    // Hidden files are included so that a stray file whose name begins with a dot is still caught;
    // only the manifest itself is exempt.
    QDirIterator all(target, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString rel = QDir(target).relativeFilePath(all.next());
        if (rel != TSyncManifest::kFileName) {
            EXPECT_TRUE(m.Files.contains(rel)) << when << ": a file the manifest does not know: " << rel;
        }
    }
}

}  // namespace

// The catalogue is 3 albums of 10 tracks each, so total ends at 30.
TEST(SyncCancel, StoppedAfterSomeFilesTheDeviceIsWholeAndTheNextSyncCarriesOn) {
    ScopedHome home;
    QList<TSyncGroup> groups;
    int total = 0;
    for (int g = 1; g <= 3; ++g) {
        TSyncGroup group{QString("Album %1").arg(g), g, "Artist", {}};
        for (int t = 1; t <= 10; ++t, ++total) {
            // Each source has random bytes and a size of 200 KiB plus its track number, so no two
            // files are alike and a partial or mixed-up copy fails the byte comparison.
            QByteArray bytes(200 * 1024 + t, '\0');
            for (char& b : bytes) b = char(QRandomGenerator::global()->generate());
            const QString source = home.path() + QString("/music/%1/%2.mp3").arg(g).arg(t);
            QDir().mkpath(QFileInfo(source).path());
            writeFile(source, bytes);
            TSyncTrack track;
            track.Source = source;
            track.Details.TrackNo = t;
            track.Details.Title = QString("Song %1").arg(t);
            track.Details.Album = group.Name;
            track.Details.AlbumArtist = "Artist";
            group.Tracks << track;
        }
        groups << group;
    }
    TSyncOptions options;
    options.Target = home.path() + "/device";

    int copied = 0;
    // Two cancelled runs: the first stops once 4 files are done, the second once 12 are done in
    // that run; copied gathers what both wrote.
    for (const int cancelAfter : {4, 12}) {
        CancelAfter reporter(cancelAfter);
        const TSyncOutcome outcome = synctest::SyncOnce(groups, options, reporter);
        const QString when = QString("cancelled after %1 files").arg(cancelAfter);
        EXPECT_TRUE(outcome.Result.Stopped) << when;
        EXPECT_GE(outcome.Result.Copied, cancelAfter) << when;
        // For example, after a first run that copies 5, the second must copy fewer than 25, which
        // leaves work for the final run.
        EXPECT_LT(outcome.Result.Copied, total - copied) << when << ": it should stop before the end";
        EXPECT_EQ(outcome.Result.Failed, 0) << when;
        // Everything written by the earlier runs must be planned as Keep, so a cancelled run's
        // files are not copied again.
        EXPECT_EQ(outcome.Plan.Count(TSyncStep::Keep), copied) << when << ": what earlier syncs wrote is kept";
        copied += outcome.Result.Copied;
        expectTrueToTheDevice(options.Target, when);
    }

    RecordingReporter reporter;
    // An uncancelled run must copy exactly the remaining files and write all three playlists.
    const TSyncOutcome outcome = synctest::SyncOnce(groups, options, reporter);
    EXPECT_FALSE(outcome.Result.Stopped);
    EXPECT_EQ(outcome.Result.Copied, total - copied) << "the rest, and only the rest";
    EXPECT_EQ(outcome.Result.PlaylistsWritten, 3);
    expectTrueToTheDevice(options.Target, "finished");
    for (const TSyncGroup& group : groups) {
        const QStringList lines = synctest::PlaylistLines(options.Target + "/" + group.Name + ".m3u8");
        EXPECT_EQ(lines.size(), 10) << group.Name;
        for (const QString& line : lines)
            EXPECT_TRUE(QFileInfo(options.Target + "/" + line).isFile()) << line;
    }
    TSyncManifest manifest;
    QString error;
    ASSERT_TRUE(manifest.Load(options.Target, error)) << error;
    // A fresh plan built from the final manifest must find all 30 files in place, with nothing to
    // copy or replace.
    const TSyncPlan again = MakeSyncPlan(groups, manifest, options);
    EXPECT_EQ(again.Count(TSyncStep::Copy) + again.Count(TSyncStep::Replace), 0);
    EXPECT_EQ(again.Count(TSyncStep::Keep), total);
}
