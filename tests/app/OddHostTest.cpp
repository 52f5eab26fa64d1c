// A host that misbehaves: exports it answers for without writing them, writes
// elsewhere or points at things that are no file, and properties it cannot
// read. Playlist runs keep going with an error row per playlist; the command
// line stops with a message and exit code 2 before anything is written.
#include "catalogue/ZEMsql.h"
#include "host/TDataServer.h"
#include "platform/PartFile.h"
#include "playlist/ProcessingRun.h"
#include "tests/playlist/RecordingReporter.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnv.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zemtest;

namespace {

// Returns null when the host fails to start within 5 s or never takes the bus name; every caller
// ASSERTs on the result.
std::unique_ptr<QProcess> startOddHost(const QStringList& args) {
    bus();  // the test program's private bus, made on first use
    auto process = std::make_unique<QProcess>();
    process->setProgram(buildDir() + "/bin/zem-test-odd-host");
    process->setArguments(args);
    // Forwarding sends the host's output straight to the test's own output instead of buffering it
    // unread.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    if (!process->waitForStarted(5000) || !PrivateBus::waitForName("CATraxx.DataServer")) {
        stopProcess(*process);
        return nullptr;
    }
    return process;
}

struct OddHost : ::testing::Test {
    // One catalogue is generated for the whole suite (seed 5, 4 albums, 3 playlists), so the
    // playlist test expects exactly 3 IDs. The generated file goes away when TearDownTestSuite
    // deletes dir.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        jet::CatalogueOptions options;
        options.seed = 5;
        options.albums = 4;
        options.playlists = 3;
        jet::generateCatalogue(catalogue().toStdString(), options);
    }
    static void TearDownTestSuite() { delete dir; }
    static QString catalogue() { return dir->path() + "/cat.mdb"; }

    void TearDown() override {
        if (host)
            stopProcess(*host);
        PrivateBus::waitForNameGone("CATraxx.DataServer");
    }
    // Uses EXPECT because gtest ASSERTs cannot be used in a function that returns a value.
    QList<int> playlistIds() {
        std::unique_ptr<DAORecordset> rs;
        QList<int> ids;
        EXPECT_TRUE(OpenAllPlaylists(*db, rs));
        for (; !rs->GetEOF(); rs->MoveNext()) ids << rs->GetCollect("PlaylistID").toInt();
        return ids;
    }
    // An all-playlists run into out/list.m3u with absolute paths.
    bool runPlaylists(RecordingReporter& reporter) {
        // Each run opens a new connection to whichever host is running at that moment.
        TDataServer server;
        server.ConnectToRunningInstance();
        reporter.answerAppend = false;  // each case writes the file anew
        // The third folder, temp with a trailing slash, is the temporary folder. The test checks
        // afterwards that no exports are left in it.
        TProcessingRun run(*db, &server, TCatalogueFolders{"", "", temp.path() + "/"}, reporter);
        TRunRequest request;
        request.BareNames = false;
        request.Action = TAction::AllPlaylists;
        request.SelectedFolder = out.path();
        request.M3uFilename = "list";
        // TotalToProcess is the number of playlists, which is 3 for this catalogue.
        request.TotalToProcess = int(playlistIds().size());
        return run.Run(request);
    }

    static inline QTemporaryDir* dir = nullptr;
    std::unique_ptr<DAODatabase> db = DAOLocalEngine().OpenDatabase(catalogue());
    // temp is the run's temporary folder, out receives list.m3u, and elsewhere stands for a folder
    // outside both.
    QTemporaryDir temp, out, elsewhere;
    std::unique_ptr<QProcess> host;
};

// Two lines per playlist; IDs 1, 2 and 3, for example, give six lines, from
// /nowhere/playlist-1-a.mp3 to /nowhere/playlist-3-b.mp3.
QStringList exportLines(const QList<int>& ids) {
    QStringList lines;
    for (int id : ids)
        lines << QString("/nowhere/playlist-%1-a.mp3").arg(id) << QString("/nowhere/playlist-%1-b.mp3").arg(id);
    return lines;
}

}  // namespace

TEST_F(OddHost, ExportsAreCheckedAndNothingOutsideIsDeleted) {
    const QList<int> ids = playlistIds();
    ASSERT_EQ(ids.size(), 3);
    // Reading a FIFO with no writer blocks, so this answer checks that the run never opens it for
    // reading; the 20 s limit below would catch a hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(elsewhere.path() + "/fifo.m3u").constData(), 0600), 0);
    writeFile(elsewhere.path() + "/small.m3u", "/nowhere/small.mp3\r\n");
    {
        QFile big(elsewhere.path() + "/big.m3u");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // qint64(40) << 20 is 41943040 bytes (40 MiB).
        ASSERT_TRUE(big.resize(qint64(40) << 20));  // no export is this large
    }
    QDir().mkpath(temp.path() + "/host");
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());  // a relative answer must not find small.m3u here
    const struct {
        const char* mode;
        bool exported;
        QStringList left;  // what the host's answers leave in the folder elsewhere afterwards
    } cases[] = {
        {"normal", true, {}},
        {"untouched", false, {}},
        {"elsewhere:ELSEWHERE", true, {"playlist-%1.m3u"}},
        {"elsewhere:TEMP/host", true, {}},
        {"path:/dev/zero", false, {}},
        {"path:ELSEWHERE/fifo.m3u", false, {}},
        {"path:ELSEWHERE/big.m3u", false, {}},
        {"path:ELSEWHERE", false, {}},
        {"path:small.m3u", false, {}},
        {"path:D:\\small.m3u", false, {}},
    };
    for (const auto& c : cases) {
        // For example, "elsewhere:TEMP/host" becomes elsewhere:<temp path>/host.
        QString mode = QString(c.mode).replace("ELSEWHERE", elsewhere.path()).replace("TEMP", temp.path());
        SCOPED_TRACE(mode.toStdString());
        host = startOddHost({"--database", catalogue(), "--export", mode});
        ASSERT_TRUE(host);
        RecordingReporter reporter;
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(runPlaylists(reporter));
        EXPECT_LT(timer.elapsed(), 20000) << "nothing is waited on or read without end";

        QVector<ResultRow> errors;
        for (const ResultRow& row : reporter.rows)
            if (row.kind == 1) errors << row;
        QVector<ResultRow> expectedErrors;
        // When nothing is exported there is one error row per playlist, plus a row saying list.m3u
        // was kept.
        if (!c.exported) {
            for (int id : ids)
                expectedErrors.push_back({1, "Error", QString("Failed to get PlaylistID %1 from CATraxx").arg(id), ""});
            // a run that read none of its playlists keeps the file of an earlier run
            expectedErrors.push_back({1, "Error", "Kept as it was: not all its playlists could be read", out.path() + "/list.m3u"});
        }
        EXPECT_EQ(errors, expectedErrors);
        const QStringList lines = exportLines(ids);
        // Holds in both situations: an exporting case writes these lines, and a non-exporting case
        // keeps the file an earlier case wrote. This depends on "normal" running first.
        EXPECT_EQ(SplitLines(DecodeByMark(readFile(out.path() + "/list.m3u"), TMissingMark::Utf8)), lines);
        // The success row, for example "6 tracks created in", appears only when the export worked.
        EXPECT_EQ(reporter.rows.contains(
                      ResultRow{0, "m3u-file", QString("%1 tracks created in").arg(lines.size()), out.path() + "/list.m3u"}),
                  c.exported);
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList()) << "exports in the temporary folder go";
        EXPECT_EQ(QDir(temp.path() + "/host").entryList(QDir::Files), QStringList());

        // Only "elsewhere:ELSEWHERE" lists names here. The host writes playlist-<id>.m3u into
        // elsewhere, and each of those files must stay and be logged once.
        QStringList left, logged;
        for (const QString& name : c.left)
            for (int id : ids) {
                left << name.arg(id);
                logged << "frmMain.ProcessPlaylists - The host's export " + elsewhere.path() + "/" + name.arg(id) +
                              " lies outside the temporary folder and was left in place";
            }
        // The three prepared files always stay. Sorting matches entryList's name order.
        left << "big.m3u" << "fifo.m3u" << "small.m3u";
        left.sort();
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), left);
        EXPECT_EQ(readFile(elsewhere.path() + "/small.m3u"), QByteArray("/nowhere/small.mp3\r\n"));
        for (const QString& line : logged) EXPECT_TRUE(reporter.log.contains(line)) << line.toStdString();
        // Removing the host's files lets the next case start with only the three prepared ones.
        for (const QString& name : c.left)
            for (int id : ids) QFile::remove(elsewhere.path() + "/" + name.arg(id));

        stopProcess(*host);
        host.reset();
        PrivateBus::waitForNameGone("CATraxx.DataServer");
    }
    // Restores the working directory that was changed for the relative-path case.
    QDir::setCurrent(cwd);
}

TEST_F(OddHost, CommandLineStopsWithAMessageWhenAPropertyCannotBeRead) {
    ScopedHome home;
    const QString outFile = out.path() + "/list.m3u";
    for (const char* property : {"Version", "Database", "TemplateFolder", "TempFolder", "SelectedRecords"}) {
        SCOPED_TRACE(property);
        // For each property in turn, the host fails to read that property. zemlisto-run must then
        // exit normally with code 2 and a "<property> cannot be read" message, print no
        // uncaught-exception text and nothing on stdout, and must not create list.m3u.
        host = startOddHost({"--database", catalogue(), "--selected", "Album,1", "--fail", property});
        ASSERT_TRUE(host);
        QProcess cli;
        cli.start(buildDir() + "/bin/zemlisto-run",
                  {"--action", "all-albums", "--folder", out.path(), "--name", "list"});
        ASSERT_TRUE(cli.waitForFinished(60000));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cli.exitCode(), 2) << err.toStdString();
        EXPECT_TRUE(err.contains(QString(property) + " cannot be read")) << err.toStdString();
        EXPECT_FALSE(err.contains("terminate called")) << err.toStdString();
        EXPECT_TRUE(cli.readAllStandardOutput().isEmpty());
        EXPECT_FALSE(QFile::exists(outFile));
        stopProcess(*host);
        host.reset();
        PrivateBus::waitForNameGone("CATraxx.DataServer");
    }
}

// Exports a killed run left in the temporary folder go with the next
// playlist run; one another run holds, and the user's own files, stay.
TEST_F(OddHost, ExportsLeftByAKilledRunGoAndHeldOnesStay) {
    // Only temporary-KILLED.m3u may go. The .txt file is kept, and so is temporary-HELD00.m3u
    // while it is locked.
    writeFile(temp.path() + "/temporary-KILLED.m3u", "/nowhere/left.mp3\r\n");
    writeFile(temp.path() + "/temporary-notes.txt", "mine");
    const QString heldExport = temp.path() + "/temporary-HELD00.m3u";
    writeFile(heldExport, "/nowhere/held.mp3\r\n");
    // held keeps the lock until the end of the test, so the run finds this export in use.
    platform::TFileLock held(QFile::encodeName(heldExport));
    ASSERT_TRUE(held.Held());
    host = startOddHost({"--database", catalogue(), "--export", "normal"});
    ASSERT_TRUE(host);
    RecordingReporter reporter;
    ASSERT_TRUE(runPlaylists(reporter));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList({"temporary-HELD00.m3u", "temporary-notes.txt"}));
}
