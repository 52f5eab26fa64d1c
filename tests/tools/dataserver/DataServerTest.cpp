// The stand-in host as a user and ZEMlisto meet it: its command line, its
// bus name, its properties, its registry settings and its playlist export.
#include "host/TDataServer.h"
#include "platform/RegistryIniFile.h"
#include "tests/dao/JetTestSupport.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnv.h"
#include "tools/jet/CatalogueGenerator.h"
#include "tools/jet/JetWriter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace zemtest;

namespace {

// Exit code and both outputs of one run of the host program that is expected to end by itself.
struct HostRun {
    int exitCode;
    QString out, err;
};

// Waits up to 10 s, then reads everything each stream collected, decoded as UTF-8.
HostRun runHost(const QStringList& args) {
    QProcess p;
    p.start(dataServerProgram(), args);
    p.waitForFinished(10000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Each test may start one host; TearDown stops it and waits until the bus name is released, so the
// next test's host can claim it.
struct StandInHost : ::testing::Test {
    void TearDown() override {
        if (host)
            stopProcess(*host);
        PrivateBus::waitForNameGone("CATraxx.DataServer");
    }
    ScopedHome home;
    QTemporaryDir dir;
    std::unique_ptr<QProcess> host;
};

}  // namespace

TEST_F(StandInHost, ExplainsItselfAndRefusesWrongOptions) {
    // --help exits 0 and names every option and the export method; an unknown option exits 2 and
    // names it, and a missing catalogue exits 2.
    const HostRun help = runHost({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--database", "--selected", "--version", "--template-folder", "--audio-folder",
                               "--image-folder", "--editor", "--data-folder", "GenerateM3UPlaylist"})
        EXPECT_TRUE(help.out.contains(option)) << option;
    const HostRun bad = runHost({"--colour", "blue"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("colour"));
    const HostRun missing = runHost({"--database", dir.path() + "/nothing.mdb"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("catalogue file not found"));
}

TEST_F(StandInHost, ServesItsPropertiesOnceAndWritesTheHostSettings) {
    // The catalogue is an empty file, because this test reads only properties and never tables.
    QFile catalogue(dir.path() + "/cat.mdb");
    ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
    catalogue.close();
    host = bus().startHost({"--database", catalogue.fileName(), "--selected", "Playlist,4", "--version", "9.2",
                            "--template-folder", "/tpl", "--audio-folder", "/music/", "--image-folder", "/img",
                            "--editor", "/usr/bin/kate", "--data-folder", "/data/"});
    ASSERT_TRUE(host);
    TDataServer server;
    // The client attaches to the host started above; each getter below returns a value given on
    // that host's command line.
    server.ConnectToRunningInstance();
    EXPECT_EQ(server.Version(), "9.2");
    EXPECT_EQ(server.Database(), catalogue.fileName());
    EXPECT_EQ(server.TemplateFolder(), "/tpl");
    EXPECT_EQ(server.SelectedRecords(), "Playlist,4");
    // Setting and then reading the temp folder shows that the host keeps a client's write; extract
    // images is only set.
    server.SetTempFolder("/tmp/x/");
    EXPECT_EQ(server.TempFolder(), "/tmp/x/");
    server.SetExtractImages(true);

    // The audio folder, image folder, editor and data folder given on the command line come back
    // from the settings exactly, trailing slashes kept.
    platform::RegistryIniFile ini(std::make_shared<platform::RegistryHive>(), "Software\\Fnp\\CATraxx");
    EXPECT_EQ(ini.ReadString("Config", "DefaultFolderAudio", ""), "/music/");
    EXPECT_EQ(ini.ReadString("Config", "DefaultFolderImage", ""), "/img");
    EXPECT_EQ(ini.ReadString("Config", "XSLEditor", ""), "/usr/bin/kate");
    EXPECT_EQ(ini.ReadString("Config", "DataFolder", ""), "/data/");

    // A second host with no options exits 2 while the first owns the bus name, and says so.
    const HostRun second = runHost({});
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_TRUE(second.err.contains("already owned"));

    // Quit over the bus ends the host with exit code 0 within 5 s.
    server.Quit();
    EXPECT_TRUE(host->waitForFinished(5000));
    EXPECT_EQ(host->exitCode(), 0);
}

TEST_F(StandInHost, ExportsAPlaylistsAudioPathsInItsOrder) {
    const QString file = dir.path() + "/cat.mdb";
    jet::CatalogueOptions options;
    options.seed = 5;
    options.albums = 8;
    options.playlists = 4;
    jet::generateCatalogue(file.toStdString(), options);
    host = bus().startHost({"--database", file, "--audio-folder", "/music/"});
    ASSERT_TRUE(host);

    // the expected lines of each playlist, read with mdbtools
    const auto entries = jettest::mdbExport(file.toStdString(), "PlaylistTrack");
    // Each AudioFileLink row is read as track id, folder and file name; the multimap keeps a
    // track's files in the export's order, since equal keys keep their insertion order.
    const auto links = jettest::mdbExport(file.toStdString(), "AudioFileLink");
    std::multimap<std::string, std::pair<std::string, std::string>> linksByTrack;
    for (const auto& l : links.rows)
        linksByTrack.emplace(l[0], std::make_pair(l[1], l[2]));
    // An entry row is playlist id, track id and index; sorting the playlist's entries by (index,
    // track id as text) gives the order of the lines, and each track adds all of its linked files.
    const auto expectedLines = [&](int playlist) {
        std::vector<std::pair<int, std::string>> ofPlaylist;
        for (const auto& e : entries.rows)
            if (e[0] == std::to_string(playlist))
                ofPlaylist.emplace_back(std::stoi(e[2]), e[1]);
        std::stable_sort(ofPlaylist.begin(), ofPlaylist.end());
        QStringList expected;
        for (const auto& [index, track] : ofPlaylist) {
            auto range = linksByTrack.equal_range(track);
            for (auto it = range.first; it != range.second; ++it) {
                const QString folder = QString::fromStdString(it->second.first);
                const QString name = QString::fromStdString(it->second.second);
                const bool absolute = folder.startsWith("D:\\") || folder.startsWith("/");
                expected << (absolute ? folder + name : "/music/" + folder + name);
            }
        }
        return expected;
    };

    TDataServer server;
    server.ConnectToRunningInstance();
    const QString exportFile = dir.path() + "/export.m3u";
    {
        QFile old(exportFile);  // longer old contents are cut off
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(64 * 1024, 'x'));
    }
    // Exports go highest playlist first into the same file, so an export shorter than the one
    // before must cut the file rather than leave its tail.
    for (int playlist = options.playlists; playlist >= 1; --playlist) {
        QString written = exportFile;
        // The path is passed by reference and must come back unchanged.
        server.GenerateM3UPlaylist(playlist, written);
        EXPECT_EQ(written, exportFile);
        const QByteArray bytes = readFile(exportFile);
        // Each export starts with a UTF-8 byte order mark and ends every line with CRLF; the empty
        // piece after the last CRLF is dropped before comparing.
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
        lines.removeLast();
        const QStringList expected = expectedLines(playlist);
        // An empty expectation would make the comparison prove nothing.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(lines, expected) << "playlist " << playlist;
    }

    QString unknown = dir.path() + "/unknown.m3u";
    // An unknown playlist id throws DataServerError naming the id, and no file is left at the
    // requested path.
    try {
        server.GenerateM3UPlaylist(999, unknown);
        ADD_FAILURE() << "an unknown playlist was exported";
    } catch (const DataServerError& e) {
        EXPECT_TRUE(e.message().contains("999")) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.path() + "/unknown.m3u"));
}

TEST_F(StandInHost, ADamagedPlaylistTableIsReadOnceAndEveryExportSaysWhy) {
    const QString file = dir.path() + "/cat.mdb";
    jet::CatalogueOptions options;
    options.seed = 5;
    options.albums = 8;
    options.playlists = 4;
    jet::generateCatalogue(file.toStdString(), options);
    // The catalogue is damaged in place: one byte at the start of the first data page reached from
    // the PlaylistType definition is overwritten, and the file is written back.
    std::string damaged = jettest::readAll(file.toStdString());
    const auto pages = jettest::jetpages::dataPages(damaged, jettest::jetpages::definitionPage(damaged, "PlaylistType"));
    ASSERT_FALSE(pages.empty());
    damaged[pages.front() * jettest::jetpages::PageSize] = 0x03;
    jettest::writeAll(file.toStdString(), damaged);
    const QString counter = dir.path() + "/starts";
    // ZEM_JETREAD is set only around the host's start, so the host runs the counting reader, which
    // records each start in counter; right after, the previous value is restored, or the variable
    // is unset if isNull shows it was absent.
    const QByteArray saved = qgetenv("ZEM_JETREAD");
    qputenv("ZEM_JETREAD", QFile::encodeName(jettest::countingReader(dir.path(), counter)));
    host = bus().startHost({"--database", file});
    if (saved.isNull()) qunsetenv("ZEM_JETREAD");
    else qputenv("ZEM_JETREAD", saved);
    ASSERT_TRUE(host);

    TDataServer server;
    server.ConnectToRunningInstance();
    QStringList messages;
    for (int playlist = 1; playlist <= options.playlists; ++playlist) {
        QString written = dir.path() + "/export.m3u";
        try {
            server.GenerateM3UPlaylist(playlist, written);
            ADD_FAILURE() << "a playlist of a damaged table was exported";
        } catch (const DataServerError& e) {
            messages << e.message();
        }
    }
    ASSERT_EQ(messages.size(), options.playlists);
    EXPECT_TRUE(messages[0].contains("Cannot read table Playlist")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("damaged")) << messages[0].toStdString();
    // filter keeps the messages that contain the first one, so keeping all four shows every export
    // gives that same text; a single reader start shows the table was read once and the failure
    // was then kept.
    EXPECT_EQ(messages.filter(messages[0]).size(), options.playlists);
    EXPECT_EQ(jettest::readerStarts(counter), 1);
}

TEST_F(StandInHost, ExportsHoldEachEntrysFirstAudioFileInTheEntriesOrder) {
    using jet::ColumnKind;
    using V = jet::Value;
    // Written by hand with just the tables and columns this test needs, so each row's effect on
    // the export can be traced.
    const QString file = dir.path() + "/hand.mdb";
    {
        jet::JetWriter w(file.toStdString());
        const int playlists = w.addTable("Playlist", {{"PlaylistID", ColumnKind::LongInteger}});
        for (int id : {1, 2, 3})
            w.addRow(playlists, {V::integer(id)});
        const int entries = w.addTable("PlaylistTrack", {{"PlaylistID", ColumnKind::LongInteger},
                                                         {"TrackID", ColumnKind::LongInteger},
                                                         {"Index", ColumnKind::Integer}});
        const std::vector<std::vector<V>> rows = {
            {V::integer(1), V::integer(20), V::integer(2)},
            {V::integer(1), V::integer(30), V::null()},      // no index: first
            {V::integer(1), V::null(), V::integer(1)},       // no track: nothing
            {V::integer(1), V::integer(10), V::integer(2)},  // same index: by track
            {V::integer(1), V::integer(99), V::integer(3)},  // no audio file: nothing
            {V::integer(2), V::integer(10), V::integer(1)},
            {V::integer(7), V::integer(10), V::integer(1)},  // not a playlist of the catalogue
        };
        for (const auto& row : rows)
            w.addRow(entries, row);
        const int links = w.addTable("AudioFileLink", {{"TrackID", ColumnKind::LongInteger},
                                                       {"Folder", ColumnKind::Text, 255},
                                                       {"Filename", ColumnKind::Text, 255}});
        w.addRow(links, {V::integer(20), V::text("/m/"), V::text("twenty.mp3")});
        w.addRow(links, {V::integer(10), V::text("/m/"), V::text("ten.mp3")});
        w.addRow(links, {V::integer(30), V::text("/m/"), V::text("thirty.mp3")});
        // Track 10 has two files; only the one added first is exported.
        w.addRow(links, {V::integer(10), V::text("/m/"), V::text("ten, second file.mp3")});
        // A link with no track belongs to no entry.
        w.addRow(links, {V::null(), V::text("/m/"), V::text("nobody's.mp3")});
        // finish completes the file, and the block ends the writer before the host is started on
        // it.
        w.finish();
    }
    host = bus().startHost({"--database", file});
    ASSERT_TRUE(host);
    TDataServer server;
    server.ConnectToRunningInstance();
    // Tracing playlist 1: the entry with no index comes first (thirty); the entry with no track
    // gives nothing; the two entries with index 2 go by track, 10 before 20 (ten, twenty); track
    // 99 has no file. Playlist 3 has no entries, so its export holds only the byte order mark.
    const struct {
        int playlist;
        QByteArray lines;
    } cases[] = {
        {1, "/m/thirty.mp3\r\n/m/ten.mp3\r\n/m/twenty.mp3\r\n"},
        {2, "/m/ten.mp3\r\n"},
        {3, ""},
    };
    for (const auto& c : cases) {
        QString exportFile = dir.path() + QString("/export-%1.m3u").arg(c.playlist);
        server.GenerateM3UPlaylist(c.playlist, exportFile);
        EXPECT_EQ(readFile(exportFile), "\xEF\xBB\xBF" + c.lines) << "playlist " << c.playlist;
    }
    QString unlisted = dir.path() + "/export-7.m3u";
    // Playlist 7 has entries but no Playlist row, so exporting it throws.
    EXPECT_THROW(server.GenerateM3UPlaylist(7, unlisted), DataServerError);
}

// The stand-in's own interface: its client opens a catalogue and sets the
// selection, and the host remembers the catalogue for a start on demand.
TEST_F(StandInHost, OpensACatalogueForItsClientAndRemembersIt) {
    const QString file = dir.path() + "/cat.mdb";
    jet::CatalogueOptions options;
    options.seed = 3;
    options.albums = 4;
    options.playlists = 2;
    jet::generateCatalogue(file.toStdString(), options);
    const QString notACatalogue = dir.path() + "/notes.mdb";
    writeFile(notACatalogue, "these are no tables");

    // Started with no options, the host has no catalogue until its client opens one.
    host = bus().startHost({});
    ASSERT_TRUE(host);
    const auto standIn = [](const char* method, const QString& argument) {
        QDBusMessage call = QDBusMessage::createMethodCall("CATraxx.DataServer", "/CATraxx/DataServer",
                                                           "CATraxx.StandIn", method);
        call << argument;
        return QDBusConnection::sessionBus().call(call);
    };
    TDataServer server;
    server.ConnectToRunningInstance();
    EXPECT_EQ(server.Database(), "") << "no catalogue without --database or --open-last";

    struct {
        QString file;
        const char* says;
    } refused[] = {
        {dir.path() + "/none.mdb", "Catalogue file not found"},
        {notACatalogue, "Cannot open"},
    };
    // A missing file and a file that is no catalogue are each refused with their own message, and
    // the database stays empty after each refusal.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.file.toStdString());
        const QDBusMessage reply = standIn("OpenCatalogue", c.file);
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_TRUE(reply.errorMessage().contains(c.says)) << reply.errorMessage().toStdString();
        EXPECT_EQ(server.Database(), "");
    }

    ASSERT_EQ(standIn("OpenCatalogue", file).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(server.Database(), file);
    QString written = dir.path() + "/list.m3u";
    server.GenerateM3UPlaylist(1, written);
    EXPECT_FALSE(readFile(written).isEmpty()) << "the opened catalogue's playlists are exported";
    // The text given to SetSelection is what SelectedRecords returns afterwards.
    ASSERT_EQ(standIn("SetSelection", "Album,1,3").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(server.SelectedRecords(), "Album,1,3");
    platform::RegistryIniFile ini(std::make_shared<platform::RegistryHive>(), "Software\\Fnp\\CATraxx");
    // The opened catalogue is stored as LastDatabase in the host's settings.
    EXPECT_EQ(ini.ReadString("Config", "LastDatabase", ""), file);

    // The host is restarted twice: with --open-last the stored catalogue is open again, and with
    // no options none is. The old host must end and release its name before the new one can claim
    // it, and the client reconnects each time.
    for (const auto& [args, database] : {std::pair{QStringList{"--open-last"}, file}, std::pair{QStringList{}, QString()}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        server.Quit();
        ASSERT_TRUE(host->waitForFinished(5000));
        ASSERT_TRUE(PrivateBus::waitForNameGone("CATraxx.DataServer"));
        host = bus().startHost(args);
        ASSERT_TRUE(host);
        server.ConnectToRunningInstance();
        EXPECT_EQ(server.Database(), database);
    }
}

TEST_F(StandInHost, RefusesExportTargetsThatNameNoFolderHere) {
    const QString file = dir.path() + "/cat.mdb";
    jet::CatalogueOptions options;
    options.seed = 5;
    options.albums = 2;
    options.playlists = 1;
    jet::generateCatalogue(file.toStdString(), options);
    host = bus().startHost({"--database", file});
    ASSERT_TRUE(host);
    // The host's working folder is read from the /proc link of its process, so a write that lands
    // relative to it would show.
    const QString hostFolder = QFileInfo("/proc/" + QString::number(host->processId()) + "/cwd").symLinkTarget();
    ASSERT_FALSE(hostFolder.isEmpty());
    const QStringList before = QDir(hostFolder).entryList(QDir::Files);

    TDataServer server;
    server.ConnectToRunningInstance();
    // A drive-letter path, a UNC path, two relative paths and a path into a missing folder are
    // each refused, with a message that begins Cannot write followed by the path as asked.
    for (const QString& target : {QString(R"(D:\x.m3u)"), QString(R"(\\server\share\x.m3u)"), QString("x.m3u"),
                                  QString("sub/x.m3u"), dir.path() + "/missing/x.m3u"}) {
        QString asked = target;
        try {
            server.GenerateM3UPlaylist(1, asked);
            ADD_FAILURE() << "written: " << target.toStdString();
        } catch (const DataServerError& e) {
            EXPECT_TRUE(e.message().startsWith("Cannot write " + target)) << e.message().toStdString();
        }
    }
    // Nothing new appears in the host's working folder, where the relative targets would have
    // gone; an absolute path into an existing folder is then written.
    EXPECT_EQ(QDir(hostFolder).entryList(QDir::Files), before) << "nothing written in the host's working folder";
    QString good = dir.path() + "/x.m3u";
    server.GenerateM3UPlaylist(1, good);
    EXPECT_TRUE(QFile::exists(good));
}

TEST_F(StandInHost, EndsWhenItsSessionBusCloses) {
    QProcess lonely;
    {
        // The host gets a bus of its own for this block, so that bus can be ended while the host
        // runs.
        PrivateBus ownBus;  // the host's bus only, ended below
        ASSERT_TRUE(ownBus.ok());
        lonely.start(dataServerProgram(), {"--version", "9.1"});
        ASSERT_TRUE(lonely.waitForStarted());
        QDeadlineTimer deadline(10000);
        QByteArray out;
        // Reads stdout until the host says it is serving, for at most 10 s.
        while (!out.contains("serving") && !deadline.hasExpired()) {
            lonely.waitForReadyRead(200);
            out += lonely.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("serving")) << out.toStdString();
    }
    // Leaving the block ended the bus; the host must then exit normally within 5 s and say on
    // stderr that the session bus is gone.
    EXPECT_TRUE(lonely.waitForFinished(5000)) << "the host still runs without its bus";
    EXPECT_EQ(lonely.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(QString::fromUtf8(lonely.readAllStandardError()).contains("session bus"));
    // Kills the host only if it outlived the wait, so no host process is left behind.
    if (lonely.state() != QProcess::NotRunning)
        lonely.kill();
}
