/*
 * Tests TDM: the program name taken from the executable, the folders, links and host defaults that
 * start-up fills in, and reading the host's settings. It also covers the log file's layout, its
 * locking between writers and its error reports, plus the message markup and the message dialog.
 * Most tests use DataModuleFixture, a temporary home whose presenter records each message before
 * the real dialog shows it. DialogAnswerer presses the listed buttons in order and records each
 * dialog it answered. Log lines are read as fixed columns: 24 characters of time, a 30-character
 * name, " - ", then the text padded to 100.
 */
#include "app/BuildInfo.h"
#include "tests/app/AppTestSupport.h"

#include <QDir>
#include <QPushButton>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QScrollBar>
#include <QSet>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/file.h>
#include <thread>
#include <vector>

using namespace zemtest;

// Every ".exe" goes, not only a final one: "a.exe.b.exe" gives "a.b", and upper-case ".EXE" is
// removed too.
TEST(ProgramName, ComesFromTheExecutableWithEveryExeRemoved) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/opt/zem/ZEMlisto", "ZEMlisto"},
        {"/opt/zem/ZEMlisto.EXE", "ZEMlisto"},
        {"a.exe.b.exe", "a.b"},
        {"/x/ZEMlistoV", "ZEMlistoV"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDM::ProgramNameFromExecutable(c.path), QString(c.name)) << c.path;
}

// Checks the folder and file names, the host's required version and default values, and the three
// registry keys that start-up creates.
TEST(DataModuleCreate, FillsNamesFoldersAndHostDefaults) {
    DataModuleFixture f;
    const TAPPinformation& a = f.dm.APPinformation;
    const QString docs = f.home.documents();
    EXPECT_EQ(a.Name, "ZEMlisto");
    EXPECT_EQ(a.Data, docs + "/ZEMdatafiles/ZEMlisto/");
    EXPECT_TRUE(QFileInfo(a.Data).isDir());
    EXPECT_EQ(a.TmpDir, docs + "/ZEMdatafiles/Temp/");
    EXPECT_TRUE(QFileInfo(a.TempDir).isDir());
    EXPECT_EQ(a.TmpServerDir, a.TmpDir + "DataServer/");
    EXPECT_EQ(a.LogFilename, a.Data + "ZEMlogfile.txt");
    EXPECT_EQ(a.ResDir, a.Data + "ResultFiles/");
    EXPECT_EQ(a.INFfileURL.section('/', -1), "ZEMlisto.inf");
    EXPECT_EQ(a.ReleaseNotesURL.section('/', -2), "download/ZEMlisto-ReleaseNotes.htm");
    EXPECT_EQ(a.JetVersion, "Unknown");
    EXPECT_GT(a.VersionN, 0);
    EXPECT_EQ(f.dm.CATinformation.ReqVersion, 9000000);
    EXPECT_EQ(f.dm.CATinformation.Status, "Not connected");
    EXPECT_EQ(f.dm.CATinformation.Version, "Unknown");
    EXPECT_EQ(f.dm.CATinformation.FavEditor, "c:\\windows\\notepad.exe");
    for (const char* key : {"Software\\ZEM\\ZEMlisto", "Software\\ZEM\\Common", "Software\\Fnp\\CATraxx"})
        EXPECT_TRUE(f.dm.ProgramIni->hive().keyExists(key)) << key;
    // No log file exists yet, because LogMode is off until the window reads it.
    EXPECT_FALSE(QFile::exists(a.LogFilename)) << "logging is off until the window reads the switch";
}

// Help opens the maker's page when there is a web site, else the user manual
// that comes with the program (for a program of the build tree, the source's).
TEST(DataModuleCreate, HelpOpensTheWebPageOrTheManual) {
    // The environment value is saved here and put back after the loop, so later tests see it
    // unchanged.
    const QByteArray saved = qgetenv("ZEMLISTO_WEB_BASE");
    struct Case {
        const char* base;
        QString webName;
    } cases[] = {
        {"http://127.0.0.1:9/zem", "http://127.0.0.1:9/zem/listo.htm"},
        {"http://127.0.0.1:9/zem/", "http://127.0.0.1:9/zem/listo.htm"},
        {"", QUrl::fromLocalFile(buildinfo::ManualFile()).toString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        qputenv("ZEMLISTO_WEB_BASE", c.base);
        // The empty-base case runs only when the build names no web site, because only then is the
        // manual expected.
        if (!*c.base && !buildinfo::WebBase().isEmpty())
            continue;  // this build names a web site of its own
        DataModuleFixture f;
        EXPECT_EQ(f.dm.APPinformation.WebName, c.webName);
    }
    qputenv("ZEMLISTO_WEB_BASE", saved);
    const QString manual = buildinfo::ManualFile();
    ASSERT_FALSE(manual.isEmpty());
    EXPECT_TRUE(readFile(manual).contains("<title>ZEMlisto user manual</title>"));
}

TEST(DataModuleCreate, VideoEditionServesTheVideoCatalogue) {
    DataModuleFixture f("ZEMlistoV");
    EXPECT_EQ(f.dm.CATinformation.ReqVersion, 9240000);
    EXPECT_TRUE(f.dm.ProgramIni->hive().keyExists("Software\\Fnp\\CATvids"));
    EXPECT_TRUE(f.dm.ProgramIni->hive().keyExists("Software\\ZEM\\ZEMlistoV"));
    EXPECT_TRUE(f.dm.APPinformation.Data.endsWith("/ZEMdatafiles/ZEMlistoV/"));
}

// A plain file named ZEMdatafiles makes the folders impossible to create. Data, TmpDir and the log
// fall back to Documents, and TempDir is built from the fallen-back Data folder.
TEST(DataModuleCreate, FallsBackToTheDocumentsFolderWhenFoldersCannotBeMade) {
    ScopedHome home;
    QFile blocker(home.documents() + "/ZEMdatafiles");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    TDM dm;
    dm.DataModuleCreate();
    EXPECT_EQ(dm.APPinformation.Data, home.documents() + "/");
    EXPECT_EQ(dm.APPinformation.TmpDir, home.documents() + "/");
    EXPECT_EQ(dm.APPinformation.TempDir, home.documents() + "/Temp/") << "follows the fallen-back data folder";
    EXPECT_EQ(dm.APPinformation.LogFilename, home.documents() + "/ZEMlogfile.txt");
}

// A trailing "/" or "\" is stripped from the audio and image folders, while DataFolder keeps its
// "/". LastDBname is DataFolder joined with database "1"'s name.
TEST(ReadCATregistry, ReadsTheHostSettingsWithoutTrailingDelimiters) {
    DataModuleFixture f;
    platform::RegistryIniFile& host = *f.dm.HostIni;
    host.WriteString("Config", "DataFolder", "/data/cat/");
    host.WriteString("Databases_v9", "1", "Music.cat");
    host.WriteString("Config", "DefaultFolderAudio", "/music/");
    host.WriteString("Config", "DefaultFolderImage", "D:\\Images\\");
    host.WriteString("Config", "XSLEditor", "/usr/bin/my editor");
    f.dm.ReadCATregistry();
    const TCATinformation& c = f.dm.CATinformation;
    EXPECT_EQ(c.DataFolder, "/data/cat/");
    EXPECT_EQ(c.LastDBname, "/data/cat/Music.cat");
    EXPECT_EQ(c.AudioFolder, "/music");
    EXPECT_EQ(c.ImageFolder, "D:\\Images");
    EXPECT_EQ(c.FavEditor, "/usr/bin/my editor");
}

// ---------------------------------------------------------------- log

TEST(WriteToLog, WritesNothingWhileSwitchedOff) {
    DataModuleFixture f;
    f.dm.WriteToLog("frmMain.FormShow", "Enter");
    EXPECT_FALSE(QFile::exists(f.dm.APPinformation.LogFilename));
}

// Traced layout: 24 + 30 + 3 + 100 gives 157 characters for a short name. A 31-character name
// widens its column, so " - " starts at 55 instead of 54, and empty text is 100 spaces. There is
// one mark at the start, and every line ends in CRLF with no bare LF, because the counts of "\n"
// and "\r\n" match.
TEST(WriteToLog, LinesHaveTheFixedColumnsMarkAndLineEnds) {
    DataModuleFixture f;
    f.dm.LogMode = true;
    const QString name30 = QString(30, 'n');
    const QString name31 = QString(31, 'm');
    f.dm.WriteToLog("frmMain.FormShow", "Enter");
    f.dm.WriteToLog(name30, "x");
    f.dm.WriteToLog(name31, "");
    f.dm.WriteToLog("TDM.OpenDatabase", QString::fromUtf8("Musik/Ärzte – Übersicht"));

    const QByteArray bytes = f.logBytes();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes.count("\xEF\xBB\xBF"), 1);
    EXPECT_EQ(bytes.count("\r\n"), 4);
    EXPECT_EQ(bytes.count('\n'), 4);

    const QStringList lines = f.logLines();
    ASSERT_EQ(lines.size(), 4);
    const QString& first = lines[0];
    EXPECT_EQ(first.mid(24, 30), QString("frmMain.FormShow").leftJustified(30));
    EXPECT_EQ(first.mid(54, 3), " - ");
    EXPECT_EQ(first.mid(57), QString("Enter").leftJustified(100));
    EXPECT_EQ(first.size(), 157);
    EXPECT_NE(first.left(24).trimmed(), "");
    // The time column ends in hours, minutes, seconds and milliseconds.
    EXPECT_TRUE(first.left(24).trimmed().contains(QRegularExpression("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$")));
    EXPECT_EQ(lines[1].mid(24 + 30, 3), " - ");
    EXPECT_EQ(lines[2].mid(24, 31), name31);
    EXPECT_EQ(lines[2].mid(55, 3), " - ") << "a longer name pushes the separator right";
    EXPECT_EQ(lines[2].mid(58), QString(100, ' '));
    EXPECT_EQ(lines[3].mid(57).trimmed(), QString::fromUtf8("Musik/Ärzte – Übersicht"));
}

// A second write appends to the existing file and adds no second mark.
TEST(WriteToLog, AppendsWithoutANewMark) {
    DataModuleFixture f;
    f.dm.LogMode = true;
    f.dm.WriteToLog("a", "1");
    f.dm.WriteToLog("b", "2");
    EXPECT_EQ(f.logBytes().count("\xEF\xBB\xBF"), 1);
    EXPECT_EQ(f.logEntries(), QStringList({"a - 1", "b - 2"}));
}

// A folder at the log's path makes every write fail. The first failure shows one error and the
// second is silent. The successful write after the folder is removed resets this, so the fourth
// failure is shown again.
TEST(WriteToLog, ALogThatCannotBeWrittenIsReportedOnceUntilItWorksAgain) {
    DataModuleFixture f;
    f.dm.LogMode = true;
    QDir().mkpath(f.dm.APPinformation.LogFilename);  // a folder where the file should be
    DialogAnswerer answers({"Continue", "Continue"});
    f.dm.WriteToLog("first", "line");
    f.dm.WriteToLog("second", "line");
    ASSERT_EQ(f.presenter->seen.size(), 1) << "one report while the log cannot be written, no report of the report";
    QDir(f.dm.APPinformation.LogFilename).removeRecursively();
    f.dm.WriteToLog("third", "line");
    // Only the line written after the folder was removed is in the log; the lines that failed are
    // lost.
    EXPECT_EQ(f.logEntries(), QStringList({"third - line"}));
    QFile::remove(f.dm.APPinformation.LogFilename);
    QDir().mkpath(f.dm.APPinformation.LogFilename);
    f.dm.WriteToLog("fourth", "line");
    ASSERT_EQ(f.presenter->seen.size(), 2) << "a new failure after a written line is reported again";
    for (const TSmdMessage& m : f.presenter->seen) {
        EXPECT_EQ(m.btn1, "Continue");
        EXPECT_EQ(m.MsgType, 3);
        EXPECT_TRUE(m.Markup.contains("Error: ")) << m.Markup.toStdString();
        EXPECT_TRUE(m.Markup.endsWith("<BR>Failed to write to logfile.</P>"));
    }
    EXPECT_EQ(answers.seen().size(), 2);
}

namespace {

// Holds an exclusive lock on a file through an open file of its own, as
// another program writing the log does.
class LogHolder {
public:
    // LOCK_NB makes flock fail at once instead of waiting; the test expects to get the lock.
    explicit LogHolder(const QString& path) : file_(path) {
        EXPECT_TRUE(file_.open(QIODevice::WriteOnly | QIODevice::Append));
        EXPECT_EQ(::flock(file_.handle(), LOCK_EX | LOCK_NB), 0);
    }
    // Closing the file drops the flock lock, letting waiting writers in.
    void release() { file_.close(); }

private:
    QFile file_;
};

class CountingPresenter : public TMessagePresenter {
public:
    // Counts messages and returns true without opening a dialog, so the writer threads need no
    // DialogAnswerer.
    bool Present(const TSmdMessage&) override {
        ++shown;
        return true;
    }
    int shown = 0;
};

}  // namespace

// Three programs logging at once each wait their turn for the lock: every
// line of each reaches the file whole, and the file has one mark at its start.
TEST(WriteToLog, WritersAtOnceLoseNoLine) {
    // Three writers of 400 lines each must leave exactly 1200 CRLF-ended lines.
    constexpr int kWriters = 3;
    constexpr int kLinesEach = 400;
    ScopedHome home;
    const QString logFile = home.path() + "/ZEMlogfile.txt";
    std::vector<std::thread> writers;
    std::vector<int> reports(kWriters, 0);
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            TDM module;  // a module of its own opens the log on its own, as another process does
            auto presenter = std::make_unique<CountingPresenter>();
            CountingPresenter* counted = presenter.get();
            module.SetPresenter(std::move(presenter));
            module.APPinformation.LogFilename = logFile;
            module.LogMode = true;
            for (int n = 0; n < kLinesEach; ++n)
                module.WriteToLog(QStringLiteral("writer%1").arg(w), QString::number(n));
            reports[w] = counted->shown;
        });
    }
    for (std::thread& t : writers)
        t.join();
    // No writer showed a message, so none gave up waiting for the lock.
    EXPECT_EQ(reports, std::vector<int>(kWriters, 0));
    QFile file(logFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes.count("\xEF\xBB\xBF"), 1);
    QSet<QString> lines;
    // mid(3) skips the 3-byte mark. Each line is reduced to its name and text and collected in a
    // set.
    for (const QString& line : QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts))
        lines.insert(line.mid(24, 30).trimmed() + " " + line.mid(57).trimmed());
    // With the CRLF count exact and every name and number found, no line was lost, split or
    // merged.
    EXPECT_EQ(bytes.count("\r\n"), kWriters * kLinesEach);
    for (int w = 0; w < kWriters; ++w)
        for (int n = 0; n < kLinesEach; ++n)
            EXPECT_TRUE(lines.contains(QStringLiteral("writer%1 %2").arg(w).arg(n))) << w << " " << n;
}

// A holder that lets go within the wait costs no line. One that keeps the log
// past the wait is reported once; the lines meanwhile are dropped without
// waiting again, and once the log is written again a new hold is reported anew.
TEST(WriteToLog, ALogHeldElsewhereIsReportedOnceAndTheProgramGoesOn) {
    DataModuleFixture f;
    DialogAnswerer answers({"Continue", "Continue"});
    f.dm.LogMode = true;
    f.dm.WriteToLog("before", "hold");
    const QString logFile = f.dm.APPinformation.LogFilename;

    // The holder lets go after 200 ms. No message is expected, so with the default wait this write
    // waits for the lock and succeeds.
    LogHolder brief(logFile);
    std::thread letGo([&] {
        QThread::msleep(200);
        brief.release();
    });
    f.dm.WriteToLog("brief", "hold");
    letGo.join();
    EXPECT_TRUE(f.presenter->seen.isEmpty());

    // The wait is cut to 300 ms so each long hold times out quickly. Two rounds check that the
    // successful "after" write between them lets the second hold be reported.
    f.dm.LogLockWaitMs = 300;
    for (int hold = 1; hold <= 2; ++hold) {
        LogHolder longer(logFile);
        for (int n = 0; n < 5; ++n)
            f.dm.WriteToLog("held", QString::number(n));
        EXPECT_EQ(f.presenter->seen.size(), hold) << "one report per hold, not one per line";
        longer.release();
        f.dm.WriteToLog("after", QString::number(hold));
    }
    for (const TSmdMessage& m : f.presenter->seen) {
        EXPECT_EQ(m.btn1, "Continue");
        EXPECT_TRUE(m.Markup.contains("Error: The log file is in use by another process")) << m.Markup.toStdString();
        EXPECT_TRUE(m.Markup.endsWith("<BR>Failed to write to logfile.</P>"));
    }
    EXPECT_EQ(answers.seen().size(), 2);
    // None of the "held" lines reach the log; all four other writes do.
    EXPECT_EQ(f.logEntries(), QStringList({"before - hold", "brief - hold", "after - 1", "after - 2"}));
}

// ---------------------------------------------------------------- messages

TEST(ShowSMD, BuildsTheMarkupFromItsPieces) {
    // Kinds 1 to 4 put a 32 by 32 image named for the kind before the text; kinds 0 and 5 have
    // none. text2, when not empty, follows after <BR>. The text goes in as it is, so "Plain & <x>"
    // is not escaped.
    const struct {
        int kind;
        const char* text1;
        const char* text2;
        const char* markup;
    } cases[] = {
        {2, "Append?", "", "<P align=\"center\"><IMG src=\"Question\" width=\"32\" height=\"32\"><BR>Append?</P>"},
        {3, "Oops", "Detail", "<P align=\"center\"><IMG src=\"Error3\" width=\"32\" height=\"32\"><BR>Oops<BR>Detail</P>"},
        {4, "<B>Note</B>", "", "<P align=\"center\"><IMG src=\"Information\" width=\"32\" height=\"32\"><BR><B>Note</B></P>"},
        {1, "W", "", "<P align=\"center\"><IMG src=\"Warning3\" width=\"32\" height=\"32\"><BR>W</P>"},
        {0, "Plain & <x>", "", "<P align=\"center\">Plain & <x></P>"},
        {5, "Plain", "Two", "<P align=\"center\">Plain<BR>Two</P>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmdMarkup(TSmdKind(c.kind), c.text1, c.text2), QString(c.markup)) << c.kind;
}

// ShowSMD returns true only for the first button: "Yes" gives true and "No" false. It logs text1
// and text2 joined by "*". The start-up error shows a single "Exit Program" button and is logged
// as "text1/text2" under its name.
TEST(ShowSMD, LogsShowsAndReportsTheFirstButton) {
    DataModuleFixture f;
    f.dm.LogMode = true;
    DialogAnswerer answers({"Yes", "No", "OK"});
    EXPECT_TRUE(f.dm.ShowSMD(smdQuestion, 0, "Yes", "No", "Append?", ""));
    EXPECT_FALSE(f.dm.ShowSMD(smdQuestion, 0, "Yes", "No", "Again?", "Really"));
    f.dm.SetStartupError("start", "Start failed", "Because");
    f.dm.ShowStartupError();
    ASSERT_EQ(answers.seen().size(), 3);
    EXPECT_EQ(answers.seen()[0].title, "ZEMlisto");
    EXPECT_EQ(answers.seen()[0].buttons, QStringList({"Yes", "No"}));
    EXPECT_EQ(answers.seen()[2].buttons, QStringList({"Exit Program"}));
    EXPECT_EQ(f.logEntries(), QStringList({"TDM.ShowSMD - Append?*", "TDM.ShowSMD - Again?*Really",
                                           "start - Start failed/Because"}))
        << "the start-up error is logged once, when it is set";
}

// Sixty lines in a 640 by 360 dialog force a scroll bar. The timer fires after Execute has opened
// the dialog, saves a picture, reads the bar's position, then accepts so Execute returns true.
TEST(MessageDialog, ATallMessageOpensAtItsTop) {
    TSmdMessage m;
    m.MsgType = smdError;
    m.Caption = "ZEMlisto";
    m.btn1 = "OK";
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines << QString("Line %1 of a long report").arg(i);
    m.Markup = SmdMarkup(smdError, "<B>A long headline</B>", lines.join("<BR>"));
    TSmoothMessageDialog dialog(m, 640, 360);
    QTextBrowser* text = dialog.findChild<QTextBrowser*>("SMDText");
    ASSERT_TRUE(text);
    int shownAt = -1, maximum = -1;
    QTimer::singleShot(100, &dialog, [&] {
        QDir().mkpath(buildDir() + "/screenshots");
        dialog.grab().save(buildDir() + "/screenshots/message-dialog-tall.png");
        shownAt = text->verticalScrollBar()->value();
        maximum = text->verticalScrollBar()->maximum();
        dialog.accept();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_GT(maximum, 0) << "the message is taller than the dialog";
    EXPECT_EQ(shownAt, 0) << "the picture and the headline are in view";
}

// Samples three pixels: the caption band at (30, 4), the body centre just below kCaptionHeight,
// and the left border, which must be #FF6600. The buttons appear as btn1 then btn2.
TEST(MessageDialog, HasTheDesignedLook) {
    TSmdMessage m;
    m.MsgType = smdQuestion;
    m.Caption = "ZEMlisto";
    m.btn1 = "Append";
    m.btn2 = "Overwrite";
    m.Markup = SmdMarkup(smdQuestion, "<B>The file exists.</B>", "Append the new lines or overwrite the file?");
    TSmoothMessageDialog dialog(m, 640, 360);
    const QImage picture = dialog.grab().toImage();
    picture.save(buildDir() + "/screenshots/message-dialog.png");
    EXPECT_LE(dialog.width(), 640);
    EXPECT_LE(dialog.height(), 360);
    const QColor band = picture.pixelColor(30, 4);
    EXPECT_EQ(band.red(), 255) << "caption band starts orange";
    EXPECT_LT(band.green(), 0xAA);
    const QColor bodyTop = picture.pixelColor(dialog.width() / 2, TSmoothMessageDialog::kCaptionHeight + 3);
    EXPECT_GT(bodyTop.red(), 240);
    EXPECT_GT(bodyTop.green(), 240);
    EXPECT_LT(bodyTop.blue(), 120) << "body starts yellow";
    const QColor border = picture.pixelColor(1, dialog.height() / 2);
    EXPECT_EQ(border.name(), QColor(0xFF, 0x66, 0x00).name());
    QStringList buttons;
    for (auto* b : dialog.findChildren<QPushButton*>())
        buttons << b->text();
    EXPECT_EQ(buttons, QStringList({"Append", "Overwrite"}));
}
