/*
 * Checks, on a Linux host, the helpers that find running programs, locate the documents folder,
 * read file size and date, and report computer, user, operating system and screen facts. The
 * process lookups start real child processes, some under another user. They then poll the process
 * list until the child appears, because a started process shows up there only after a short delay.
 * Folder and file tests run inside a scoped home folder. The screen checks rely on the widget
 * application that the test run sets up.
 */
#include "catalogue/ZEM_classes.h"
#include "util/ZEMdesktop.h"
#include "util/ZEMfunctions.h"
#include "platform/ProcessList.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QSysInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>
#include <utime.h>

namespace {

// Resolves the kernel's link to the running executable, which gives the absolute path of this test
// binary, or empty text if the link cannot be read.
QString ownProgramPath() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

// Flips the case of each letter, so a lookup passes only if it compares names without regard to
// case; other characters come back unchanged.
QString swapAsciiCase(const QString& s) {
    QString out;
    for (QChar c : s)
        out += c.isUpper() ? c.toLower() : c.toUpper();
    return out;
}

}  // namespace

TEST(RunningProgramPath, FindsOwnProgramIgnoringCase) {
    const QString self = ownProgramPath();
    ASSERT_FALSE(self.isEmpty());
    const QString name = QFileInfo(self).fileName();
    EXPECT_EQ(RunningProgramPath(name), self);
    EXPECT_EQ(RunningProgramPath(swapAsciiCase(name)), self);
    // A name with one extra trailing character must not match, so the name is compared whole
    // rather than as a prefix.
    EXPECT_EQ(RunningProgramPath(name + "x"), "");
    EXPECT_EQ(RunningProgramPath("zem-no-such-program.exe"), "");
}

TEST(RunningProgramPath, FindsAProgramByItsWindowsCommandPath) {
    QProcess host;
    // exec -a replaces bash with sleep and sets sleep's first argument to a Windows-style path, so
    // the lookup must report that argument text rather than the real executable path.
    host.start("/bin/bash", {"-c", R"(exec -a 'C:\Program Files\CATraxx\CATraxx.exe' sleep 60)"});
    ASSERT_TRUE(host.waitForStarted());
    QString found;
    // Polls up to 100 times at 20 ms, about two seconds, since the exec may happen after
    // waitForStarted has returned.
    for (int i = 0; i < 100 && found.isEmpty(); ++i) {
        found = RunningProgramPath("catraxx.EXE");
        if (found.isEmpty())
            QThread::msleep(20);
    }
    // Stops the child before the check, so a failed expectation leaves no sleeping process behind.
    host.kill();
    host.waitForFinished();
    EXPECT_EQ(found, R"(C:\Program Files\CATraxx\CATraxx.exe)");
}

TEST(RunningProgramPath, CountsOnlyTheCurrentUsersProcesses) {
    // Only root can start a process under uid 65534 through setpriv.
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting another user's process needs root";
    QProcess other;
    other.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/bash", "-c",
                            R"(exec -a 'C:\Program Files\CATraxx\CATraxx.exe' sleep 60)"});
    ASSERT_TRUE(other.waitForStarted());
    bool seen = false;
    // First proves that the other user's process is visible in the list, so the empty lookup below
    // comes from filtering by user and not from a child that has not started yet.
    for (int i = 0; i < 100 && !seen; ++i) {
        for (const platform::RunningProcess& p : platform::runningProcesses().value_or(QList<platform::RunningProcess>{}))
            seen = seen || (p.uid == 65534 && p.commandPath.endsWith("CATraxx.exe"));
        if (!seen)
            QThread::msleep(20);
    }
    const QString found = RunningProgramPath("catraxx.exe");
    other.kill();
    other.waitForFinished();
    ASSERT_TRUE(seen) << "the other user's process ran";
    EXPECT_EQ(found, "") << "another user's host is not the running host";
}

TEST(RunningProcesses, KnowTheirUser) {
    const auto processes = platform::runningProcesses();
    ASSERT_TRUE(processes);
    const auto self = std::find_if(processes->begin(), processes->end(),
                                   [](const platform::RunningProcess& p) { return p.pid == ::getpid(); });
    ASSERT_NE(self, processes->end());
    // The entry for this test's own pid must carry the real user id.
    EXPECT_EQ(self->uid, qint64(::getuid()));
}

TEST(DocumentsFolder, XdgDocumentsWithAndWithoutSeparator) {
    zemtest::ScopedHome home;
    // With no user-dirs file, the scoped home's default documents folder is returned; passing true
    // appends exactly one '/'.
    EXPECT_EQ(DocumentsFolder(false), home.documents());
    EXPECT_EQ(DocumentsFolder(true), home.documents() + "/");

    QDir().mkpath(home.path() + "/.config");
    QFile dirs(home.path() + "/.config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // $HOME inside the value is expanded to the scoped home, as the expected path below shows.
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    dirs.close();
    QDir().mkpath(home.path() + "/Dokumente");
    EXPECT_EQ(DocumentsFolder(false), home.path() + "/Dokumente");
}

TEST(FileFacts, SizeAndDateOfFiles) {
    zemtest::ScopedHome home;
    const QString file = home.path() + "/data.bin";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(12345, 'x'));
    f.close();
    const QDateTime stamp(QDate(2024, 2, 29), QTime(18, 30, 0));
    // Sets both the access and the modification time to 18:30 local time, since the QDateTime
    // carries no zone.
    utimbuf times{stamp.toSecsSinceEpoch(), stamp.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &times), 0);

    EXPECT_EQ(FileSizeOf(file), 12345);
    // The date counts days since the zero date, plus the time of day as a fraction: 18:30 is 18.5
    // hours, which adds 18.5/24 ≈ 0.771.
    EXPECT_DOUBLE_EQ(FileDateOf(file), double(QDate(1899, 12, 30).daysTo(QDate(2024, 2, 29))) + 18.5 / 24);
    const struct {
        const char* label;
        QString path;
    } missing[] = {
        {"missing file", home.path() + "/none.bin"},
        {"windows path", R"(C:\Program Files\ZEMlisto.exe)"},
        {"empty", ""},
    };
    // For a missing file, a Windows-style path or an empty path, the date reports -1 while the
    // size throws.
    for (const auto& m : missing) {
        EXPECT_EQ(FileDateOf(m.path), -1) << m.label;
        EXPECT_THROW(FileSizeOf(m.path), std::runtime_error) << m.label;
    }
}

TEST(SystemFacts, ComeFromTheSystem) {
    EXPECT_EQ(LocalComputerName(), QSysInfo::machineHostName());
    EXPECT_FALSE(LocalUserName().isEmpty());
    // The product name is expected with one trailing space.
    EXPECT_EQ(OSProductName(), QSysInfo::prettyProductName() + " ");
    EXPECT_FALSE(IsWindows7());
    EXPECT_FALSE(IsWindowsVista());
    // Needs the application from the test environment; both helpers must match the primary
    // screen's size.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_GT(screen.width(), 0);
    EXPECT_EQ(ScreenWidthPixels(), screen.width());
    EXPECT_EQ(ScreenHeightPixels(), screen.height());
}
