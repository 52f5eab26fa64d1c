// zemlisto-run --check: rows for the lines a reader loses, the counts, the
// exit code; a run with a profile checks what it writes; extm3u gets no mark
// unless asked for.
#include "app/CommandLineRun.h"
#include "platform/RegistryIniFile.h"
#include "playlist/PlaylistCheck.h"
#include "tests/support/TestEnv.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>

using namespace zemtest;

TEST(CheckCommand, RowsCountsAndExitCodes) {
    ScopedHome home;
    const QString music = home.path() + "/music";
    writeFile(music + "/A/b.mp3", "audio");
    writeFile(music + "/A/#c.mp3", "audio");
    writeFile(music + "/A/good.m3u", "b.mp3\n./#c.mp3\n");
    writeFile(music + "/A/bad.m3u", "\xEF\xBB\xBF" "b.mp3\r\nA\\b.mp3\r\n" + (music + "/A/#c.mp3\r\n").toUtf8());

    const struct {
        QStringList args;
        int exitCode;
        QStringList rows;  // the printed lines, in order
    } cases[] = {
        {{"--check", "mpd", "--library", music, music + "/A/good.m3u"}, 0,
         {"0\tcheck\t2 lines read, 2 reach their file, 0 fail (mpd)\t" + music + "/A/good.m3u"}},
        {{"--check", "mpd", "--library", music, music + "/A/bad.m3u"}, 1,
         {"1\tcheck\ta UTF-8 byte-order mark stands before it: MPD reads the mark as part of the line\t" + music + "/A/bad.m3u:1",
          "1\tcheck\t\"\\\" is a name character on Linux for MPD: no file " + music + "/A/A\\b.mp3\t" + music + "/A/bad.m3u:2",
          "0\tcheck\t3 lines read, 1 reach their file, 2 fail (mpd)\t" + music + "/A/bad.m3u"}},
        {{"--check", "vlc", music + "/A/bad.m3u", music + "/A/none.m3u"}, 2, {}},
    };
    for (const auto& c : cases) {
        const CliResult r = runCommandLine(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << r.err.toStdString();
        if (!c.rows.isEmpty()) {
            EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts), c.rows);
        }
    }
    const CliResult vlc = runCommandLine({"--check", "vlc", music + "/A/bad.m3u", music + "/A/none.m3u"});
    EXPECT_TRUE(vlc.out.contains("\"#\"")) << vlc.out.toStdString();
    EXPECT_TRUE(vlc.out.contains("1\tcheck\tCannot read the playlist: ")) << vlc.out.toStdString();

    EXPECT_EQ(runCommandLine({"--check", "mpd", music + "/A/good.m3u"}).exitCode, 2) << "MPD needs its music folder";
    EXPECT_EQ(runCommandLine({"--check", "winamp", music + "/A/good.m3u"}).exitCode, 2);
    const CliResult list = runCommandLine({"--check", "list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_TRUE(list.out.startsWith("| reader |"));
}

TEST(CheckCommand, ARunWithAProfileChecksWhatItWrites) {
    ScopedHome home;
    const QString cat = home.path() + "/cat.mdb";
    jet::CatalogueOptions options;
    options.seed = 23;
    options.albums = 3;
    options.audioDir = (home.path() + "/music").toStdString();
    jet::generateCatalogue(cat.toStdString(), options);
    platform::RegistryIniFile host(std::make_shared<platform::RegistryHive>(home.registryFile()), "Software\\Fnp\\CATraxx");
    host.WriteString("Config", "DefaultFolderAudio", home.path() + "/music");
    const QString out = home.path() + "/out";
    QDir().mkpath(out);

    const QStringList run = {"--action", "all-albums", "--database", cat, "--folder", out, "--name", "All", "--overwrite"};
    // The music folder given: every line is in it, no notice.
    CliResult r = runCommandLine(run + QStringList{"--profile", "MPD stored playlist", "--library", home.path() + "/music"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("\tcheck\t")) << r.out.toStdString();
    // Another music folder: every line lies outside it, one notice for the file.
    r = runCommandLine(run + QStringList{"--profile", "MPD stored playlist", "--library", home.path() + "/elsewhere"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList notices = r.out.split('\n').filter("2\tcheck\t");
    ASSERT_EQ(notices.size(), 1) << r.out.toStdString();
    EXPECT_TRUE(notices[0].contains(" lines MPD will not find; the first: outside the library folders")) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].endsWith("\t" + out + "/All.m3u"));

    // extm3u: no mark before #EXTM3U unless --bom yes.
    for (const QString bom : {"", "yes"}) {
        QStringList args = run + QStringList{"--format", "extm3u"};
        if (!bom.isEmpty())
            args << "--bom" << bom;
        ASSERT_EQ(runCommandLine(args).exitCode, 0);
        EXPECT_EQ(readFile(out + "/All.m3u").startsWith("\xEF\xBB\xBF#EXTM3U"), !bom.isEmpty());
        EXPECT_TRUE(readFile(out + "/All.m3u").contains("#EXTM3U"));
    }

    const CliResult list = runCommandLine({"--profile", "list"});
    EXPECT_EQ(list.out.count("\n  reader: "), list.out.count("\n  format: ")) << "a reader line for each profile";
    EXPECT_TRUE(list.out.contains("  reader: mpd-stored\n"));
}

// The car profile on a catalogue with accented names: in album folders each
// line names the album's file as it is (UTF-8 after a mark, which Rockbox
// reads as UTF-8); in one folder the copies and lines are ASCII. Rockbox
// finds every line but those of files that could not be copied (the
// catalogue names files the disk lacks), and the playlists' names are safe for FAT.
TEST(CheckCommand, TheCarProfileNamesEveryFileInAlbumFoldersAndInOneFolder) {
    ScopedHome home;
    const QString cat = home.path() + "/cat.mdb";
    const QString music = home.path() + "/music";
    jet::CatalogueOptions options;
    options.seed = 29;
    options.albums = 6;
    options.audioDir = music.toStdString();
    jet::generateCatalogue(cat.toStdString(), options);
    platform::RegistryIniFile host(std::make_shared<platform::RegistryHive>(home.registryFile()), "Software\\Fnp\\CATraxx");
    host.WriteString("Config", "DefaultFolderAudio", music);
    const QString stick = home.path() + "/stick";
    QDir().mkpath(stick);
    const QStringList car = {"--action", "all-albums", "--database", cat, "--profile", "Car stereo / USB stick", "--overwrite"};
    const CliResult albums = runCommandLine(car + QStringList{"--album-folders"});
    ASSERT_EQ(albums.exitCode, 0) << albums.err.toStdString();
    EXPECT_FALSE(albums.out.contains("\tcheck\t")) << albums.out.toStdString();
    const CliResult one = runCommandLine(car + QStringList{"--folder", stick, "--name", "Mix: \"all\""});
    ASSERT_EQ(one.exitCode, 0) << one.err.toStdString();
    const QRegularExpressionMatch notFound = QRegularExpression("\t(\\d+) audiofiles not found\t").match(one.out);
    ASSERT_TRUE(notFound.hasMatch()) << "the catalogue names files the disk lacks: " << one.out.toStdString();
    QStringList playlists;
    for (QDirIterator it(home.path(), {"*.m3u"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) playlists << it.next();
    ASSERT_EQ(playlists.size(), 7) << playlists.join('\n').toStdString();
    int accented = 0;
    for (const QString& file : playlists) {
        const QByteArray bytes = readFile(file);
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << file.toStdString();
        const bool ascii = std::all_of(bytes.begin() + 3, bytes.end(), [](char c) { return (c & 0x80) == 0; });
        accented += ascii ? 0 : 1;
        EXPECT_FALSE(QFileInfo(file).fileName().contains(QRegularExpression("[\\\\:*?\"<>|]"))) << file.toStdString();
        const TPlaylistCheck check = CheckPlaylistFile(file, *ReaderRulesFor("rockbox"), {});
        if (!file.startsWith(stick)) {
            EXPECT_TRUE(check.Passes()) << file.toStdString();
            continue;
        }
        EXPECT_TRUE(ascii) << "copies and their lines are ASCII";
        int uncopied = 0;
        for (const QByteArray& line : bytes.mid(3).split('\n'))
            uncopied += !line.trimmed().isEmpty() && !QFileInfo::exists(stick + "/" + QString::fromUtf8(line.trimmed())) ? 1 : 0;
        // Each line without its copy is of a source the run did not find (two tracks may share a name).
        EXPECT_GT(uncopied, 0);
        EXPECT_LE(uncopied, notFound.captured(1).toInt());
        ASSERT_FALSE(check.Failures.isEmpty());
        EXPECT_TRUE(check.Failures.first().Reason.startsWith("no file ")) << check.Failures.first().Reason.toStdString();
    }
    EXPECT_GE(accented, 2) << "the catalogue's accented names are in the album folders' lines";
}
