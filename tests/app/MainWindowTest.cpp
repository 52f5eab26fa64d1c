/*
 * Tests the main window's start-up by running CheckSingleInstance, then FormCreate, then show, and
 * then waiting until the window hides itself after the early-exit dialog has been answered.
 * DialogAnswerer clicks the named button in each dialog. The fixture's presenter records every
 * message shown, and the tests then compare that record with the log lines and the values written
 * to ProgramIni's registry hive. Other tests check that settings stored with an unexpected type
 * are read, and written back, in a consistent way, and that obsolete window keys are deleted. The
 * SingleInstance tests cover claiming a program name, rejecting a second claim and asking the
 * first instance to raise itself.
 */
#include "app/SingleInstance.h"
#include "app/uFrmMain.h"
#include "tests/app/AppTestSupport.h"
#include "util/ZEMfunctions.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace zemtest;
using platform::RegType;

namespace {

QString screenshotDir() { return buildDir() + "/screenshots"; }

// Polls every 20 ms through qWait, so events keep being processed, until the widget hides or the
// deadline passes; the result says whether it hid.
bool waitUntilHidden(QWidget& w, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (w.isVisible() && !deadline.hasExpired())
        QTest::qWait(20);
    return !w.isVisible();
}

struct StartUp : ::testing::Test {
    void TearDown() override {
        if (host)
            stopProcess(*host);
        PrivateBus::waitForNameGone("CATraxx.DataServer");
    }
    // Runs the program's start-up and early-exit path up to the closed window.
    void runToEarlyExit(TFrmMain& form) {
        // CheckSingleInstance has to succeed before FormCreate runs. Because these are ASSERTs, a
        // failure ends only this helper, not the test.
        ASSERT_TRUE(form.CheckSingleInstance());
        form.FormCreate();
        // Every start-up in these tests has no way to continue, so FormCreate has to set
        // EarlyExit.
        ASSERT_TRUE(f.dm.EarlyExit);
        form.show();
        // After show the window closes itself once the dialog has been answered; waiting here
        // gives the event loop time to do that.
        ASSERT_TRUE(waitUntilHidden(form));
    }
    std::optional<platform::RegValue> stored(const QString& section, const QString& name) {
        // An empty section reads the ZEMlisto key itself; any other section is appended after a
        // backslash, as in ...\ZEMlisto\WindowPosition. The result is nullopt when the value is
        // absent.
        const QString key = "Software\\ZEM\\ZEMlisto" + (section.isEmpty() ? QString() : "\\" + section);
        return f.dm.ProgramIni->hive().value(key, name);
    }
    DataModuleFixture f;
    std::unique_ptr<QProcess> host;
};

}  // namespace

TEST_F(StartUp, WithoutHostShowsTheDesignedWindowThenExits) {
    f.dm.ProgramIni->WriteBool("", "LogMode", true);
    TFrmMain form;
    DialogAnswerer answers({"Exit Program"});
    answers.grabInto(screenshotDir(), "exit-dialog-");
    ASSERT_TRUE(form.CheckSingleInstance());
    form.FormCreate();
    // The window is grabbed before show, so the screenshot shows its designed layout before the
    // exit dialog appears.
    form.grab().save(screenshotDir() + "/main-designed.png");

    EXPECT_EQ(form.windowTitle(), "ZEMlisto");
    EXPECT_EQ(form.pos(), QPoint(187, 165));
    EXPECT_EQ(form.size(), QSize(552, 381));
    EXPECT_EQ(form.radAllAlbums->text(), "All Albums (9999)");
    EXPECT_EQ(form.radSelectedPlaylists->text(), "Selected Playlists (4)");
    EXPECT_TRUE(form.radSelectedPlaylists->isChecked());
    EXPECT_FALSE(form.radAlbumFolder->isChecked() || form.radSelectedFolder->isChecked());
    EXPECT_TRUE(form.radRelativePath->isChecked());
    EXPECT_EQ(form.cbEncoding->currentText(), "UTF-8");
    EXPECT_EQ(form.slbProgress->Bar()->value(), 50);
    EXPECT_EQ(form.slbProgress->Caption(4), "m3u-files written:");
    EXPECT_EQ(form.STG->rowCount(), 1);
    EXPECT_EQ(form.STG->columnWidth(1), 224);
    EXPECT_EQ(form.btnStart->text(), "Create m3u-files");

    form.show();
    ASSERT_TRUE(waitUntilHidden(form));
    // Exactly one message appears: the exit dialog, which has only the "Exit Program" button.
    ASSERT_EQ(f.presenter->seen.size(), 1);
    const TSmdMessage& m = f.presenter->seen[0];
    EXPECT_EQ(m.btn1, "Exit Program");
    EXPECT_TRUE(m.btn2.isEmpty());
    EXPECT_EQ(m.Markup, SmdMarkup(smdError, "Cannot connect to running instance of CATraxx.Dataserver!", "CATraxx must be running!"));

    const QStringList log = f.logEntries();
    // Start-up logs in this order: program start, RemoveOldKeys, ReadProgramOptions, and then the
    // failed connect from inside FormCreate.
    EXPECT_EQ(log.mid(0, 4), QStringList({"ZEMlisto - ---------- Program started ----------",
                                          "frmMain.RemoveOldKeys - Enter", "frmMain.ReadProgramOptions - Enter",
                                          "TDM.ConnectToDataServer - Cannot connect to running instance of "
                                          "CATraxx.Dataserver!/CATraxx must be running!"}));
    // After show, the remaining entries record the window showing, the database being closed and
    // the form being closed.
    EXPECT_EQ(log.mid(4), QStringList({"frmMain.FormShow - Enter", "TDM.CloseDatabase - Database is now closed",
                                       "frmMain.FormClose - Closed"}));

    // LogMode was written as a bool but is stored as the string "1". The position values are
    // stored as DWORDs that match pos() (187, 165).
    EXPECT_EQ(stored("", "LogMode"), platform::RegValue::string("1"));
    EXPECT_EQ(stored("WindowPosition", "frmMain.Top"), platform::RegValue::fromDword(165));
    EXPECT_EQ(stored("WindowPosition", "frmMain.Left"), platform::RegValue::fromDword(187));
    EXPECT_EQ(stored("", "LastSelectedFolder"), platform::RegValue::string(""));
    EXPECT_EQ(stored("", "LastM3uFilename"), platform::RegValue::string(""));
    EXPECT_EQ(stored("", "Encoding"), platform::RegValue::fromDword(4));
}

TEST_F(StartUp, HostWithoutDatabaseCannotContinue) {
    // a host other than the stand-in, which would ask for a catalogue
    host = std::make_unique<QProcess>();
    // This host is started with only --version 9 and no database, so the connect succeeds but no
    // catalogue is open.
    host->start(buildDir() + "/bin/zem-test-odd-host", {"--version", "9"});
    ASSERT_TRUE(PrivateBus::waitForName("CATraxx.DataServer"));
    f.dm.ProgramIni->WriteBool("", "LogMode", true);
    TFrmMain form;
    DialogAnswerer answers({"Exit Program"});
    runToEarlyExit(form);
    ASSERT_EQ(f.presenter->seen.size(), 1);
    EXPECT_EQ(f.presenter->seen[0].Markup, SmdMarkup(smdError, "No database open in CATraxx.", "ZEMlisto cannot continue!"));
    EXPECT_TRUE(f.logEntries().contains("frmMain.FormCreate - No database open in CATraxx./ZEMlisto cannot continue!"));
    // The message is logged from FormCreate only; no TDM.ShowSMD entry is written as well.
    for (const QString& line : f.logEntries())
        EXPECT_FALSE(line.startsWith("TDM.ShowSMD")) << line.toStdString();
}

TEST_F(StartUp, StoredSettingsKeepTheirTypes) {
    struct Case {
        const char* label;
        platform::RegValue encodingStored;
        int boxIndex;
        platform::RegValue encodingAfter;
    };
    // A string "2" selects index 2 and is written back as a string. DWORD 9 is out of range, so
    // the box is cleared (index -1) and 0xFFFFFFFF, which is -1 as a DWORD, is written back. DWORD
    // 0 stays as it is.
    const Case cases[] = {
        {"string stays string", platform::RegValue::string("2"), 2, platform::RegValue::string("2")},
        {"out of range clears the box", platform::RegValue::fromDword(9), -1, platform::RegValue::fromDword(0xFFFFFFFF)},
        {"DWORD stays DWORD", platform::RegValue::fromDword(0), 0, platform::RegValue::fromDword(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        f.dm.ProgramIni->hive().setValue("Software\\ZEM\\ZEMlisto", "Encoding", c.encodingStored);
        // NextCheck is stored as a string; a date with the wrong type counts as missing, so it
        // becomes today.
        f.dm.ProgramIni->hive().setValue("Software\\ZEM\\ZEMlisto", "NextCheck", platform::RegValue::string("soon"));
        f.dm.ProgramIni->hive().setValue("Software\\ZEM\\ZEMlisto", "LogMode", platform::RegValue::fromDword(1));
        // Each case builds a new form, but the hive in f carries over from one case to the next.
        TFrmMain form;
        DialogAnswerer answers({"Exit Program"});
        runToEarlyExit(form);
        EXPECT_EQ(form.cbEncoding->currentIndex(), c.boxIndex);
        // Index 0 maps to Ansi and 2 to Unicode; every other index, including a cleared -1, maps
        // to Utf8.
        EXPECT_EQ(form.OutputEncoding, c.boxIndex == 0 ? TOutputEncoding::Ansi
                                       : c.boxIndex == 2 ? TOutputEncoding::Unicode
                                                         : TOutputEncoding::Utf8);
        EXPECT_EQ(stored("", "Encoding"), c.encodingAfter);
        EXPECT_EQ(stored("", "LogMode"), platform::RegValue::string("1")) << "a DWORD 1 reads as on, writes as \"1\"";
        EXPECT_DOUBLE_EQ(form.ProgramOptions.NextCheck, TodayAsDouble()) << "a wrong-typed date counts as missing";
    }
}

TEST_F(StartUp, OldWindowValuesAreRemoved) {
    // These obsolete WindowPosition values must be deleted during start-up, where RemoveOldKeys
    // runs.
    for (const char* old : {"Form1.Top", "Form1.Left", "BackGround"})
        f.dm.ProgramIni->WriteInteger("WindowPosition", old, 5);
    TFrmMain form;
    DialogAnswerer answers({"Exit Program"});
    runToEarlyExit(form);
    for (const char* old : {"Form1.Top", "Form1.Left", "BackGround"})
        EXPECT_FALSE(stored("WindowPosition", old).has_value()) << old;
}

TEST(SingleInstanceControl, ASecondInstanceIsRejectedAndRaisesTheFirst) {
    ScopedHome home;
    SingleInstance first("ZEMlisto");
    SingleInstance second("ZEMlisto");
    SingleInstance otherProgram("ZEMlistoV");
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    ASSERT_TRUE(first.Claim());
    EXPECT_FALSE(second.Claim());
    EXPECT_TRUE(otherProgram.Claim()) << "another program name is another program";
    EXPECT_TRUE(second.AskFirstInstanceToRaise());
    // If raiseRequested was already emitted before wait() started, wait can time out, and count()
    // == 1 still passes the check.
    EXPECT_TRUE(raised.wait(3000) || raised.count() == 1);
}

TEST(SingleInstanceControl, RejectionShowsTheOneInstanceMessage) {
    DataModuleFixture f;
    SingleInstance holder("ZEMlisto");
    ASSERT_TRUE(holder.Claim());
    TFrmMain form;
    DialogAnswerer answers({"OK"});
    // holder already owns the name, so the form's check fails. AppInstRejected then shows the
    // one-instance error with only an OK button.
    ASSERT_FALSE(form.CheckSingleInstance());
    form.AppInstRejected();
    ASSERT_EQ(f.presenter->seen.size(), 1);
    EXPECT_EQ(f.presenter->seen[0].Markup, SmdMarkup(smdError, "ZEMlisto is limited to one instance!", ""));
    EXPECT_EQ(f.presenter->seen[0].btn1, "OK");
}
