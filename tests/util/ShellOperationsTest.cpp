/*
 * Exercises the shell-style file helpers on a Linux file system. It covers copying into folders
 * with the same error texts the Windows shell codes give, copying to a free name, deleting files
 * and trees, and starting programs, documents, folders and web addresses. Each test gets a fresh
 * scoped home with a work folder. Most tests drive a table of cases in order, so later cases may
 * rely on files that earlier cases created or removed. Windows-style and network paths must fail
 * as missing paths and leave no file behind. Opening is observed either through a script that
 * records its arguments or through URL handlers that catch what the desktop would open.
 */
#include "util/ZEMdesktop.h"
#include "util/ZEMfunctions.h"
#include "platform/ShellFileOps.h"
#include "tests/support/TestEnv.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeText(const QString& path, const QByteArray& text) {
    // Creates any missing parent folders first; an ASSERT failure here returns only from this
    // helper, not from the calling test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray readText(const QString& path) {
    QFile f(path);
    // A missing file reads as "<missing>", so it never equals an expected content, not even empty
    // content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A folder path well beyond the 255 characters a Windows shell buffer holds.
QString longFolder(const QString& root) {
    QString path = root;
    // Six segments, each a '/' plus 60 letters, add 366 characters to the root.
    for (int i = 0; i < 6; ++i)
        path += "/" + QString(60, QChar('a' + i));
    return path;
}

class ShellOperationsTest : public ::testing::Test {
protected:
    // home is declared before root, so it is built first and root can take its path.
    zemtest::ScopedHome home;
    QString root = home.path() + "/work";
    void SetUp() override { QDir().mkpath(root); }
};

}  // namespace

TEST_F(ShellOperationsTest, CopyResultsAndCopies) {
    writeText(root + "/src/song.mp3", "audio");
    writeText(root + "/existing/song.mp3", "old audio");
    writeText(root + "/plainfile", "not a folder");
    const QString longTarget = longFolder(root);
    ASSERT_GT(longTarget.size(), 300);
    writeText(longTarget + "/deep.mp3", "deep audio");

    const struct {
        const char* label;
        QString source;
        QString target;
        const char* expected;
        QString copyExpectedAt;  // empty: nothing to check
        QByteArray copyContent;
    } cases[] = {
        {"into existing folder", root + "/src/song.mp3", root + "/out", "", "", ""},
        {"into missing folder", root + "/src/song.mp3", root + "/new/deeper/", "", root + "/new/deeper/song.mp3", "audio"},
        {"as named copy in missing folder", root + "/src/song.mp3", root + "/img/AlbumImage(7).jpg", "",
         root + "/img/AlbumImage(7).jpg", "audio"},
        {"replaces existing file", root + "/src/song.mp3", root + "/existing", "", root + "/existing/song.mp3", "audio"},
        {"source file missing", root + "/src/none.mp3", root + "/out", "File/Folder not found", "", ""},
        {"source folder missing", root + "/nowhere/none.mp3", root + "/out", "Path not found", "", ""},
        {"same file", root + "/src/song.mp3", root + "/src", "Source & destination files are the same file", "", ""},
        {"target below a file", root + "/src/song.mp3", root + "/plainfile/sub/", "Path not found", "", ""},
        {"windows source", R"(C:\Music\song.mp3)", root + "/out", "Path not found", "", ""},
        {"windows target", root + "/src/song.mp3", R"(D:\Out\)", "Path not found", "", ""},
        {"network target", root + "/src/song.mp3", R"(\\server\share)", "Path not found", "", ""},
        {"long source and target", longTarget + "/deep.mp3", longTarget + "/copy/", "",
         longTarget + "/copy/deep.mp3", "deep audio"},
        {"long source to short target", longTarget + "/deep.mp3", root + "/short/", "", root + "/short/deep.mp3",
         "deep audio"},
    };
    // Only the first case's target exists in advance; the other cases create or miss their folders
    // themselves.
    QDir().mkpath(root + "/out");
    for (const auto& c : cases) {
        // The error texts are the ones FileOpErrorText gives for codes 2, 3 and 113, and success
        // gives empty text.
        EXPECT_EQ(ShellCopyToFolder(c.source, c.target), QString(c.expected)) << c.label;
        if (!c.copyExpectedAt.isEmpty()) {
            EXPECT_EQ(readText(c.copyExpectedAt), c.copyContent) << c.label;
        }
    }
    // Checks the first case's copy, which its own row leaves unchecked, and checks that no case
    // changed the source.
    EXPECT_EQ(readText(root + "/out/song.mp3"), "audio");
    EXPECT_EQ(readText(root + "/src/song.mp3"), "audio");
    // On Linux, Windows-style targets are relative names, so these checks prove that no file or
    // folder with that literal name appeared in the working folder.
    EXPECT_FALSE(QFileInfo::exists(R"(D:\Out\)"));
    EXPECT_FALSE(QFileInfo::exists(R"(D:\Out\song.mp3)"));
    EXPECT_FALSE(QFileInfo::exists(R"(\\server\share)"));
}

TEST_F(ShellOperationsTest, CopiesKeepTheSourcesPermissions) {
    // Modes the creation mask leaves alone and modes it would cut down.
    for (const mode_t mode : {mode_t(0740), mode_t(0666), mode_t(0604), mode_t(0755)}) {
        // The mode, written in octal, names the source folder, for example 740.
        const QString source = root + QString("/src/%1/tool.sh").arg(mode, 0, 8);
        writeText(source, "#!/bin/sh");
        ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), mode), 0);
        const QString folder = root + QString("/copies-%1").arg(mode, 0, 8);
        QDir().mkpath(folder + "/named");
        // Copies once into a folder the call must create (trailing slash) and once into a folder
        // that already exists.
        for (const QString& target : {folder + "/slashed/", folder + "/named"}) {
            ASSERT_EQ(ShellCopyToFolder(source, target), QString()) << target.toStdString();
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(target + "/tool.sh").constData(), &st), 0);
            // All permission bits, not just the file type, must equal the source's mode.
            EXPECT_EQ(st.st_mode & 07777, mode) << target.toStdString();
            EXPECT_EQ(readText(target + "/tool.sh"), "#!/bin/sh");
        }
    }
}

TEST_F(ShellOperationsTest, CopyToAFreeNameLeavesEverythingElseToTheGeneralCopy) {
    writeText(root + "/src/song.mp3", "audio");
    writeText(root + "/out/taken.mp3", "old audio");
    QDir().mkpath(root + "/src/folder.mp3");
    const struct {
        const char* label;
        QString source;
        QString dest;
        // A value means the free-name copy ran and gave that result; nullopt means it declined and
        // left the copy to ShellCopyToFolder.
        std::optional<int> expected;
    } cases[] = {
        {"free name", root + "/src/song.mp3", root + "/out/song.mp3", platform::ShellResult::Ok},
        {"taken name", root + "/src/song.mp3", root + "/out/taken.mp3", std::nullopt},
        {"missing source", root + "/src/none.mp3", root + "/out/none.mp3", std::nullopt},
        {"source is a folder", root + "/src/folder.mp3", root + "/out/folder.mp3", std::nullopt},
        {"missing folder", root + "/src/song.mp3", root + "/nowhere/song.mp3", std::nullopt},
        {"windows source", R"(C:\Music\song.mp3)", root + "/out/song2.mp3", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::shellCopyToFreeName(c.source, c.dest), c.expected) << c.label;
    EXPECT_EQ(readText(root + "/out/song.mp3"), "audio");
    EXPECT_EQ(readText(root + "/out/taken.mp3"), "old audio");
    // Only the free-name copy added a file, so song.mp3 and taken.mp3 make 2; no declined case
    // wrote anything.
    EXPECT_EQ(QDir(root + "/out").entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(root + "/nowhere"));
}

TEST_F(ShellOperationsTest, CopyIntoAFolderWithoutPermissionIsDenied) {
    // Root ignores folder permissions, so the denial cannot be shown when running as root.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write anywhere";
    writeText(root + "/src/song.mp3", "audio");
    QDir().mkpath(root + "/locked");
    // The owner can read and enter the folder but not write to it, so the folder can be listed but
    // no file can be created in it.
    QFile::setPermissions(root + "/locked", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ShellCopyToFolder(root + "/src/song.mp3", root + "/locked"), "Access denied");
    // Gives owner write back, so the folder is no longer locked after the test.
    QFile::setPermissions(root + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(ShellOperationsTest, DeleteResults) {
    writeText(root + "/file.txt", "x");
    writeText(root + "/tree/a/b/c.txt", "x");
    const QString longPath = longFolder(root + "/long");
    writeText(longPath + "/deep.txt", "x");
    const struct {
        const char* label;
        QString path;
        const char* expected;
        // goneAfter means the path must not exist after the call, whether it was deleted or was
        // never there.
        bool goneAfter;
    } cases[] = {
        {"file", root + "/file.txt", "", true},
        {"folder with contents", root + "/tree/", "", true},
        {"long path", longPath + "/deep.txt", "", true},
        {"long folder", root + "/long", "", true},
        {"missing file", root + "/file.txt", "File/Folder not found", true},
        {"missing folder", root + "/nowhere/file.txt", "Path not found", true},
        {"windows path", R"(C:\Temp\DataServer\)", "Path not found", true},
        {"empty path", "", "File/Folder not found", true},
    };
    // Order matters: "missing file" repeats the path the first case deleted, and "long folder"
    // removes the tree whose deep file an earlier case already deleted.
    for (const auto& c : cases) {
        // The FOF flags are passed through as given, and the same error texts as for copying
        // apply.
        EXPECT_EQ(ShellDelete(c.path, FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR), QString(c.expected)) << c.label;
        // The empty path is skipped here because its existence cannot be checked.
        if (!c.path.isEmpty()) {
            EXPECT_EQ(!QFileInfo::exists(c.path), c.goneAfter) << c.label;
        }
    }
    // Deleting paths inside root, or an empty path, must never remove root itself.
    EXPECT_TRUE(QFileInfo::exists(root));
}

namespace {

// Receives what the desktop would be asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // The slot's name is the method name given to setUrlHandler, which calls the slot with each
    // URL instead of handing the URL to the desktop.
    void open(const QUrl& url) { urls.append(url); }
};

// Polls up to 200 times at 25 ms, about five seconds, until the file has content, since the
// started program runs on its own. The extra 50 ms lets its write finish.
QByteArray waitForFile(const QString& path) {
    for (int i = 0; i < 200 && !QFileInfo(path).size(); ++i)
        QThread::msleep(25);
    QThread::msleep(50);
    return readText(path);
}

}  // namespace

TEST_F(ShellOperationsTest, ProgramsGetTheirParametersAsOneArgument) {
    const QString program = root + "/Editor With Space";
    const QString output = root + "/arguments.txt";
    // The script writes its argument count and its first argument, separated by '|', into the
    // output file.
    writeText(program, QByteArray("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '") + output.toUtf8() + "'\n");
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Preset so that the check below shows a successful call clears the error text.
    QString error = "stale";
    // The program path contains a space and is quoted. The parameters also contain a space and
    // must arrive as a single argument, giving "1|/music/My List.m3u".
    EXPECT_TRUE(ShellExecuteParams("open", "\"" + program + "\"", "/music/My List.m3u", 1, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(waitForFile(output), "1|/music/My List.m3u");

    // Removed so that waitForFile waits for the second run's output, not the first run's.
    QFile::remove(output);
    EXPECT_TRUE(ShellExecuteFile("open", program, 1, error));
    // Without parameters, the program gets no arguments at all.
    EXPECT_EQ(waitForFile(output), "0|");
}

TEST_F(ShellOperationsTest, ExecutionFailures) {
    const struct {
        const char* label;
        const char* operation;
        QString file;
        const char* expected;
    } cases[] = {
        {"missing program", "open", "\"" + root + "/no-editor\"", "File not found"},
        {"missing program on PATH", "open", "\"zem-no-such-editor\"", "File not found"},
        {"windows program", "open", R"("C:\Windows\notepad.exe")", "File not found"},
        {"missing document", "open", root + "/missing.m3u", "File not found"},
        {"missing folder", "explore", root + "/missing", "File not found"},
        {"empty file", "open", "", "File not found"},
        {"unknown operation", "print", root, "No application associated with the given filename extension"},
    };
    // Both calls fill the same error variable, and each must set it to the expected text. The
    // unknown operation "print" on an existing folder gets the no-application text.
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(ShellExecuteParams(c.operation, c.file, "x.m3u", 1, error)) << c.label;
        EXPECT_EQ(error, QString(c.expected)) << c.label;
        EXPECT_FALSE(ShellExecuteFile(c.operation, c.file, 1, error)) << c.label;
        EXPECT_EQ(error, QString(c.expected)) << c.label;
    }
}

TEST_F(ShellOperationsTest, DocumentsAddressesAndFoldersGoToTheDesktop) {
    UrlRecorder recorder;
    // Routes https and file URLs to the recorder, so nothing is really opened and each call's URL
    // is captured.
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    writeText(root + "/list.m3u", "#EXTM3U\n");
    QString error = "stale";
    EXPECT_TRUE(ShellExecuteFile("open", "https://www.example.com/zem/listo.htm", 1, error));
    EXPECT_EQ(error, "");
    // Exploring a folder and opening a document both become file URLs of the local path.
    EXPECT_TRUE(ShellExecuteFile("explore", root, 1, error));
    EXPECT_TRUE(ShellExecuteFile("open", root + "/list.m3u", 1, error));
    // The handlers are removed before the recorder goes out of scope, so later tests cannot reach
    // a destroyed object.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(recorder.urls, QList<QUrl>({QUrl("https://www.example.com/zem/listo.htm"), QUrl::fromLocalFile(root),
                                          QUrl::fromLocalFile(root + "/list.m3u")}));
}

#include "ShellOperationsTest.moc"
