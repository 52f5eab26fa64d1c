// A whole sync through zemlisto-run onto a real exFAT file system: an image
// made by mkfs.exfat, mounted through the FUSE driver (exfat-fuse) on a loop
// device. exFAT refuses < > : " | ? * in names and ignores case, as a phone's
// card or a stick does; the names here ask for all of that.
#include "sync/SyncManifest.h"
#include "tests/support/TestEnv.h"
#include "tests/sync/SyncTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace zemtest;

namespace {

struct Ran {
    int code = -1;
    QString out;
};

Ran runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return {-1, program + ": " + p.errorString()};
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll()).trimmed()};
}

// An exFAT image on a loop device, mounted; unmounted and let go at the end.
class ExfatMount {
public:
    explicit ExfatMount(const QString& folder) : image_(folder + "/exfat.img"), mountPoint_(folder + "/card") {}
    ~ExfatMount() {
        if (mounted_)
            runTool("umount", {mountPoint_});
        if (!loop_.isEmpty())
            runTool("losetup", {"-d", loop_});
    }

    // The image made (a failure is the test's); "" when mounted, else why mounting is impossible here.
    QString Mount() {
        QFile image(image_);
        EXPECT_TRUE(image.open(QIODevice::WriteOnly) && image.resize(qint64(96) << 20)) << image_;
        image.close();
        const Ran mkfs = runTool("mkfs.exfat", {"-L", "CARD", image_});
        EXPECT_EQ(mkfs.code, 0) << "mkfs.exfat (exfatprogs, installed by scripts/deps.sh): " << mkfs.out;
        if (mkfs.code != 0)
            return QString();
        if (::geteuid() != 0)
            return "a loop device and a FUSE mount need root";
        if (!QFileInfo::exists("/dev/fuse"))
            return "no /dev/fuse here";
        const Ran loop = runTool("losetup", {"--find", "--show", image_});
        if (loop.code != 0)
            return "no loop device for the image: " + loop.out;
        loop_ = loop.out;
        QDir().mkpath(mountPoint_);
        const Ran mount = runTool("mount.exfat-fuse", {loop_, mountPoint_});
        if (mount.code != 0)
            return "mount.exfat-fuse could not mount it: " + mount.out;
        mounted_ = true;
        return QString();
    }
    const QString& Path() const { return mountPoint_; }

private:
    QString image_;
    QString mountPoint_;
    QString loop_;
    bool mounted_ = false;
};

QSet<QString> filesBelow(const QString& folder) {
    QSet<QString> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    return files;
}

}  // namespace

TEST(SyncExfat, HostileNamesOnAMountedExfatImageEveryLineReachesItsFileAndASecondSyncCopiesNothing) {
    ScopedHome home;
    ExfatMount card(home.path());
    const QString impossible = card.Mount();
    if (HasFailure())
        return;
    if (!impossible.isEmpty())
        GTEST_SKIP() << "mounting an exFAT image is impossible here: " << impossible.toStdString();
    const QString target = card.Path();
    ASSERT_FALSE(runTool("touch", {target + "/a:b"}).code == 0) << "exFAT takes a name with ':'?";

    const synctest::Catalogue c = synctest::MakeCatalogue(home, 3, 17);
    // Every name asks for something: characters exFAT refuses, a DOS device
    // name, a dot and blank at the end, and one file name for every track of
    // an album (clashes, kept apart by " (2)", " (3)", ...).
    const QStringList args{"--action", "all-albums", "--database", c.file, "--sync", target, "--sync-template",
                           "CON/Mix <1>: \"best\" | why? */{album}. /{artist} "};
    const CliResult preview = runCommandLine(args + QStringList{"--dry-run"});
    ASSERT_EQ(preview.exitCode, 0) << preview.out << preview.err;
    const QRegularExpression copyRow("\tCopy\t" + QRegularExpression::escape(target + "/") + "([^\t\n]+\\.mp3)");
    const QRegularExpressionMatch first = copyRow.match(preview.out);
    ASSERT_TRUE(first.hasMatch()) << preview.out;
    // A file of the user's whose name differs from one the sync will write
    // only in case: on exFAT it is that name, and it stays the user's.
    const QFileInfo wanted(first.captured(1));
    const QString usersFile = wanted.path() + "/" + wanted.fileName().toLower();
    ASSERT_NE(usersFile, first.captured(1));
    QDir().mkpath(QFileInfo(target + "/" + usersFile).path());
    writeFile(target + "/" + usersFile, "the user's own");

    const CliResult r = runCommandLine(args);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(r.out.contains("Not copied")) << r.out;
    EXPECT_TRUE(r.out.contains("Left as it is: a file that the sync did not write has this name")) << r.out;
    EXPECT_EQ(readFile(target + "/" + first.captured(1)), "the user's own");

    // Every line names a file exactly as the file system spells it (but the user's).
    const QSet<QString> files = filesBelow(target);
    const QStringList playlists = QDir(target).entryList({"*.m3u8"}, QDir::Files);
    ASSERT_EQ(playlists.size(), 3) << files.values().join('\n');
    int lines = 0;
    for (const QString& playlist : playlists) {
        for (const QString& line : synctest::PlaylistLines(target + "/" + playlist)) {
            ++lines;
            EXPECT_TRUE(QFileInfo(target + "/" + line).isFile()) << playlist << ": " << line;
            // The user's file stands where the sync would have written: the
            // device finds it under the line's spelling.
            EXPECT_TRUE(files.contains(line) || line.toCaseFolded() == usersFile.toCaseFolded()) << playlist << ": " << line;
            EXPECT_TRUE(line.startsWith("_CON/Mix _1__ _best_ _ why_ _/")) << line;
            EXPECT_FALSE(line.contains(". /")) << line;
        }
    }
    EXPECT_GT(lines, 10);
    EXPECT_TRUE(std::any_of(files.cbegin(), files.cend(), [](const QString& f) { return f.endsWith(" (3).mp3"); }));
    TSyncManifest m;
    QString error;
    ASSERT_TRUE(m.Load(target, error)) << error;
    EXPECT_FALSE(m.Files.contains(usersFile));
    EXPECT_EQ(m.Files.size() + 2, files.size()) << "the manifest's files, the user's and the manifest";

    const QMap<QString, QString> before = synctest::TreeState(target);
    const CliResult again = runCommandLine(args);
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_TRUE(again.out.contains("0 files copied, 0 removed, 0 playlists written")) << again.out;
    EXPECT_EQ(synctest::TreeState(target), before);
}
