// Catalogues made on Windows, run here: the same generated catalogue written
// once with local paths and once with "D:\Music" paths. Run by zemlisto-run
// with a rule for D:\Music, the second must give what the first gives, with
// its own folder in place of the first's; without a rule it behaves as an
// unmapped catalogue always did.
#include "platform/PathMapSettings.h"
#include "platform/RegistryIniFile.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnv.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zemtest;

namespace {

// Writes the default audio and picture folders under the CATraxx key. runLocal and runWindows call
// it before each run, so each run reads the folder form its own catalogue was generated with.
void setHostFolders(const QString& audio, const QString& image) {
    platform::RegistryIniFile ini(std::make_shared<platform::RegistryHive>(), "Software\\Fnp\\CATraxx");
    ini.WriteString("Config", "DefaultFolderAudio", audio);
    ini.WriteString("Config", "DefaultFolderImage", image);
}

// Reads a playlist as a list of lines. A leading byte-order mark is dropped and the text is split
// at CRLF. The empty piece left after a final CRLF is removed, so "a\r\nb\r\n" gives two lines,
// not three.
QStringList lines(const QString& file) {
    QString text = QString::fromUtf8(readFile(file));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList list = text.split("\r\n");
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

// Only a regular file counts, checked with stat on the encoded name. A folder, a FIFO, an empty
// line or a missing path all count as naming no file.
bool isFile(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The playlist files a run names in its "m3u-file" rows.
QStringList writtenFiles(const QString& out) {
    // A row has four tab-separated cells. For example, "0\tm3u-file\t5 tracks created
    // in\t/x/a.m3u" yields /x/a.m3u. Notices, audio rows and rows with any other cell count are
    // skipped.
    QStringList files;
    for (const QString& row : out.split('\n')) {
        const QStringList cells = row.split('\t');
        if (cells.size() == 4 && cells[1] == "m3u-file" && cells[2].endsWith("tracks created in"))
            files << cells[3];
    }
    return files;
}

// Both catalogues are generated once per suite in a static temporary folder and shared by every
// test. Each test gets its own home and its own output folder.
class WindowsCatalogue : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        // Both passes use seed 23 and the same counts. Only the audio folder differs, plus the
        // D:\Music host folder on the Windows pass, so the tests can expect the two runs to agree
        // once paths are mapped.
        for (const bool windows : {false, true}) {
            jet::CatalogueOptions options;
            options.seed = 23;
            options.albums = 16;
            options.playlists = 4;
            options.audioDir = (windows ? windowsAudio() : localAudio()).toStdString();
            if (windows)
                options.hostFolder = "D:\\Music";
            jet::generateCatalogue((windows ? windowsCatalogue() : localCatalogue()).toStdString(), options);
        }
        // The host sees names without regard to case: one artist's folder
        // differs here from what the catalogue says.
        const QStringList artists = QDir(windowsAudio()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& artist : artists) {
            if (artist != "covers" && artist.toUpper() != artist) {
                renamedArtist = new QString(artist);
                break;
            }
        }
        // Without such a folder the case-blind lookup could not be exercised, so setup stops here.
        ASSERT_TRUE(renamedArtist);
        ASSERT_TRUE(QDir(windowsAudio()).rename(*renamedArtist, renamedArtist->toUpper()));
    }
    static void TearDownTestSuite() {
        delete dir;
        delete renamedArtist;
    }
    static QString localAudio() { return dir->path() + "/local/music"; }
    static QString windowsAudio() { return dir->path() + "/windows/Music"; }
    static QString localCatalogue() { return dir->path() + "/local.mdb"; }
    static QString windowsCatalogue() { return dir->path() + "/windows.mdb"; }
    // A rule has the Windows prefix to the left of '=' and the local folder it stands for to the
    // right.
    static QString rule() { return "D:\\Music=" + windowsAudio(); }

    // What the local catalogue's run says, as the mapped run must say it.
    static QString asMapped(QString text, const QString& localOut = {}, const QString& windowsOut = {}) {
        // The order matters. Local audio paths first become Windows-tree paths, and only then is
        // the renamed artist's segment upper-cased. For example, <dir>/local/music/Ab/x.mp3
        // becomes <dir>/windows/Music/AB/x.mp3, the folder that exists on disk.
        text.replace(localAudio() + "/", windowsAudio() + "/");
        text.replace(windowsAudio() + "/" + *renamedArtist + "/", windowsAudio() + "/" + renamedArtist->toUpper() + "/");
        // The output folder is swapped only when both folders are given, as for runs that write
        // into a chosen folder instead of album folders.
        if (!localOut.isEmpty())
            text.replace(localOut, windowsOut);
        return text;
    }

    static QStringList mappedLines(QStringList list) {
        for (QString& line : list) line = asMapped(line);
        return list;
    }

    // Wine drive letters are turned off so that no dosdevices link can act as a rule for the local
    // run.
    CliResult runLocal(const QStringList& args) {
        setHostFolders(localAudio(), localAudio());
        return runCommandLine(QStringList{"--database", localCatalogue(), "--no-wine-drives"} + args);
    }
    CliResult runWindows(const QStringList& args) {
        // The picture folder is written with a trailing backslash and the audio folder without
        // one. No rule source is added here, so each test appends the one it checks.
        setHostFolders("D:\\Music", "D:\\Music\\");
        return runCommandLine(QStringList{"--database", windowsCatalogue()} + args);
    }

    // Album-folder files: the mapped run writes the local run's files, each
    // in the mapped folder, with the mapped lines.
    void expectSameAlbumFiles(const CliResult& local, const CliResult& mapped) {
        ASSERT_EQ(local.exitCode, 0) << local.err.toStdString();
        ASSERT_EQ(mapped.exitCode, 0) << mapped.err.toStdString() << mapped.out.toStdString();
        // After mapping, the rows must match character for character: the same files, counts and
        // notices, in the same order.
        EXPECT_EQ(mapped.out, asMapped(local.out));
        const QStringList files = writtenFiles(local.out);
        ASSERT_FALSE(files.isEmpty());
        // Each local file is compared with the file at its mapped path, and the local file's lines
        // are mapped the same way before comparing.
        for (const QString& file : files)
            EXPECT_EQ(lines(asMapped(file)), mappedLines(lines(file))) << file.toStdString();
    }

    ScopedHome home;
    QTemporaryDir out;
    // Created in SetUpTestSuite and deleted in TearDownTestSuite, so every test in the suite sees
    // the same catalogues.
    static inline QTemporaryDir* dir = nullptr;
    // Stays null until setup finds a folder to rename. asMapped and several tests dereference it.
    static inline QString* renamedArtist = nullptr;
};

}  // namespace

TEST_F(WindowsCatalogue, AlbumFoldersAndLinesAreTheLocalFilesOfAMappedCatalogue) {
    const QStringList args = {"--action", "all-albums", "--album-folders", "--path", "absolute"};
    const CliResult local = runLocal(args);
    // The run's picture copies, in its data folder's "Temp".
    QString pictures;
    // The local run leaves its picture copies in some Temp folder under ZEMdatafiles. The first
    // Temp folder holding AlbumImage files is taken.
    QDirIterator temps(home.documents() + "/ZEMdatafiles", {"Temp"}, QDir::Dirs, QDirIterator::Subdirectories);
    while (temps.hasNext() && pictures.isEmpty()) {
        const QString found = temps.next();
        if (!QDir(found).entryList({"AlbumImage*"}, QDir::Files).isEmpty())
            pictures = found;
    }
    QMap<QString, QByteArray> localPictures;
    // The copies are read and then deleted, so whatever is in the folder after the mapped run can
    // only have been copied by that run.
    for (const QString& name : QDir(pictures).entryList(QDir::Files)) {
        localPictures.insert(name, readFile(pictures + "/" + name));
        QFile::remove(pictures + "/" + name);
    }
    // With the rule given by --map and wine drives off, the map is the only way the run can reach
    // the Windows tree.
    const CliResult mapped = runWindows(args + QStringList{"--map", rule(), "--no-wine-drives"});
    expectSameAlbumFiles(local, mapped);
    // External pictures ("D:\Music\covers\..." and "covers\..." in the
    // host's picture folder) are copied from the mapped files too.
    QMap<QString, QByteArray> mappedPictures;
    for (const QString& name : QDir(pictures).entryList(QDir::Files))
        mappedPictures.insert(name, readFile(pictures + "/" + name));
    EXPECT_FALSE(localPictures.isEmpty());
    EXPECT_EQ(mappedPictures, localPictures);
    // The mapped output names the artist folder in its on-disk upper case, which shows the
    // case-blind lookup took place.
    EXPECT_TRUE(mapped.out.contains(renamedArtist->toUpper() + "/")) << mapped.out.toStdString();

    // Every file's notice counts the lines that name no file, as looking gives.
    for (const QString& file : writtenFiles(mapped.out)) {
        // Counts the lines that are not regular files here. An empty line counts too, because stat
        // fails on it.
        int missing = 0;
        for (const QString& line : lines(file))
            missing += isFile(line) ? 0 : 1;
        const QString notice = QString("2\tm3u-file\t%1 lines name no file on this computer\t%2\n").arg(missing).arg(file);
        EXPECT_EQ(mapped.out.contains(notice), missing > 0) << file.toStdString() << "\n" << mapped.out.toStdString();
    }
}

TEST_F(WindowsCatalogue, RulesFromTheSettingsMapAsRulesGivenForTheRun) {
    // The rule is stored under the ZEMlisto key in lower case and with a trailing backslash.
    // runWindows is called without --map, so the stored rule must map just as rule() does.
    platform::RegistryIniFile ini(std::make_shared<platform::RegistryHive>(), "Software\\ZEM\\ZEMlisto");
    platform::PathMapSettings settings;
    settings.rules = {{"d:\\music\\", windowsAudio()}};
    ASSERT_TRUE(platform::WritePathMapSettings(ini, settings));
    const QStringList args = {"--action", "all-albums", "--album-folders", "--path", "absolute"};
    expectSameAlbumFiles(runLocal(args), runWindows(args));
}

TEST_F(WindowsCatalogue, AWinePrefixsDriveLettersServeAsRules) {
    // A dosdevices link named d: that points at the windows folder stands for drive D.
    ASSERT_TRUE(QDir().mkpath(home.path() + "/.wine/dosdevices"));
    ASSERT_TRUE(QFile::link(dir->path() + "/windows", home.path() + "/.wine/dosdevices/d:"));
    const QStringList args = {"--action", "all-albums", "--album-folders", "--path", "absolute"};
    const CliResult local = runLocal(args);
    // Wine's link is followed to the folder it names.
    const CliResult mapped = runWindows(args);
    ASSERT_EQ(mapped.exitCode, 0) << mapped.err.toStdString();
    // Paths reached through the link come out in canonical form, so the expectation swaps the
    // Windows-tree prefix for its canonical path.
    const QString canonical = QFileInfo(windowsAudio()).canonicalFilePath();
    QString expected = asMapped(local.out);
    expected.replace(windowsAudio() + "/", canonical + "/");
    EXPECT_EQ(mapped.out, expected);

    // Turned off, the catalogue is unmapped again: no file can be written
    // and one notice names the drive.
    const CliResult unmapped = runWindows(args + QStringList{"--no-wine-drives"});
    // Exit code 1: the run started but could not write into D:\Music.
    EXPECT_EQ(unmapped.exitCode, 1);
    EXPECT_TRUE(unmapped.out.contains("Failed to write D:\\Music\\")) << unmapped.out.toStdString();
    EXPECT_EQ(unmapped.out.count("No path rule maps"), 0);  // nothing was written, so no line was looked at
    EXPECT_EQ(unmapped.out.count("tracks created in"), 0);
}

TEST_F(WindowsCatalogue, CopiesIntoOneFolderAreTheMappedFiles) {
    const QString localOut = out.path() + "/local", windowsOut = out.path() + "/windows";
    const CliResult local = runLocal({"--action", "all-albums", "--folder", localOut, "--name", "all"});
    const CliResult mapped = runWindows(
        {"--action", "all-albums", "--folder", windowsOut, "--name", "all", "--map", rule(), "--no-wine-drives"});
    ASSERT_EQ(local.exitCode, 0) << local.err.toStdString();
    ASSERT_EQ(mapped.exitCode, 0) << mapped.err.toStdString();
    // Both runs copy audio into their own folder, so the output folder path is swapped as well.
    EXPECT_EQ(mapped.out, asMapped(local.out, localOut, windowsOut));
    // The playlist bytes must match with no path mapped at all, so its lines cannot name either
    // audio tree.
    EXPECT_EQ(readFile(windowsOut + "/all.m3u"), readFile(localOut + "/all.m3u"));
    const QStringList copied = QDir(localOut).entryList({"*.mp3", "*.flac"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(copied.isEmpty());
    // The same audio file names are copied in both runs, compared in name order.
    EXPECT_EQ(QDir(windowsOut).entryList({"*.mp3", "*.flac"}, QDir::Files, QDir::Name), copied);
    for (const QString& name : copied)
        EXPECT_EQ(readFile(windowsOut + "/" + name), readFile(localOut + "/" + name)) << name.toStdString();
}

TEST_F(WindowsCatalogue, HostPathsKeepTheHostsFormAndUnmappedLinesAreCounted) {
    const QString keptOut = out.path() + "/kept", unmappedOut = out.path() + "/unmapped";
    const QStringList args = {"--action", "all-albums", "--path", "absolute", "--name", "all"};
    QDir().mkpath(keptOut);
    QDir().mkpath(unmappedOut);
    // --host-paths keeps the D:\Music form in the playlist even though a rule is given.
    const CliResult kept =
        runWindows(args + QStringList{"--folder", keptOut, "--map", rule(), "--no-wine-drives", "--host-paths"});
    const CliResult unmapped = runWindows(args + QStringList{"--folder", unmappedOut, "--no-wine-drives"});
    ASSERT_EQ(kept.exitCode, 0) << kept.err.toStdString();
    ASSERT_EQ(unmapped.exitCode, 0) << unmapped.err.toStdString();
    const QStringList keptLines = lines(keptOut + "/all.m3u");
    // The kept run and the unmapped run write identical lines, so --host-paths changes what is
    // checked, not what is written.
    EXPECT_EQ(keptLines, lines(unmappedOut + "/all.m3u"));
    // The pattern matches lines starting with D:\Music\. The backslashes are escaped once for C++
    // and once for the regex.
    const int windowsLines = int(keptLines.filter(QRegularExpression("^D:\\\\Music\\\\")).size());
    ASSERT_GT(windowsLines, 0);
    // Kept for a player on Windows, mapped lines are not looked for here;
    // unmapped ones name no file, and the run suggests a rule once.
    EXPECT_FALSE(kept.out.contains("No path rule maps"));
    // Every line of the unmapped file counts as missing. For example, a 40-line file gives "\t40
    // lines name no file on this computer\t".
    EXPECT_TRUE(unmapped.out.contains(QString("\t%1 lines name no file on this computer\t").arg(keptLines.size())))
        << unmapped.out.toStdString();
    // The suggestion names the drive rather than each file, and it appears exactly once.
    EXPECT_EQ(unmapped.out.count("No path rule maps D:\\:"), 1) << unmapped.out.toStdString();
}

TEST_F(WindowsCatalogue, HostExportsAreMappedLineByLine) {
    const QString localOut = out.path() + "/local", windowsOut = out.path() + "/windows";
    const QStringList args = {"--action", "all-playlists", "--name", "lists", "--path", "absolute"};
    CliResult local, mapped;
    {
        setHostFolders(localAudio(), localAudio());
        auto host = bus().startHost({"--database", localCatalogue()});
        ASSERT_TRUE(host);
        local = runCommandLine(args + QStringList{"--folder", localOut, "--no-wine-drives"});
        // The host is stopped and its bus name must be gone before the next host registers the
        // same name.
        stopProcess(*host);
        PrivateBus::waitForNameGone("CATraxx.DataServer");
    }
    {
        setHostFolders("D:\\Music", "D:\\Music");
        auto host = bus().startHost({"--database", windowsCatalogue()});
        ASSERT_TRUE(host);
        mapped = runCommandLine(args + QStringList{"--folder", windowsOut, "--map", rule(), "--no-wine-drives"});
        stopProcess(*host);
        PrivateBus::waitForNameGone("CATraxx.DataServer");
    }
    ASSERT_EQ(local.exitCode, 0) << local.err.toStdString();
    ASSERT_EQ(mapped.exitCode, 0) << mapped.err.toStdString();
    // Rows and the playlist lines must match after mapping, and the same set of files must be
    // written in each folder.
    EXPECT_EQ(mapped.out, asMapped(local.out, localOut, windowsOut));
    EXPECT_EQ(lines(windowsOut + "/lists.m3u"), mappedLines(lines(localOut + "/lists.m3u")));
    EXPECT_EQ(QDir(windowsOut).entryList(QDir::Files, QDir::Name), QDir(localOut).entryList(QDir::Files, QDir::Name));
}

// Without a host, the playlists come straight from the catalogue file: the
// same lines as the stand-in host's exports, in the same order.
TEST_F(WindowsCatalogue, CataloguePlaylistsFromTheFileAreTheHostsExports) {
    struct Case {
        QString action;
        QString selected;
        QString name;
    };
    // The selection is passed to the host and, on the file run, on the command line, so both runs
    // see the same selection.
    const Case cases[] = {
        {"all-playlists", "", "all"},
        {"selected-playlists", "Playlist,1,3", "some"},
    };
    for (const Case& c : cases) {
        const QString hostOut = out.path() + "/host-" + c.name, fileOut = out.path() + "/file-" + c.name;
        const QStringList args = {"--name", c.name, "--path", "absolute", "--no-wine-drives"};
        setHostFolders(localAudio(), localAudio());
        auto host = bus().startHost({"--database", localCatalogue(), "--selected", c.selected});
        ASSERT_TRUE(host);
        // With no --database, this run takes its playlists from the host.
        const CliResult fromHost = runCommandLine(QStringList{"--action", c.action, "--folder", hostOut} + args);
        stopProcess(*host);
        PrivateBus::waitForNameGone("CATraxx.DataServer");
        // With --database and no host running, the same action reads the catalogue file directly.
        const CliResult fromFile =
            runCommandLine(QStringList{"--action", c.action, "--folder", fileOut, "--database", localCatalogue(), "--selected",
                               c.selected} + args);
        ASSERT_EQ(fromHost.exitCode, 0) << fromHost.err.toStdString();
        ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err.toStdString() << fromFile.out.toStdString();
        QString expectedRows = fromHost.out;
        // Only the output folder differs between the two runs, so swapping it must make the rows
        // identical.
        expectedRows.replace(hostOut, fileOut);
        EXPECT_EQ(fromFile.out, expectedRows) << c.name.toStdString();
        const QStringList exported = lines(hostOut + "/" + c.name + ".m3u");
        EXPECT_FALSE(exported.isEmpty());
        EXPECT_EQ(lines(fileOut + "/" + c.name + ".m3u"), exported) << c.name.toStdString();
        EXPECT_EQ(QDir(fileOut).entryList(QDir::Files, QDir::Name), QDir(hostOut).entryList(QDir::Files, QDir::Name));
    }
    // And from a catalogue made on Windows, through the map.
    const QString localOut = out.path() + "/host-all", windowsOut = out.path() + "/mapped";
    // host-all was written by the first case's host run, so the mapped run is compared with the
    // host's export of all playlists.
    const CliResult mapped = runWindows({"--action", "all-playlists", "--name", "all", "--path", "absolute",
                                         "--folder", windowsOut, "--map", rule(), "--no-wine-drives"});
    ASSERT_EQ(mapped.exitCode, 0) << mapped.err.toStdString();
    EXPECT_EQ(lines(windowsOut + "/all.m3u"), mappedLines(lines(localOut + "/all.m3u")));
}

// The formats' path forms start from the mapped files: relative lines reach
// the files the absolute lines name, and a rewrite of the audio folder's start
// (given without its start) names them for another device.
TEST_F(WindowsCatalogue, PathFormsOfOtherFormatsStartFromTheMappedFiles) {
    // The playlist folder sits inside the Windows audio tree, so from-playlist lines can climb out
    // of it with "../".
    const QString playlistFolder = windowsAudio() + "/lists", absoluteOut = out.path() + "/absolute",
                  rewrittenOut = out.path() + "/rewritten";
    for (const QString& folder : {playlistFolder, absoluteOut, rewrittenOut})
        QDir().mkpath(folder);
    const QStringList args = {"--action", "all-albums", "--name", "all", "--map", rule(), "--no-wine-drives",
                              "--overwrite"};
    const CliResult absolute = runWindows(args + QStringList{"--folder", absoluteOut, "--path", "absolute"});
    const CliResult relative =
        runWindows(args + QStringList{"--folder", playlistFolder, "--format", "m3u8", "--path", "from-playlist"});
    const CliResult rewritten = runWindows(args + QStringList{"--folder", rewrittenOut, "--path", "absolute",
                                                              "--prefix", "=smb://nas/music"});
    for (const CliResult* r : {&absolute, &relative, &rewritten})
        ASSERT_EQ(r->exitCode, 0) << r->err.toStdString() << r->out.toStdString();

    // (a track whose audio link names no file at all is an empty line)
    const QRegularExpression entry("^[^#]");
    // "^[^#]" needs a first character other than '#', so it drops comment lines and empty lines
    // alike.
    const QStringList files = lines(absoluteOut + "/all.m3u").filter(entry);
    const QStringList entries = lines(playlistFolder + "/all.m3u8").filter(entry);
    const QStringList rewrittenLines = lines(rewrittenOut + "/all.m3u").filter(entry);
    ASSERT_GT(files.size(), 0);
    // All three lists have the same length, so they can be compared by position.
    ASSERT_EQ(entries.size(), files.size());
    ASSERT_EQ(rewrittenLines.size(), files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        ASSERT_TRUE(files[i].startsWith(windowsAudio() + "/")) << files[i].toStdString();
        EXPECT_TRUE(entries[i].startsWith("../")) << entries[i].toStdString();
        // For example, <playlistFolder>/../Artist/x.mp3 cleans to <windowsAudio>/Artist/x.mp3, the
        // absolute file's line.
        EXPECT_EQ(QDir::cleanPath(playlistFolder + "/" + entries[i]), files[i]);
        EXPECT_EQ(rewrittenLines[i], "smb://nas/music/" + files[i].mid(windowsAudio().size() + 1));
    }
    // The catalogue's missing files are missing in both local forms; rewritten
    // lines are not looked for here.
    const auto missingNotice = [](const QString& out) {
        // Takes the first count found in the output, or 0 when no notice was printed.
        const QRegularExpressionMatch m = QRegularExpression("\\t(\\d+) lines name no file").match(out);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    EXPECT_GT(missingNotice(absolute.out), 0);
    // Empty lines count toward the absolute file's missing notice, but the relative file writes no
    // entry for them. The relative count is therefore lower by exactly that number.
    const int emptyLines = int(lines(absoluteOut + "/all.m3u").count(QString()));  // not written as entries
    EXPECT_EQ(missingNotice(relative.out), missingNotice(absolute.out) - emptyLines);
    // Rewritten lines name no local path, so no notice is printed and the helper gives 0.
    EXPECT_EQ(missingNotice(rewritten.out), 0) << rewritten.out.toStdString();
}
