// A sync killed (SIGKILL) at several moments, then run again: after each
// kill every file on the target is whole (its source's bytes, old or new) or
// absent, the manifest is whole and claims only what is there, and the sync
// that runs to the end leaves the same device as an uninterrupted one.
#include "sync/SyncManifest.h"
#include "tests/support/TestEnv.h"
#include "tests/sync/SyncTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

using namespace zemtest;

namespace {

// Large enough that each file is written in two pieces, with the test's
// pause between them.
constexpr qint64 kSourceBytes = (qint64(5) << 20) + 123;

QProcess* startSync(const synctest::Catalogue& c, const QString& target, int pieceDelayUs) {
    auto* p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZEMLISTO_SYNC_PIECE_DELAY_US", QString::number(pieceDelayUs));
    p->setProcessEnvironment(env);
    p->start(buildDir() + "/bin/zemlisto-run",
             {"--action", "all-albums", "--database", c.file, "--sync", target});
    EXPECT_TRUE(p->waitForStarted());
    return p;
}

// Every file's bytes by its source, as they are now and as they were.
using Contents = QHash<QString, QSet<QByteArray>>;

void expectWholeOrAbsent(const QString& target, const Contents& contents, const QString& when) {
    TSyncManifest m;
    QString error;
    ASSERT_TRUE(m.Load(target, error)) << when << ": " << error;
    for (auto it = m.Files.cbegin(); it != m.Files.cend(); ++it) {
        const QFileInfo file(target + "/" + it.key());
        if (!it->Pending) {
            EXPECT_TRUE(file.isFile()) << when << ": recorded but not there: " << it.key();
            EXPECT_EQ(file.size(), it->Size) << when << ": " << it.key();
        }
        if (file.isFile() && !it->Source.isEmpty()) {
            EXPECT_TRUE(contents.value(it->Source).contains(readFile(file.filePath())))
                << when << ": not a whole copy: " << it.key();
        }
    }
    QDirIterator all(target, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString rel = QDir(target).relativeFilePath(all.next());
        if (rel == TSyncManifest::kFileName || all.fileName().endsWith(".zemlisto-part"))
            continue;
        EXPECT_TRUE(m.Files.contains(rel)) << when << ": a file the manifest does not know: " << rel;
    }
}

}  // namespace

TEST(SyncInterruption, KilledAtAnyMomentEveryFileIsWholeOrAbsentAndTheNextSyncCarriesOn) {
    ScopedHome home;
    const synctest::Catalogue c = synctest::MakeCatalogue(home, 2, 5);
    Contents contents;
    QStringList sources;
    QDirIterator audio(c.music, {"*.mp3", "*.flac", "*.ogg", "*.wav", "*.m4a", "*.wma"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (audio.hasNext()) sources << audio.next();
    ASSERT_GT(sources.size(), 5);
    for (const QString& source : sources) {
        QByteArray bytes(kSourceBytes, '\0');
        for (char& b : bytes) b = char(QRandomGenerator::global()->generate());
        writeFile(source, bytes);
        contents[source].insert(bytes);
    }
    const QString target = home.path() + "/device";
    QDir().mkpath(target);

    // Killed while it reads the catalogue, then at moments after it has
    // told its plan, when it is writing.
    const int killAfterPlanMs[] = {-1, 0, 60, 150, 300, 30, 120, 400, 800};
    int round = 0;
    int killedMidGroup = 0;
    for (int ms : killAfterPlanMs) {
        if (round++ == 4) {
            // Some sources change between kills: their copies are replaced.
            for (qsizetype i = 0; i < sources.size(); i += 3) {
                QByteArray bytes = readFile(sources[i]);
                bytes[7] = char(bytes[7] + 1);
                bytes += "changed";
                writeFile(sources[i], bytes);
                contents[sources[i]].insert(bytes);
            }
        }
        std::unique_ptr<QProcess> p(startSync(c, target, 20000));
        if (ms < 0) {
            QThread::msleep(30);
        } else {
            QByteArray out;
            while (!out.contains("\tNeeds ") && p->state() == QProcess::Running) {
                p->waitForReadyRead(20);
                out += p->readAllStandardOutput();
            }
            QThread::msleep(ms);
        }
        ::kill(pid_t(p->processId()), SIGKILL);
        p->waitForFinished();
        const QString when = QString("killed %1 ms after the plan").arg(ms);
        expectWholeOrAbsent(target, contents, when);
        TSyncManifest m;
        QString error;
        if (m.Load(target, error))
            killedMidGroup += std::any_of(m.Files.cbegin(), m.Files.cend(), [](const TSyncFileRecord& r) { return r.Pending; });
    }
    EXPECT_GE(killedMidGroup, 2) << "the kills should catch the sync while it writes";

    const CliResult last = runCommandLine({"--action", "all-albums", "--database", c.file, "--sync", target});
    ASSERT_EQ(last.exitCode, 0) << last.out.toStdString() << last.err.toStdString();
    expectWholeOrAbsent(target, contents, "finished");
    TSyncManifest m;
    QString error;
    ASSERT_TRUE(m.Load(target, error));
    int audioFiles = 0;
    for (auto it = m.Files.cbegin(); it != m.Files.cend(); ++it) {
        EXPECT_FALSE(it->Pending) << it.key();
        if (!it->Source.isEmpty()) {
            ++audioFiles;
            EXPECT_EQ(readFile(target + "/" + it.key()), readFile(it->Source)) << "the newest bytes: " << it.key();
        }
    }
    EXPECT_EQ(audioFiles, sources.size());
    QDirIterator parts(target, {".*.zemlisto-part"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(parts.hasNext()) << "a part file left: " << parts.next();
    const CliResult again = runCommandLine({"--action", "all-albums", "--database", c.file, "--sync", target, "--dry-run"});
    EXPECT_TRUE(again.out.contains("Copy 0, replace 0")) << again.out.toStdString();
}

// A second sync onto a device that one is writing is refused before it reads
// anything, and the first ends as if alone: its manifest knows every file and
// playlist it wrote, so a sync after it has nothing to do and needs no space.
TEST(SyncInterruption, ASecondSyncOntoABusyDeviceIsRefusedAndTheFirstEndsWhole) {
    ScopedHome home;
    const synctest::Catalogue c = synctest::MakeCatalogue(home, 2, 6);
    QDirIterator audio(c.music, {"*.mp3", "*.flac", "*.ogg", "*.wav", "*.m4a", "*.wma"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (audio.hasNext()) writeFile(audio.next(), QByteArray(kSourceBytes, 'a'));
    const QString target = home.path() + "/device";

    std::unique_ptr<QProcess> first(startSync(c, target, 20000));
    QByteArray out;
    while (!out.contains("\tNeeds ") && first->state() == QProcess::Running) {
        first->waitForReadyRead(20);
        out += first->readAllStandardOutput();
    }
    ASSERT_EQ(first->state(), QProcess::Running) << "the first sync should still be writing";
    const QMap<QString, QString> during = synctest::TreeState(target);
    const CliResult second = runCommandLine({"--action", "all-albums", "--database", c.file, "--sync", target});
    EXPECT_EQ(second.exitCode, 2) << "it could not start: " << second.out.toStdString();
    EXPECT_TRUE(second.err.contains("another sync to this device is running")) << second.err.toStdString();
    EXPECT_TRUE(first->waitForFinished(120000));
    EXPECT_EQ(first->exitCode(), 0) << first->readAllStandardError().toStdString();
    EXPECT_NE(synctest::TreeState(target), during) << "the first sync should have gone on writing";

    const CliResult again = runCommandLine({"--action", "all-albums", "--database", c.file, "--sync", target, "--dry-run"});
    EXPECT_TRUE(again.out.contains("Copy 0, replace 0")) << again.out.toStdString();
    EXPECT_TRUE(again.out.contains("playlists: write 0, keep ")) << again.out.toStdString();
    EXPECT_FALSE(again.out.contains("Left as it is")) << again.out.toStdString();
    EXPECT_TRUE(again.out.contains("\tNeeds 0 KB of ")) << again.out.toStdString();
}
