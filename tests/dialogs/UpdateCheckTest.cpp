// The update check against a real web server on the loopback interface,
// with every dialog answered as a user would.

#include "app/BuildInfo.h"
#include "app/UpdateCheck.h"
#include "app/uFrmMain.h"
#include "dialogs/uFrmDownloadProgress.h"
#include "tests/app/AppTestSupport.h"
#include "tests/dialogs/LoopbackServer.h"
#include "util/ZEMfunctions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QApplication>
#include <optional>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace zemtest;

namespace {

// Every expected first text starts with this heading, so a message whose first text is just H has
// nothing after the heading.
const QString H = "<B>Checking for updates</B>\r\n";
// Marker for a second text that cannot be known in advance, such as a network error;
// expectMessages then checks only the start of the markup and that more text follows.
const QString kAnyText = "<any non-empty text>";
const QString kReleaseNotes = "<html><body><h1>ZEMlisto 2.1</h1><p>Faster playlists.</p></body></html>";
// 300 * 1024 = 307200 bytes, which the progress window reports as "300 KB".
constexpr int kUpdateSize = 300 * 1024;

// One expected message. kind is compared with MsgType and passed to SmdMarkup as a TSmdKind; here
// 2 goes with Yes/No questions, 3 with error texts and 4 with notices that only have OK.
struct Msg {
    int kind;
    QString btn1, btn2, text1, text2;
};

// The first question of every case in which the info file names a newer version.
const Msg kNotesQuestion{2, "Yes", "No", H + "A new version is available.", "Do you want to see the release notes?"};
// %V is replaced in expectMessages by the running program's version, so the text follows whatever
// version the build carries.
const Msg kDownloadQuestion{2, "Yes", "No",
                            H + "You are using version %V.\r\nVersion 2.1 is available for download.",
                            "Do you want to download the update now?"};

QString screenshotDir() { return buildDir() + "/screenshots"; }

// Rebuilt from the fixed seed 42 on every call, so the bytes SetUp puts on the server equal the
// bytes a later call compares with the downloaded file.
QByteArray updateBytes() {
    QByteArray bytes(kUpdateSize, '\0');
    QRandomGenerator generator(42);
    for (char& c : bytes)
        c = char(generator.generate() & 0xFF);
    return bytes;
}

struct UpdateCheck : ::testing::Test {
    LoopbackServer server;  // before the data module, which takes the web address at creation
    DataModuleFixture f;

    // The release notes and the update file are placed before each test; the info file is written
    // only by putInfo, so a test that never calls it finds no info file on the server.
    void SetUp() override {
        f.dm.LogMode = true;
        server.put("download/ZEMlisto-ReleaseNotes.htm", kReleaseNotes.toUtf8());
        server.put("files/ZEMlisto-2.1.zip", updateBytes());
    }
    void putInfo(const QString& text) { server.put("download/ZEMlisto.inf", text.arg(server.base()).toUtf8()); }
    QString documents() const { return f.home.documents(); }
    // Downloads go to the documents folder under the last segment of the update address.
    QString target() const { return documents() + "/ZEMlisto-2.1.zip"; }
    // Hidden entries are listed so a leftover part or temporary file is counted, and the list is
    // sorted by name so comparisons with a fixed list do not depend on directory order.
    QStringList documentsEntries() const {
        return QDir(documents()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    // want is taken by value, so the %V replacement does not change the caller's constants such as
    // kDownloadQuestion.
    void expectMessages(std::vector<Msg> want) {
        for (Msg& m : want)
            m.text1.replace("%V", f.dm.APPinformation.Version);
        const auto& seen = f.presenter->seen;
        // The sizes are asserted first so the indexing below stays in range; on a mismatch,
        // describe prints every message that was actually shown.
        ASSERT_EQ(size_t(seen.size()), want.size()) << describe(seen);
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE("message " + std::to_string(i + 1));
            EXPECT_EQ(seen[i].MsgType, want[i].kind);
            EXPECT_EQ(seen[i].btn1, want[i].btn1);
            EXPECT_EQ(seen[i].btn2, want[i].btn2);
            if (want[i].text2 == kAnyText) {
                // Builds the markup with "x" as the second text and cuts it at "<BR>x", which
                // leaves the part that depends only on the kind and the first text. The size check
                // then requires more than nine characters after that part, so at least a few
                // characters beyond "<BR>".
                const QString start = SmdMarkup(TSmdKind(want[i].kind), want[i].text1, "x").section("<BR>x", 0, 0);
                EXPECT_TRUE(seen[i].Markup.startsWith(start + "<BR>")) << seen[i].Markup.toStdString();
                EXPECT_GT(seen[i].Markup.size(), start.size() + 9);
            } else {
                EXPECT_EQ(seen[i].Markup, SmdMarkup(TSmdKind(want[i].kind), want[i].text1, want[i].text2));
            }
        }
    }
    // Joins the markup of each shown message, one per line, for failure output.
    static std::string describe(const QVector<TSmdMessage>& seen) {
        std::string out;
        for (const auto& m : seen)
            out += m.Markup.toStdString() + "\n";
        return out;
    }
};

}  // namespace

// Each case has a first line that is not newer than the running version (an older number, extra
// words, or nothing). DontTell silences the "no new version" notice and nothing else.
TEST_F(UpdateCheck, NoNewerVersionIsToldOnlyWhenAsked) {
    struct Case {
        const char* firstLine;
        bool dontTell;
        std::vector<Msg> messages;
    } cases[] = {
        {"1.0.0.0", true, {}},
        {"1.0.0.0", false, {{4, "OK", "", H, "No new version is available!"}}},
        {"0.9.5.1 old", false, {{4, "OK", "", H, "No new version is available!"}}},
        {"", false, {{4, "OK", "", H, "No new version is available!"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        // Messages from the previous case are cleared so each case counts only its own.
        f.presenter->seen.clear();
        putInfo(QString(c.firstLine) + "\r\n%1files/ZEMlisto-2.1.zip\r\n");
        f.dm.GlobalOptions.DontTell = c.dontTell;
        DialogAnswerer answers({"OK"});
        f.dm.CheckForUpdates();
        expectMessages(c.messages);
        // The downloaded info file must be deleted after every check, whatever the outcome.
        EXPECT_FALSE(QFile::exists(f.dm.APPinformation.INFfileName)) << "the info file is removed";
        EXPECT_EQ(documentsEntries(), QStringList{"ZEMdatafiles"});
    }
    // Every request must be for the info file alone, sent with the WebCopy user agent, so no case
    // fetched the release notes or the update file.
    const QStringList requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    for (const QString& request : requests)
        EXPECT_EQ(request, "/download/ZEMlisto.inf WebCopy");
}

// Each case's answers are given in the order its dialogs appear; "(close)" closes the release
// notes window. Cases with oldFile set expect the overwrite question and compare the result with
// the older bytes.
TEST_F(UpdateCheck, NewerVersionOutcomes) {
    enum class Result { Downloaded, OldFileKept, NoFile };
    const QByteArray old = "an older update file";
    struct Case {
        const char* name;
        const char* address;  // line 2 of the info file; %1 is the server
        bool oldFile;         // an older update file lies in the folder
        QStringList answers;
        std::vector<Msg> messages;
        Result result;
    } cases[] = {
        {"notes read, no download", "%1files/ZEMlisto-2.1.zip", false, {"Yes", "(close)", "No"},
         {kNotesQuestion, kDownloadQuestion}, Result::NoFile},
        {"notes skipped, downloaded", "%1files/ZEMlisto-2.1.zip", false, {"No", "Yes", "OK", "OK"},
         {kNotesQuestion, kDownloadQuestion, {4, "OK", "", H + "%T", "has been downloaded!"}}, Result::Downloaded},
        {"notes read, downloaded", "%1files/ZEMlisto-2.1.zip", false, {"Yes", "(close)", "Yes", "OK", "OK"},
         {kNotesQuestion, kDownloadQuestion, {4, "OK", "", H + "%T", "has been downloaded!"}}, Result::Downloaded},
        {"folder picker cancelled", "%1files/ZEMlisto-2.1.zip", false, {"No", "Yes", "Cancel"},
         {kNotesQuestion, kDownloadQuestion}, Result::NoFile},
        {"existing file kept", "%1files/ZEMlisto-2.1.zip", true, {"No", "Yes", "OK", "No", "OK"},
         {kNotesQuestion, kDownloadQuestion, {2, "Yes", "No", H + "%T already exists.", "Do you want to overwrite it?"},
          {4, "OK", "", H, "Download was cancelled by the user!"}},
         Result::OldFileKept},
        {"existing file replaced", "%1files/ZEMlisto-2.1.zip", true, {"No", "Yes", "OK", "Yes", "OK"},
         {kNotesQuestion, kDownloadQuestion, {2, "Yes", "No", H + "%T already exists.", "Do you want to overwrite it?"},
          {4, "OK", "", H + "%T", "has been downloaded!"}},
         Result::Downloaded},
        {"update file missing on the server", "%1files/ZEMlisto-2.1.zip.gone", false, {"No", "Yes", "OK", "OK"},
         {kNotesQuestion, kDownloadQuestion, {3, "OK", "", H + "Error downloading updatefile!", kAnyText}}, Result::NoFile},
        {"update file cut short", "%1truncate/files/ZEMlisto-2.1.zip", true, {"No", "Yes", "OK", "Yes", "OK"},
         {kNotesQuestion, kDownloadQuestion, {2, "Yes", "No", H + "%T already exists.", "Do you want to overwrite it?"},
          {3, "OK", "", H + "Error downloading updatefile!", kAnyText}},
         Result::OldFileKept},
        {"failed download keeps the older file", "%1files/ZEMlisto-2.1.zip", true, {"No", "Yes", "OK", "Yes", "OK"},
         {kNotesQuestion, kDownloadQuestion, {2, "Yes", "No", H + "%T already exists.", "Do you want to overwrite it?"},
          {3, "OK", "", H + "Error downloading updatefile!", kAnyText}},
         Result::OldFileKept},
        {"address ends in a folder", "%1files/", false, {"No", "Yes", "OK"},
         {kNotesQuestion, kDownloadQuestion, {3, "OK", "", H + "Error downloading updatefile!", kAnyText}}, Result::NoFile},
        {"address names the parent folder", "%1files/..", false, {"No", "Yes", "OK"},
         {kNotesQuestion, kDownloadQuestion, {3, "OK", "", H + "Error downloading updatefile!", kAnyText}}, Result::NoFile},
        {"address names the folder itself", "%1files/.", false, {"No", "Yes", "OK"},
         {kNotesQuestion, kDownloadQuestion, {3, "OK", "", H + "Error downloading updatefile!", kAnyText}}, Result::NoFile},
        {"no address", "", false, {"No", "Yes", "OK"},
         {kNotesQuestion, kDownloadQuestion, {3, "OK", "", H + "Error downloading updatefile!", kAnyText}}, Result::NoFile},
        {"not a web address", "file:///etc/hostname", false, {"No", "Yes", "OK"},
         {kNotesQuestion, kDownloadQuestion, {3, "OK", "", H + "Error downloading updatefile!", kAnyText}}, Result::NoFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.presenter->seen.clear();
        // Removes the file the previous case left, so oldFile alone decides what lies in the
        // folder.
        QFile::remove(target());
        if (c.oldFile) {
            QFile file(target());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        // This case hides the update file on the server during the check, so the download fails
        // while an older file is present; the file is renamed back afterwards so later cases find
        // it.
        const bool failOnServer = QString(c.name) == "failed download keeps the older file";
        if (failOnServer)
            QFile::rename(server.root() + "/files/ZEMlisto-2.1.zip", server.root() + "/files/hidden.zip");
        // The third line checks that only the version line and the address line are read.
        putInfo("2.1.0.5 beta\r\n" + QString(c.address) + "\r\nfurther lines are not read\r\n");

        DialogAnswerer answers(c.answers);
        f.dm.CheckForUpdates();
        if (failOnServer)
            QFile::rename(server.root() + "/files/hidden.zip", server.root() + "/files/ZEMlisto-2.1.zip");

        // %T becomes the full target path, as it appears in the overwrite and success texts.
        std::vector<Msg> want = c.messages;
        for (Msg& m : want)
            m.text1.replace("%T", target());
        expectMessages(want);
        // A failed download must not leave DownloadErrorCode set, or the next check would start
        // with the old error.
        EXPECT_EQ(f.dm.DownloadErrorCode, 0) << "the next check starts without a stored error";
        EXPECT_FALSE(QFile::exists(f.dm.APPinformation.INFfileName));
        switch (c.result) {
        case Result::Downloaded: EXPECT_EQ(readFile(target()), updateBytes()); break;
        case Result::OldFileKept: EXPECT_EQ(readFile(target()), old); break;
        case Result::NoFile: EXPECT_FALSE(QFile::exists(target())); break;
        }
        // Only ZEMdatafiles and, when a file is expected, the update file may remain; any part
        // file would make the list longer.
        const QStringList expectedEntries = c.result == Result::NoFile ? QStringList{"ZEMdatafiles"}
                                                                       : QStringList{"ZEMdatafiles", "ZEMlisto-2.1.zip"};
        EXPECT_EQ(documentsEntries(), expectedEntries) << "no partial or temporary file is left";
        // Every dialog except the Release Notes window must have been answered from the plan; an
        // unanswered one was not expected by the case.
        for (const SeenDialog& seen : answers.seen())
            EXPECT_FALSE(seen.answered.isEmpty() && seen.title != "Release Notes")
                << "unexpected dialog " << seen.title.toStdString();
        // Looks for the folder picker among all dialogs that appeared.
        const bool folderAsked = std::any_of(answers.seen().begin(), answers.seen().end(), [](const SeenDialog& d) {
            return d.title == "Select folder for the updatefile";
        });
        // For addresses that UpdateAddressProblem rejects (a folder, "..", ".", an empty address
        // or one that is not a web address), the user must not be asked for a folder.
        if (!UpdateAddressProblem(QString(c.address).arg(server.base())).isEmpty()) {
            EXPECT_FALSE(folderAsked) << "no folder is asked for an address that cannot give a file";
        }
    }
    // With LogMode set in SetUp, opening and closing the release notes window leaves these log
    // lines.
    EXPECT_TRUE(f.logEntries().contains("frmUpdateInfo.FormShow - Enter"));
    EXPECT_TRUE(f.logEntries().contains("frmUpdateInfo.FormClose - Closed with caFree"));
}

// Runs once without and once with an older file in the target folder; the stalling address keeps
// the download open until Cancel is pressed.
TEST_F(UpdateCheck, CancelInTheProgressWindowLeavesNoFile) {
    const QByteArray old = "an older update file";
    for (bool oldFile : {false, true}) {
        SCOPED_TRACE(oldFile ? "with an older file" : "without a file");
        f.presenter->seen.clear();
        QFile::remove(target());
        if (oldFile) {
            QFile file(target());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        putInfo("2.1.0.5\r\n%1stall/files/ZEMlisto-2.1.zip\r\n");
        // No to the notes, Yes to the download, OK in the folder picker, Yes to overwrite only
        // when an older file exists, then Cancel in the progress window and OK for the closing
        // notice.
        QStringList plan{"No", "Yes", "OK"};
        if (oldFile)
            plan << "Yes";
        plan << "Cancel" << "OK";
        DialogAnswerer answers(plan);
        answers.grabInto(screenshotDir(), oldFile ? "update-cancel-old-" : "update-cancel-");
        f.dm.CheckForUpdates();

        // Without an older file the plan has five answers, which is the smallest count that can
        // hold a progress window followed by the closing notice.
        ASSERT_GE(answers.seen().size(), 5);
        // The notice about the cancelled download is the last dialog, so the progress window is
        // the one before it.
        const SeenDialog& progress = answers.seen()[answers.seen().size() - 2];
        EXPECT_EQ(progress.title, "Downloading");
        EXPECT_TRUE(progress.buttons.contains("Cancel") && progress.buttons.contains("Close"));
        EXPECT_EQ(progress.answered, "Cancel");
        ASSERT_FALSE(f.presenter->seen.isEmpty());
        EXPECT_EQ(f.presenter->seen.last().Markup, SmdMarkup(smdInformation, H, "Download has been cancelled!"));
        EXPECT_TRUE(f.dm.DownloadCancelled);
        if (oldFile)
            EXPECT_EQ(readFile(target()), old);
        else
            EXPECT_FALSE(QFile::exists(target()));
        // One entry (ZEMdatafiles) without an older file and two with it; anything more would be a
        // left part file.
        EXPECT_EQ(documentsEntries().size(), oldFile ? 2 : 1) << documentsEntries().join(", ").toStdString();
    }
}

// No putInfo call here, so the info file is missing on the server and the check has to report that
// failure.
TEST_F(UpdateCheck, FailedInfoFileIsReportedOnce) {
    DialogAnswerer answers({"OK"});
    f.dm.CheckForUpdates();
    ASSERT_EQ(f.presenter->seen.size(), 1);
    const TSmdMessage& m = f.presenter->seen[0];
    EXPECT_EQ(m.MsgType, 3);
    EXPECT_EQ(m.btn1, "OK");
    EXPECT_TRUE(m.Markup.contains(H + "Error downloading info-file!<BR>")) << m.Markup.toStdString();
    EXPECT_TRUE(m.Markup.contains("ZEMlisto.inf")) << "the error text names the address";
    EXPECT_EQ(f.dm.DownloadErrorCode, 0);
    EXPECT_FALSE(QFile::exists(f.dm.APPinformation.INFfileName)) << "no partial info file";
}

// The silent server accepts connections but never replies, so the info download can end only
// through DownloadTimeoutMs.
TEST_F(UpdateCheck, ASiteThatNeverAnswersIsSaidToBeTooSlowAndOneCheckRunsAtATime) {
    QTcpServer silent;  // accepts the connection and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    f.dm.APPinformation.INFfileURL = QString("http://127.0.0.1:%1/download/ZEMlisto.inf").arg(silent.serverPort());
    f.dm.DownloadTimeoutMs = 1500;
    std::optional<Qt::CursorShape> cursorWhileWaiting;
    bool secondReturnedAtOnce = false;
    // Fires at 500 ms, while the first check is still waiting and the event loop is running; it
    // records the cursor and starts a second check, which must return at once without showing a
    // message.
    QTimer::singleShot(500, [&] {
        if (const QCursor* cursor = QApplication::overrideCursor())
            cursorWhileWaiting = cursor->shape();
        f.dm.CheckForUpdates();  // a second click on "Check now", say
        secondReturnedAtOnce = f.presenter->seen.isEmpty();
    });
    DialogAnswerer answers({"OK"});
    QElapsedTimer clock;
    clock.start();
    f.dm.CheckForUpdates();
    // 1400 rather than 1500 leaves room for timer slack while still proving the check waited for
    // the timeout.
    EXPECT_GE(clock.elapsed(), 1400);
    EXPECT_EQ(cursorWhileWaiting, Qt::BusyCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is given back";
    EXPECT_TRUE(secondReturnedAtOnce);
    ASSERT_EQ(f.presenter->seen.size(), 1) << "one check, one message";
    const QString markup = f.presenter->seen[0].Markup;
    EXPECT_TRUE(markup.contains("Error downloading info-file!")) << markup.toStdString();
    EXPECT_TRUE(markup.contains("The server did not answer in time")) << markup.toStdString();
    // The timeout must be described as a slow server, not passed on as a cancelled operation.
    EXPECT_FALSE(markup.contains("Operation canceled")) << markup.toStdString();

    // once it has ended, the next check runs
    f.dm.WebConnect = [] { return false; };
    // With no connection the check shows one "not connected" message, which is answered with
    // Continue; a second message proves the lock from the first check was released.
    DialogAnswerer next({"Continue"});
    f.dm.CheckForUpdates();
    EXPECT_EQ(f.presenter->seen.size(), 2);
}

TEST_F(UpdateCheck, NoConnectionAsksNothingOfTheServer) {
    // WebConnect returning false stands for a missing internet connection.
    f.dm.WebConnect = [] { return false; };
    putInfo("2.1.0.5\r\n%1files/ZEMlisto-2.1.zip\r\n");
    DialogAnswerer answers({"Continue"});
    f.dm.CheckForUpdates();
    expectMessages({{3, "Continue", "", H, "You're not connected to the internet!"}});
    // The server must log no request at all, not even for the info file.
    EXPECT_TRUE(server.requests().isEmpty());
}

// A build without an update address (and no ZEMLISTO_WEB_BASE) asks no server:
// "Check now" says why, the automatic check only logs it.
TEST(UpdateCheckWithoutAddress, SaysSoWhenAskedAndOnlyLogsOtherwise) {
    // The variable is saved and removed so buildinfo::WebBase reflects only the build; it is put
    // back both before skipping and at the end.
    const QByteArray saved = qgetenv("ZEMLISTO_WEB_BASE");
    qunsetenv("ZEMLISTO_WEB_BASE");
    if (!buildinfo::WebBase().isEmpty()) {
        qputenv("ZEMLISTO_WEB_BASE", saved);
        GTEST_SKIP() << "this build names a web site";
    }
    DataModuleFixture f;
    f.dm.LogMode = true;
    // Passing true makes this the automatic check, which only writes to the log and shows nothing.
    f.dm.CheckForUpdates(true);
    EXPECT_TRUE(f.presenter->seen.isEmpty());
    EXPECT_TRUE(f.logBytes().contains("This build has no update address: nothing checked"));

    DialogAnswerer answers({"OK"});
    f.dm.CheckForUpdates();
    ASSERT_EQ(f.presenter->seen.size(), 1);
    EXPECT_EQ(f.presenter->seen[0].Markup, SmdMarkup(smdInformation, H + "This build has no update address.",
                                                     "Updates come from where the program was installed."));
    qputenv("ZEMLISTO_WEB_BASE", saved);
}

// NextCheck lies 30 days in the past, so the timer handler runs a check; with no connection the
// check fails, yet NextCheck must still move to today plus CheckDays (5), be saved to the ini
// file, and the timer must stop.
TEST_F(UpdateCheck, AutomaticCheckMovesNextCheckOnWhateverHappens) {
    f.dm.WebConnect = [] { return false; };
    TFrmMain form;
    form.ProgramOptions.CheckDays = 5;
    form.ProgramOptions.NextCheck = TodayAsDouble() - 30;
    DialogAnswerer answers({"Continue"});
    form.timCheckUpdatesTimer();
    ASSERT_EQ(f.presenter->seen.size(), 1);
    EXPECT_EQ(form.ProgramOptions.NextCheck, TodayAsDouble() + 5);
    EXPECT_EQ(f.dm.ProgramIni->ReadDate("", "NextCheck", 0), TodayAsDouble() + 5);
    EXPECT_FALSE(form.timCheckUpdates.isActive());
}

// UpdateTargetPath appends the address's last segment to the folder, with "/" giving "/a.zip" and
// no double slash; addresses that end in a folder, ".", "..", or that are empty, give an empty
// path.
TEST(UpdateFiles, TargetPathAndInfoFile) {
    struct {
        const char* folder;
        const char* address;
        const char* target;
    } targets[] = {
        {"/home/u/Documents", "https://x.example/download/ZEMlisto-2.1.zip", "/home/u/Documents/ZEMlisto-2.1.zip"},
        {"/", "https://x.example/a.zip", "/a.zip"},
        {"/home/u", "https://x.example/files/", ""},
        {"/home/u", "https://x.example/files/..", ""},
        {"/home/u", "https://x.example/files/.", ""},
        {"/home/u", "", ""},
    };
    for (const auto& t : targets)
        EXPECT_EQ(UpdateTargetPath(t.folder, t.address), QString(t.target)) << t.address;

    QTemporaryDir dir;
    struct {
        QByteArray text;
        int number;
        const char* shown;
        const char* address;
    } infos[] = {
        {"2.1.0.5 beta\r\nhttps://x/a.zip \r\nmore\r\n", 2010005, "2.1", "https://x/a.zip"},
        {"\xEF\xBB\xBF" "2.1.3.0\nhttps://x/b.zip\n", 2010300, "2.1.3", "https://x/b.zip"},
        {"beta\r\n", 0, "0.0", ""},
    };
    for (const auto& i : infos) {
        const QString file = dir.path() + "/ZEMlisto.inf";
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(i.text);
        out.close();
        const TUpdateInfo info = ReadUpdateInfo(file);
        EXPECT_EQ(info.VersionN, i.number);
        EXPECT_EQ(info.VersionText, QString(i.shown));
        EXPECT_EQ(info.UpdateURL, QString(i.address));
    }
    // A missing info file is an exception, not an empty TUpdateInfo.
    EXPECT_THROW(ReadUpdateInfo(dir.path() + "/missing.inf"), std::runtime_error);

    // 50 KB in 2000 ms is 25.0 KB/s, so the other 50 KB take 2 more seconds and the percentage is
    // 50.
    const TTransferFigures half = TransferFigures(50 * 1024, 100 * 1024, 2000);
    EXPECT_EQ(half.Progress, "50 KB of 100 KB");
    EXPECT_EQ(half.Percent, 50);
    EXPECT_EQ(half.Rate, "25.0 KB/s");
    EXPECT_EQ(half.TimeLeft, "00:00:02");
    EXPECT_EQ(half.Elapsed, "00:00:02");
    // A total of -1 means the size is unknown, so no time left can be given; 3661000 ms is 1 h 1
    // min 1 s.
    EXPECT_EQ(TransferFigures(4096, -1, 61000).TimeLeft, "");
    EXPECT_EQ(TransferFigures(4096, -1, 3661000).Elapsed, "01:01:01");
}

TEST_F(UpdateCheck, ProgressWindowShowsTheTransferAndCancels) {
    TFileDownload download;
    TFrmDownloadProgress progress(download);
    bool sawWindow = false;
    // Run blocks while its event loop runs, so this timer fires during the stalled transfer,
    // checks the window in that state and then presses Cancel.
    QTimer::singleShot(1500, [&] {
        sawWindow = progress.isVisible();
        progress.grab().save(screenshotDir() + "/download-progress.png");
        EXPECT_EQ(progress.windowTitle(), "Downloading");
        // The label shows the bytes received so far against the full size of the update file.
        EXPECT_EQ(progress.labProgress->text(), "16 KB of 300 KB");
        EXPECT_FALSE(progress.labTimeLeft->text().isEmpty());
        EXPECT_TRUE(progress.btnCancel->isEnabled());
        EXPECT_FALSE(progress.btnClose->isEnabled());
        progress.btnCancel->click();
    });
    const TDownloadResult result = download.Run(server.base() + "stall/files/ZEMlisto-2.1.zip", target(), &progress);
    // Finish(false) must hide the window after a cancelled transfer, and the cancelled download
    // must leave nothing in the documents folder.
    progress.Finish(false);
    EXPECT_TRUE(sawWindow);
    EXPECT_TRUE(result.Cancelled);
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(documentsEntries(), QStringList{"ZEMdatafiles"});
}

TEST_F(UpdateCheck, BodyCutShortIsAFailure) {
    // whether the end of the connection comes with the data or after it varies
    for (int attempt = 0; attempt < 25; ++attempt) {
        TFileDownload download;
        // Each attempt must fail and leave no file under the target name.
        const TDownloadResult result = download.Run(server.base() + "truncate/files/ZEMlisto-2.1.zip", target());
        ASSERT_NE(result.ErrorCode, 0) << "attempt " << attempt;
        ASSERT_FALSE(QFile::exists(target()));
    }
    EXPECT_EQ(documentsEntries(), QStringList{"ZEMdatafiles"});
}

TEST_F(UpdateCheck, ProgressWindowShowsCompletion) {
    TFileDownload download;
    TFrmDownloadProgress progress(download);
    progress.DownloadStarted("http://127.0.0.1/x.zip", target());
    // The window appears only after kShowDelayMs, so the test waits a little longer before
    // requiring it to be visible.
    QTest::qWait(TFrmDownloadProgress::kShowDelayMs + 200);
    ASSERT_TRUE(progress.isVisible());
    // Reporting the full size as received turns the label into "completed", enables Close and
    // disables Cancel.
    progress.DownloadProgress(300 * 1024, 300 * 1024);
    QTimer::singleShot(200, [&] {
        progress.grab().save(screenshotDir() + "/download-completed.png");
        EXPECT_EQ(progress.labProgress->text(), "completed");
        EXPECT_FALSE(progress.btnCancel->isEnabled());
        EXPECT_TRUE(progress.btnClose->isEnabled());
        progress.btnClose->click();
    });
    QElapsedTimer clock;
    clock.start();
    // Finish(true) keeps the completed window up for as long as kCompletedShownMs; clicking Close
    // must end it earlier, which the elapsed time confirms.
    progress.Finish(true);
    EXPECT_LT(clock.elapsed(), TFrmDownloadProgress::kCompletedShownMs) << "Close ends the window at once";
    EXPECT_FALSE(progress.isVisible());
}
