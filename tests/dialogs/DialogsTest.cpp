// The options, about and release-notes windows: contents, placement, what
// they store, and pictures of them for a look against the designed layout.

#include "dialogs/DialogSupport.h"
#include "dialogs/uFrmAbout.h"
#include "dialogs/PlaylistOptionsPanel.h"
#include "dialogs/uFrmProgramOptions.h"
#include "dialogs/uFrmUpdateInfo.h"
#include "tests/app/AppTestSupport.h"
#include "tests/dialogs/LoopbackServer.h"
#include "util/ZEMfunctions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDeadlineTimer>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QAbstractButton>
#include <gtest/gtest.h>
#include <map>

using namespace zemtest;
using platform::RegValue;

namespace {

QString screenshotDir() { return buildDir() + "/screenshots"; }

// Checks done every 20 ms; qWait runs the event loop meanwhile, so deferred deletions and queued
// work can happen. The last call decides, so a condition met just as the deadline passes still
// counts.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(20);
    return done();
}

// Every value of the program's settings key and its sub-keys.
std::map<QString, RegValue> programSettings(const DataModuleFixture& f) {
    // Keyed by the value's sub-key path relative to the program key, a "|" and the value name:
    // "\\WindowPosition|frmMain.Top" for a sub-key, "|LogMode" for the key itself. Only one level
    // of sub-keys is read.
    std::map<QString, RegValue> out;
    platform::RegistryHive& hive = f.dm.ProgramIni->hive();
    const QString key = f.dm.ProgramIni->key();
    QStringList keys{key};
    for (const QString& sub : hive.subKeys(key))
        keys << key + "\\" + sub;
    for (const QString& k : keys)
        for (const QString& name : hive.valueNames(k))
            out[k.mid(key.size()) + "|" + name] = *hive.value(k, name);
    return out;
}

// Names new in after or with a different value; a name present only in before is not reported.
QStringList changedNames(const std::map<QString, RegValue>& before, const std::map<QString, RegValue>& after) {
    QStringList changed;
    for (const auto& [name, value] : after) {
        auto it = before.find(name);
        if (it == before.end() || !(it->second == value))
            changed << name;
    }
    return changed;
}

struct Options : ::testing::Test {
    void SetUp() override {
        // ShowsTheSettingsBesideTheMainWindow expects the dialog at (270, 180), 50 pixels past
        // each of these.
        f.dm.GlobalOptions.MainLeft = 220;
        f.dm.GlobalOptions.MainTop = 130;
        f.dm.GlobalOptions.DontTell = true;
        options.CheckUpdates = true;
        options.CheckDays = 7;
        // Two days ahead; after the interval becomes 3 days, SaveWritesExactlyTheDialogsSettings
        // expects today plus 3.
        options.NextCheck = TodayAsDouble() + 2;
        // The window's own position differs from MainLeft and MainTop; saving writes frmMain.Left
        // 333 and frmMain.Top 222, so the stored position comes from the window.
        mainWindow.move(333, 222);
        // values the dialog must leave alone
        f.dm.ProgramIni->WriteDate("", "NextCheck", TodayAsDouble() - 1);
        f.dm.ProgramIni->WriteInteger("", "Encoding", 2);
        f.dm.ProgramIni->WriteBool("", "LogMode", false);
        f.dm.ProgramIni->WriteInteger("", "CheckDays", 7);
        f.dm.ProgramIni->WriteBool("", "DontTell", true);
        f.dm.ProgramIni->WriteInteger("WindowPosition", "frmMain.Top", 130);
    }
    TFrmProgramOptions* open() {
        // Not freed here: tests hold the dialog in a QPointer and wait for it to free itself once
        // closed. The dialog also changes `options` in memory.
        auto* dialog = new TFrmProgramOptions(options, &mainWindow);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return dialog;
    }
    DataModuleFixture f;
    TProgramOptions options;
    QWidget mainWindow;
};

// Sends enter and leave events directly so the button's hover handling runs without moving the
// real cursor; (5, 5) lies inside each button used here.
void hover(QWidget* w, bool enter) {
    if (enter) {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }
}

}  // namespace

TEST_F(Options, ShowsTheSettingsBesideTheMainWindow) {
    f.dm.LogMode = true;
    QPointer<TFrmProgramOptions> dialog = open();
    dialog->grab().save(screenshotDir() + "/options-page1.png");
    EXPECT_EQ(dialog->windowTitle(), "Program Options");
    EXPECT_EQ(dialog->size(), QSize(321, 397));
    // 220 + 50 and 130 + 50 from the stored main-window position.
    EXPECT_EQ(dialog->pos(), QPoint(270, 180));
    EXPECT_EQ(dialog->Officepager->currentWidget(), dialog->pagOptions);
    EXPECT_EQ(dialog->Officepager->count(), 3);
    EXPECT_EQ(dialog->Officepager->tabText(1), "Log Options");
    EXPECT_EQ(dialog->Officepager->tabText(2), "WebUpdate");
    EXPECT_EQ(QApplication::focusWidget(), dialog->btnCancel);
    EXPECT_TRUE(dialog->cbLogmode->isChecked());
    EXPECT_TRUE(dialog->btnViewLog->isEnabled() && dialog->btnDeleteLog->isEnabled());
    EXPECT_TRUE(dialog->cbDoCheck->isChecked());
    // The caption carries the next check's date in the system's short date form.
    EXPECT_EQ(dialog->cbDoCheck->text(),
              "Check for updates (" +
                  QLocale::system().toString(DoubleToDate(options.NextCheck).date(), QLocale::ShortFormat) + ")");
    EXPECT_EQ(dialog->edEveryDays->text(), "7");
    EXPECT_EQ(dialog->edEveryDays->maxLength(), 2);
    EXPECT_TRUE(dialog->cbQuiet->isChecked());
    EXPECT_EQ(dialog->cbQuiet->text(), "Don't tell me if no update is available");
    EXPECT_EQ(dialog->btnUpdate->text(), "Save changes");
    EXPECT_EQ(dialog->btnCancel->text(), "Cancel changes");
    dialog->Officepager->setCurrentIndex(1);
    dialog->grab().save(screenshotDir() + "/options-page2.png");
    dialog->Officepager->setCurrentIndex(2);
    hover(dialog->btnCheckUpdates, true);
    dialog->grab().save(screenshotDir() + "/options-page3.png");
    dialog->btnCancelClick();
    // The QPointer becomes null once the dialog is deleted.
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); })) << "the dialog frees itself";
}

// The "Options" page: rules added, tried in the test field, moved, removed
// and stored beside the program's other settings.
TEST_F(Options, PathRulesAreEditedTriedAndStored) {
    QTemporaryDir music;
    // One real file, so the test field can report "(exists)" for it.
    writeFile(music.path() + "/Rock/01 Song.mp3", "x");
    QPointer<TFrmProgramOptions> dialog = open();
    EXPECT_EQ(dialog->tblPathRules->rowCount(), 0);
    EXPECT_TRUE(dialog->cbWineDrives->isChecked());
    EXPECT_FALSE(dialog->cbHostPaths->isChecked());
    const auto addRule = [&](const QString& host, const QString& local) {
        dialog->btnAddRule->click();
        const int row = dialog->tblPathRules->rowCount() - 1;
        dialog->tblPathRules->item(row, 0)->setText(host);
        dialog->tblPathRules->item(row, 1)->setText(local);
    };
    addRule("D:\\Other\\", "/nowhere");
    addRule("D:\\Music\\", music.path());
    // Matching ignores case: the lower-case drive and folder and the upper-case "ROCK" still reach
    // the file, and the result uses its spelling on disk. The first rule, D:\\Other\\, does not
    // match.
    dialog->edTestPath->setText("d:\\music\\ROCK\\01 song.MP3");
    EXPECT_EQ(dialog->lblTestResult->text(), music.path() + "/Rock/01 Song.mp3  (exists)");
    dialog->edTestPath->setText("D:\\Music\\Pop\\x.mp3");
    // A mapped path to a missing file is still shown, marked "(not found)".
    EXPECT_EQ(dialog->lblTestResult->text(), music.path() + "/Pop/x.mp3  (not found)");
    dialog->edTestPath->setText("E:\\x.mp3");
    EXPECT_EQ(dialog->lblTestResult->text(), "No rule maps this path.");
    dialog->edTestPath->setText("D:\\Music\\Pop\\x.mp3");
    dialog->grab().save(screenshotDir() + "/options-path-rules.png");

    // Row 1 (D:\\Music\\) moves up to row 0 and the current row follows it; a second Up at the top
    // changes nothing, and Down then Up returns to Music, Other.
    dialog->tblPathRules->setCurrentCell(1, 0);
    dialog->btnRuleUp->click();
    EXPECT_EQ(dialog->tblPathRules->item(0, 0)->text(), "D:\\Music\\");
    EXPECT_EQ(dialog->tblPathRules->currentRow(), 0);
    dialog->btnRuleUp->click();  // already first
    dialog->btnRuleDown->click();
    dialog->btnRuleUp->click();
    addRule("F:\\", "/mnt/f");
    addRule("", "/left/empty");  // left out when stored
    // Rows are now Music, Other, F:\\, and the empty one; removing row 2 takes out F:\\, and the
    // empty host is dropped when stored, leaving the two expected rules.
    dialog->tblPathRules->setCurrentCell(2, 0);
    dialog->btnRemoveRule->click();
    dialog->cbWineDrives->setChecked(false);
    dialog->cbHostPaths->setChecked(true);
    dialog->btnUpdate->click();
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));

    platform::PathMapSettings expected;
    expected.rules = {{"D:\\Music\\", music.path()}, {"D:\\Other\\", "/nowhere"}};
    expected.wineDrives = false;
    expected.hostPaths = true;
    EXPECT_EQ(platform::ReadPathMapSettings(*f.dm.ProgramIni), expected);
    QPointer<TFrmProgramOptions> again = open();
    // A reopened dialog shows exactly what was stored.
    EXPECT_EQ(again->PathSettings(), expected);
    again->btnCancelClick();
    ASSERT_TRUE(waitUntil([&] { return again.isNull(); }));
}

// The playlist target: a profile's choices shown, changed and stored.
TEST_F(Options, APlaylistProfileIsShownChangedAndStored) {
    QPointer<TFrmProgramOptions> dialog = open();
    TPlaylistOptionsPanel* panel = dialog->paPlaylistTarget;
    // Before any profile has been chosen, the designed output's profile and format are shown.
    EXPECT_EQ(panel->cbProfile->currentText(), "Windows player") << "the designed output before any choice";
    EXPECT_EQ(panel->cbFormat->currentText(), "m3u");
    // Choosing a profile sets format, line ends, slashes and path form together.
    panel->cbProfile->setCurrentText("Media server (Navidrome, Jellyfin)");
    EXPECT_EQ(panel->cbFormat->currentText(), "m3u8");
    EXPECT_EQ(panel->cbLineEnds->currentText(), "LF");
    EXPECT_TRUE(panel->cbForwardSlashes->isChecked());
    EXPECT_EQ(panel->cbPathForm->currentText(), "relative to the playlist");
    // The page holds the path rules above the playlist target and scrolls to it.
    auto* scroller = dialog->findChild<QScrollArea*>("sbOptions");
    ASSERT_TRUE(scroller);
    // The page is taller than its scroll area, so the bar shows and scrolling to the panel moves
    // it down.
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
    scroller->ensureWidgetVisible(panel);
    EXPECT_GT(scroller->verticalScrollBar()->value(), 0);
    dialog->grab().save(screenshotDir() + "/options-playlist-profile.png");
    // The "from=to" text is split at "=" into PrefixFrom and PrefixTo, as the stored values below
    // show.
    panel->edPrefix->setText("/srv/music/=smb://nas/music/");
    EXPECT_EQ(panel->cbProfile->currentText(), "(custom)") << "a changed choice is the user's own";
    dialog->grab().save(screenshotDir() + "/options-playlist-custom.png");
    dialog->btnUpdate->click();
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    const TPlaylistSettings stored = ReadPlaylistSettings(*f.dm.ProgramIni);
    EXPECT_EQ(stored.Profile, "(custom)");
    EXPECT_EQ(stored.Choices.Format, TPlaylistFormat::M3u8);
    EXPECT_EQ(stored.Choices.PathStyle, TPathStyle::RelativeToPlaylist);
    EXPECT_EQ(stored.Choices.PrefixFrom, "/srv/music/");
    EXPECT_EQ(stored.Choices.PrefixTo, "smb://nas/music/");
    EXPECT_EQ(stored.Encoding, TOutputEncoding::Utf8);
    EXPECT_FALSE(stored.Choices.ByteOrderMark);
    // Stored in the hive as the text "m3u8".
    EXPECT_EQ(f.dm.ProgramIni->ReadString("Playlist", "Format", ""), "m3u8") << "typed values of the hive";

    // A saved profile is offered on the next opening.
    QPointer<TFrmProgramOptions> again = open();
    EXPECT_EQ(again->paPlaylistTarget->edPrefix->text(), "/srv/music/=smb://nas/music/");
    EXPECT_TRUE(again->paPlaylistTarget->SaveAs(*f.dm.ProgramIni, "My NAS"));
    // SaveAs accepts a new name and refuses a built-in profile's name.
    EXPECT_FALSE(again->paPlaylistTarget->SaveAs(*f.dm.ProgramIni, "kodi")) << "a built-in name is refused";
    again->close();
    TTargetProfile mine;
    // The profile is found under a name differing only in case.
    ASSERT_TRUE(FindProfile(*f.dm.ProgramIni, "my nas", mine));
    EXPECT_EQ(mine.Choices, stored.Choices);
}

// The reader a profile is for is shown; its library folders and the mark
// are set on the page and stored with the choices.
TEST_F(Options, TheReaderLibraryAndMarkOfAProfile) {
    QPointer<TFrmProgramOptions> dialog = open();
    TPlaylistOptionsPanel* panel = dialog->paPlaylistTarget;
    // The mark is on by default; the MPD profile turns it off and choosing extm3u keeps it off.
    EXPECT_TRUE(panel->cbByteOrderMark->isChecked()) << "the designed output's mark";
    panel->cbProfile->setCurrentText("MPD music folder");
    EXPECT_TRUE(panel->lbSummary->text().contains("reader: mpd")) << panel->lbSummary->text().toStdString();
    EXPECT_FALSE(panel->cbByteOrderMark->isChecked());
    // Libraries are split at ";" with spaces trimmed, giving two folders.
    panel->edLibraries->setText("/srv/music; /srv/more");
    panel->cbFormat->setCurrentText("extm3u");
    EXPECT_FALSE(panel->cbByteOrderMark->isChecked()) << "no mark before #EXTM3U";
    dialog->findChild<QScrollArea*>("sbOptions")->ensureWidgetVisible(panel->lbSummary);
    dialog->grab().save(screenshotDir() + "/options-playlist-reader.png");
    dialog->btnUpdate->click();
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    const TPlaylistSettings stored = ReadPlaylistSettings(*f.dm.ProgramIni);
    EXPECT_EQ(stored.Choices.Reader, "mpd");
    EXPECT_EQ(stored.Choices.Libraries, (QStringList{"/srv/music", "/srv/more"}));
    EXPECT_FALSE(stored.Choices.ByteOrderMark);
}

TEST_F(Options, HoverColours) {
    QPointer<TFrmProgramOptions> dialog = open();
    // Every button starts gray and turns magenta under the pointer; on leaving, the four link
    // buttons turn blue while Save and Cancel go back to gray.
    const QColor gray(0x80, 0x80, 0x80), magenta(0xFF, 0x00, 0xFF), blue(0x6A, 0x76, 0xDD);
    const struct {
        QPushButton* button;
        QColor left;
    } buttons[] = {{dialog->btnViewLog, blue},          {dialog->btnDeleteLog, blue}, {dialog->btnViewReleaseNotes, blue},
                   {dialog->btnCheckUpdates, blue},     {dialog->btnUpdate, gray},    {dialog->btnCancel, gray}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button->objectName().toStdString());
        EXPECT_EQ(BevelColor(b.button), gray);
        hover(b.button, true);
        EXPECT_EQ(BevelColor(b.button), magenta);
        hover(b.button, false);
        EXPECT_EQ(BevelColor(b.button), b.left);
    }
    dialog->close();
}

TEST_F(Options, SaveWritesExactlyTheDialogsSettings) {
    const auto before = programSettings(f);
    QPointer<TFrmProgramOptions> dialog = open();
    // The log switch changes LogMode at once, before anything is saved.
    dialog->cbLogmode->click();  // on, at once
    EXPECT_TRUE(f.dm.LogMode);
    dialog->cbDoCheck->setChecked(false);
    dialog->edEveryDays->setText("3");
    dialog->cbQuiet->setChecked(false);
    dialog->btnUpdate->click();
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));

    const auto after = programSettings(f);
    QStringList changed = changedNames(before, after);
    changed.sort();
    // Exactly these seven names change: CheckDays 7 to 3, DontTell true to false, frmMain.Top 130
    // to 222, and four written fresh. Encoding and NextCheck, set in SetUp, stay as they were.
    EXPECT_EQ(changed, (QStringList{"\\WindowPosition|frmMain.Left", "\\WindowPosition|frmMain.Top", "|CheckDays",
                                    "|CheckUpdates", "|DontTell", "|LogMode", "|SaveResultFile"}));
    EXPECT_EQ(f.dm.ProgramIni->ReadInteger("WindowPosition", "frmMain.Top", 0), 222);
    EXPECT_EQ(f.dm.ProgramIni->ReadInteger("WindowPosition", "frmMain.Left", 0), 333);
    EXPECT_TRUE(f.dm.ProgramIni->ReadBool("", "LogMode", false));
    EXPECT_EQ(f.dm.ProgramIni->ReadString("", "SaveResultFile", "x"), "0");
    EXPECT_FALSE(f.dm.ProgramIni->ReadBool("", "CheckUpdates", true));
    EXPECT_EQ(f.dm.ProgramIni->ReadInteger("", "CheckDays", 0), 3);
    EXPECT_FALSE(f.dm.ProgramIni->ReadBool("", "DontTell", true));
    // NextCheck in the registry is still yesterday.
    EXPECT_EQ(f.dm.ProgramIni->ReadDate("", "NextCheck", 0), TodayAsDouble() - 1) << "NextCheck is not stored";
    // The new interval counts 3 days from today, replacing today plus 2.
    EXPECT_EQ(options.NextCheck, TodayAsDouble() + 3) << "a new interval moves the next check in memory";
    EXPECT_FALSE(options.CheckUpdates);
    EXPECT_EQ(options.CheckDays, 3);
    EXPECT_FALSE(f.dm.GlobalOptions.DontTell);

    // the next opening shows the new date
    QPointer<TFrmProgramOptions> again = open();
    EXPECT_TRUE(again->cbDoCheck->text().contains(
        QLocale::system().toString(DoubleToDate(TodayAsDouble() + 3).date(), QLocale::ShortFormat)));
    again->close();
}

TEST_F(Options, SavingOnlyTheQuietSwitchKeepsNextCheck) {
    const double next = options.NextCheck;
    QPointer<TFrmProgramOptions> dialog = open();
    // Only the quiet switch changes; the interval stays 7, so NextCheck keeps today plus 2.
    dialog->cbQuiet->setChecked(false);
    dialog->btnUpdate->click();
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    EXPECT_EQ(options.NextCheck, next);
    EXPECT_FALSE(f.dm.GlobalOptions.DontTell);
}

TEST_F(Options, CancelWritesNothingButTheLogSwitchStays) {
    // Each way of closing without saving is tried in turn on a fresh dialog.
    const char* ways[] = {"Cancel changes", "Escape", "close box"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        // Reset each round: the click below turns it on, and the check expects it on after the
        // dialog closes unsaved.
        f.dm.LogMode = false;
        const TProgramOptions kept = options;
        // The registry file's raw bytes, so any write at all is seen, not only changed values.
        const QByteArray hiveBefore = [&] {
            QFile file(f.home.registryFile());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QPointer<TFrmProgramOptions> dialog = open();
        dialog->cbLogmode->click();
        dialog->cbDoCheck->setChecked(false);
        dialog->edEveryDays->setText("12");
        dialog->cbQuiet->setChecked(false);
        if (QString(way) == "Cancel changes")
            dialog->btnCancel->click();
        else if (QString(way) == "Escape")
            QTest::keyClick(dialog->edEveryDays, Qt::Key_Escape);
        else
            dialog->close();
        ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
        QFile file(f.home.registryFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), hiveBefore) << "nothing is written";
        EXPECT_TRUE(f.dm.LogMode) << "the log switch acts at once";
        EXPECT_EQ(options.CheckDays, kept.CheckDays);
        EXPECT_EQ(options.CheckUpdates, kept.CheckUpdates);
        EXPECT_EQ(options.NextCheck, kept.NextCheck);
        // The quiet setting in memory is untouched even though the checkbox was cleared.
        EXPECT_TRUE(f.dm.GlobalOptions.DontTell);
    }
}

TEST_F(Options, LogButtons) {
    f.dm.LogMode = true;
    QPointer<TFrmProgramOptions> dialog = open();
    dialog->Officepager->setCurrentWidget(dialog->pagLogOptions);

    {  // no log file yet
        // With no log file, View reports an empty log.
        QFile::remove(f.dm.APPinformation.LogFilename);
        const bool wasOn = f.dm.LogMode;
        // Off only while the message is shown, so the message's own log line cannot create the
        // file; restored right after.
        f.dm.LogMode = false;  // keep the file from appearing through the message's own log line
        // DialogAnswerer answers the next message with "OK".
        DialogAnswerer answers({"OK"});
        dialog->btnViewLogClick();
        f.dm.LogMode = wasOn;
        ASSERT_EQ(f.presenter->seen.size(), 1);
        EXPECT_EQ(f.presenter->seen[0].Markup, SmdMarkup(smdError, "The logfile is empty!", ""));
    }
    // Writing one line creates the log file, checked next.
    f.dm.WriteToLog("test", "a line");
    ASSERT_TRUE(QFile::exists(f.dm.APPinformation.LogFilename));
    {  // deletion declined
        // Declining keeps the file, LogMode and the checkbox as they were.
        DialogAnswerer answers({"No"});
        dialog->btnDeleteLog->click();
        EXPECT_EQ(f.presenter->seen.last().Markup,
                  SmdMarkup(smdQuestion, "The logfile will be deleted and LogMode will be reset.", "Is this what you want?"));
        EXPECT_TRUE(QFile::exists(f.dm.APPinformation.LogFilename));
        EXPECT_TRUE(f.dm.LogMode);
        EXPECT_TRUE(dialog->cbLogmode->isChecked());
    }
    {  // deletion confirmed
        // Confirming removes the file, turns LogMode and its checkbox off, and disables both log
        // buttons.
        DialogAnswerer answers({"Yes"});
        dialog->btnDeleteLog->click();
        EXPECT_FALSE(QFile::exists(f.dm.APPinformation.LogFilename));
        EXPECT_FALSE(f.dm.LogMode);
        EXPECT_FALSE(dialog->cbLogmode->isChecked());
        EXPECT_FALSE(dialog->btnViewLog->isEnabled());
        EXPECT_FALSE(dialog->btnDeleteLog->isEnabled());
    }
    dialog->close();
}

TEST_F(Options, CheckNowRunsTheUpdateCheck) {
    const QByteArray saved = qgetenv("ZEMLISTO_WEB_BASE");
    // The address is not contacted: WebConnect reports no connection, so the check stops at the
    // not-connected message.
    qputenv("ZEMLISTO_WEB_BASE", "http://127.0.0.1:9/zem/");  // never asked: there is no connection
    f.dm.WebConnect = [] { return false; };
    QPointer<TFrmProgramOptions> dialog = open();
    DialogAnswerer answers({"Continue"});
    dialog->btnCheckUpdates->click();
    // Exactly one message, and the dialog stays open after it.
    ASSERT_EQ(f.presenter->seen.size(), 1);
    EXPECT_TRUE(f.presenter->seen[0].Markup.contains("You're not connected to the internet!"));
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";
    dialog->close();
    qputenv("ZEMLISTO_WEB_BASE", saved);
}

TEST(About, ShowsProgramHostAndCatalogue) {
    DataModuleFixture f;
    f.dm.LogMode = true;
    f.dm.GlobalOptions.MainLeft = 240;
    f.dm.GlobalOptions.MainTop = 160;
    f.dm.CATinformation.Status = "Connected to RunningInstance";
    f.dm.CATinformation.Version = "9.1.0.2";
    // Long enough to need the item's tooltip, which holds the whole name.
    f.dm.CATinformation.DBname = "/home/user/Music catalogues/a rather long folder name/My Music Collection.cat";
    f.dm.APPinformation.JetVersion = "4.0";

    QPointer<TFrmAbout> about = new TFrmAbout();
    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    about->grab().save(screenshotDir() + "/about.png");
    EXPECT_EQ(about->windowTitle(), "About ZEMlisto");
    EXPECT_EQ(about->size(), QSize(339, 460));
    // 240 + 50 and 160 + 50, the same offset the options dialog uses.
    EXPECT_EQ(about->pos(), QPoint(290, 210));
    EXPECT_EQ(about->labProgramName->text(), f.dm.APPinformation.ProdName);
    const QString versionLine =
        "Version: " + f.dm.APPinformation.Version + " (" +
        QLocale::system().toString(DoubleToDate(f.dm.APPinformation.VersionDate).date(), QLocale::ShortFormat) + ") " +
        f.dm.APPinformation.Copyright;
    EXPECT_EQ(about->labVersion->toolTip(), versionLine);
    const QString shown = about->labVersion->text();
    // The version may wrap onto two lines; joined by a space they give the whole line, with no
    // ellipsis (U+2026), each line within the label's width and at a font of at least 9 pixels.
    EXPECT_EQ(shown.split('\n').join(' '), versionLine) << "readable whole, on two lines";
    EXPECT_FALSE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_GE(about->labVersion->font().pixelSize(), 9);
    for (const QString& line : shown.split('\n'))
        EXPECT_LE(about->labVersion->fontMetrics().horizontalAdvance(line), about->labVersion->contentsRect().width())
            << line.toStdString();
    EXPECT_EQ(about->labCATraxx->text(), "Only for use with CATraxx");
    const QStringList captions{"ComputerName", "UserName", "Windows", "JetEngine", "CATraxx", "Current Database"};
    const QStringList notes{f.dm.APPinformation.Computername, f.dm.APPinformation.UserName,
                            f.dm.APPinformation.WinVersion, "4.0", "Connected to RunningInstance (9.1.0.2)",
                            f.dm.CATinformation.DBname};
    ASSERT_EQ(about->SLB->count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(about->SLBCaption(i), captions[i]);
        EXPECT_EQ(about->SLBNotes(i), notes[i]);
    }
    EXPECT_EQ(about->SLB->item(5)->toolTip(), f.dm.CATinformation.DBname);

    about->SLB->setFocus();
    QTest::keyClick(about->SLB, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return about.isNull(); }));
    EXPECT_TRUE(f.logEntries().contains("frmAbout.FormShow - Enter"));
    EXPECT_TRUE(f.logEntries().contains("frmAbout.FormClose - Closed with caFree"));
}

TEST(About, UnknownHostAndDatabase) {
    // Default program information and a host that is not connected: the CATraxx row shows the
    // status alone, without the "Unknown" version in brackets.
    const QVector<TAboutItem> items = AboutItems(TAPPinformation(), [] {
        TCATinformation host;
        host.Status = "Not connected";
        host.Version = "Unknown";
        return host;
    }());
    EXPECT_EQ(items[4].Notes, "Not connected");
    EXPECT_EQ(items[5].Notes, "Unknown");
}

TEST(ReleaseNotes, ShowsTheFetchedPageAboveOtherWindows) {
    LoopbackServer server;
    DataModuleFixture f;
    f.dm.LogMode = true;
    server.put("download/ZEMlisto-ReleaseNotes.htm",
               "<html><head><meta charset=\"utf-8\"></head><body><h2>ZEMlisto 2.1</h2>"
               "<ul><li>Playlists in UTF-16 \xC3\xA9t\xC3\xA9</li></ul><img src=\"shot.png\"></body></html>");
    QPointer<TFrmUpdateInfo> notes = new TFrmUpdateInfo();
    notes->show();
    // PageDone turns true once loading has finished, with or without the page.
    ASSERT_TRUE(waitUntil([&] { return notes->PageDone(); }));
    notes->grab().save(screenshotDir() + "/release-notes.png");
    EXPECT_EQ(notes->windowTitle(), "Release Notes");
    EXPECT_EQ(notes->size(), QSize(584, 568));
    EXPECT_TRUE(notes->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(notes->Browser->toPlainText().contains(QString::fromUtf8("Playlists in UTF-16 \xC3\xA9t\xC3\xA9")));
    // Exactly one request, for the release-notes page.
    EXPECT_EQ(server.requests(), QStringList{"/download/ZEMlisto-ReleaseNotes.htm WebCopy"}) << "nothing else is fetched";
    QTest::keyClick(notes->Browser, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return notes.isNull(); }));
    const QStringList log = f.logEntries();
    EXPECT_EQ(log, (QStringList{"frmUpdateInfo.FormShow - Enter", "frmUpdateInfo.FormClose - Closed with caFree"}));
}

TEST(ReleaseNotes, StayOnTheScreenBesideAMainWindowNearItsTop) {
    LoopbackServer server;
    DataModuleFixture f;
    QWidget mainWindow;
    mainWindow.setObjectName("frmMain");
    mainWindow.resize(552, 381);
    // A main window partly above and left of the screen's top corner; the notes window must still
    // lie wholly inside the screen's available area.
    mainWindow.move(-6, -83);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    QPointer<TFrmUpdateInfo> notes = new TFrmUpdateInfo();
    notes->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notes));
    const QRect area = notes->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(notes->frameGeometry())) << notes->frameGeometry().y();
    notes->close();
    EXPECT_TRUE(waitUntil([&] { return notes.isNull(); }));
}

TEST(ReleaseNotes, MissingPageIsSaidInTheWindow) {
    LoopbackServer server;
    // The server holds no page here, so loading fails and the window says so.
    DataModuleFixture f;
    QPointer<TFrmUpdateInfo> notes = new TFrmUpdateInfo();
    notes->show();
    ASSERT_TRUE(waitUntil([&] { return notes->PageDone(); }));
    EXPECT_TRUE(notes->Browser->toPlainText().contains("The release notes could not be loaded."));
    notes->close();
    EXPECT_TRUE(waitUntil([&] { return notes.isNull(); }));
}
