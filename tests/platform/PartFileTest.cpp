// Files written under a part name and renamed when whole: a writer killed
// half-way (here by the file-size limit's signal, at a point the test
// chooses) leaves the old file whole and no half file under its name, and
// the next writer of that name clears what it left.
#include "platform/PartFile.h"
#include "platform/ReplaceFile.h"
#include "platform/ShellFileOps.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zemtest;

namespace {

// Runs `write` in a child process that is killed once it has written 64 KiB.
bool killedHalfWay(const std::function<void()>& write) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        const struct rlimit limit = {64 * 1024, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        write();
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

TEST(PartFile, AKilledWriteLeavesTheOldFileWholeAndTheNextWriteClearsItsPart) {
    const QByteArray contents(1024 * 1024, 'n');
    const struct {
        const char* label;
        QString name;
        QByteArray old;  // empty: no file before
    } cases[] = {
        {"a new file", "new.m3u", {}},
        {"a file replaced", "list.m3u", "old\r\n"},
        {"a name at the file-name limit", QString(251, QChar('a')) + ".m3u", "old\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString path = dir.path() + "/" + c.name;
        if (!c.old.isEmpty())
            writeFile(path, c.old);
        ASSERT_TRUE(killedHalfWay([&] {
            QString error;
            ReplaceFileContents(path, contents, error);
        }));
        EXPECT_EQ(QFile::exists(path) ? readFile(path) : QByteArray(), c.old);
        // A replacement leaves its part file; a new file, made without a
        // name where the file system can, leaves nothing.
        EXPECT_LE(entries(dir.path()).size(), c.old.isEmpty() ? 1 : 2);
        EXPECT_GE(entries(dir.path()).size(), c.old.isEmpty() ? 0 : 2);

        QString error;
        if (!c.old.isEmpty()) {
            ASSERT_TRUE(ReplaceFileContents(path, c.old, error)) << error.toStdString();
            EXPECT_EQ(entries(dir.path()), QStringList({c.name})) << "a file left as it was still loses the leftover";
        }
        ASSERT_TRUE(ReplaceFileContents(path, contents, error)) << error.toStdString();
        EXPECT_EQ(readFile(path), contents);
        EXPECT_EQ(entries(dir.path()), QStringList({c.name}));
        ASSERT_TRUE(ReplaceFileContents(path, "again\r\n", error)) << error.toStdString();
        EXPECT_EQ(readFile(path), "again\r\n");
    }
}

TEST(PartFile, ACopyKilledHalfWayIsNeverTakenForACopy) {
    QTemporaryDir dir;
    const QString source = dir.path() + "/song.mp3";
    writeFile(source, QByteArray(1024 * 1024, 's'));
    QDir().mkpath(dir.path() + "/out");
    const QString copy = dir.path() + "/out/song.mp3";
    ASSERT_TRUE(killedHalfWay([&] { platform::shellCopyToFreeName(source, copy); }));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_LE(entries(dir.path() + "/out").size(), 1) << "at most the killed copy's part file";

    EXPECT_EQ(platform::shellCopyToFreeName(source, copy), std::optional<int>(platform::ShellResult::Ok));
    EXPECT_EQ(readFile(copy), readFile(source));
    EXPECT_EQ(entries(dir.path() + "/out"), QStringList({"song.mp3"}));
    EXPECT_EQ(platform::shellCopyToFreeName(source, copy), std::nullopt) << "the name is taken now";
}

// Two writers of one name take turns: the second waits for the first's part
// file, never removes it as a leftover, and writes last.
TEST(PartFile, TwoWritersOfOneNameTakeTurns) {
    QTemporaryDir dir;
    const QByteArray target = QFile::encodeName(dir.path() + "/list.m3u");
    auto first = std::make_unique<platform::TPartFile>(target, 0644);
    ASSERT_GE(first->Fd(), 0);
    std::atomic<bool> secondOpened = false;
    int secondResult = -1;
    std::thread second([&] {
        platform::TPartFile part(target, 0644);
        secondOpened = part.Fd() >= 0;
        if (secondOpened && ::write(part.Fd(), "second\n", 7) == 7)
            secondResult = part.Commit(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(secondOpened) << "the second waits while the first writes";
    ASSERT_EQ(::write(first->Fd(), "first\n", 6), 6);
    EXPECT_EQ(first->Commit(false), 0);
    first.reset();
    second.join();
    EXPECT_TRUE(secondOpened);
    EXPECT_EQ(secondResult, 0);
    EXPECT_EQ(readFile(QFile::decodeName(target)), "second\n");
    EXPECT_EQ(entries(dir.path()), QStringList({"list.m3u"}));
}
