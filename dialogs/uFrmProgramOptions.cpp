/*
 * Backs the program options dialog and the free functions it uses to apply and store choices. On
 * its first show the dialog loads its controls from DM and the TProgramOptions record it was
 * given. Path rules, the playlist target and the update fields are only edited there until "Save
 * changes". That button applies the update choices and closes the dialog as Accepted; done then
 * runs FormClose once, which writes to DM->ProgramIni only on acceptance. The log switch and log
 * deletion change DM->LogMode at once, whichever button closes the dialog, and an event filter
 * recolours six buttons on hover.
 */
#include "dialogs/uFrmProgramOptions.h"

#include "app/uDataModule.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/PlaylistOptionsPanel.h"
#include "dialogs/uFrmUpdateInfo.h"
#include "util/ZEMdesktop.h"
#include "util/ZEMfunctions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Each filtered button turns kHoverBevel on enter; on leave the four log and update buttons return
// to kToolBevel and the two action buttons return to kGrayBevel.
const QColor kHoverBevel(0xFF, 0x00, 0xFF);
const QColor kToolBevel(0x6A, 0x76, 0xDD);
const QColor kGrayBevel(0x80, 0x80, 0x80);
constexpr int kPanelWidth = 289;
// The "Options" page's panels, in its scrolled area.
constexpr int kOptionsPanelX = 2;
// The Options panel runs from y 6 to 252 (6 + 246), so a top of 258 leaves a 6-pixel gap above the
// playlist panel.
constexpr int kPlaylistPanelTop = 258;
constexpr int kPlaylistPanelHeight = 242;

const QString kPagerStyle = QStringLiteral(
    "QTabWidget::pane { border: 1px solid #FF9933; border-radius: 4px; background: rgba(255, 255, 255, 120); }"
    "QTabBar::tab { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF, stop:1 #FFE0B0);"
    " border: 1px solid #FF9933; border-bottom: none; border-top-left-radius: 4px; border-top-right-radius: 4px;"
    " padding: 3px 8px; margin-right: 2px; font-weight: bold; }"
    "QTabBar::tab:selected { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFCC00, stop:1 #FF6600);"
    " color: white; }");

}  // namespace

// ---------------------------------------------------------------- settings

void ApplyOptionChoices(const TOptionChoices& choices, TProgramOptions& programOptions,
                        TGlobalOptions& globalOptions, double today) {
    // The old interval is kept before overwriting, so NextCheck moves only on a real change: with
    // today 45000, going from 7 to 14 days sets it to 45014, while keeping 7 leaves it alone.
    const int oldDays = programOptions.CheckDays;
    programOptions.CheckUpdates = choices.CheckUpdates;
    programOptions.CheckDays = choices.CheckDays;
    globalOptions.DontTell = choices.DontTell;
    if (programOptions.CheckDays != oldDays)
        programOptions.NextCheck = today + programOptions.CheckDays;
}

void StoreConfirmedOptions(platform::RegistryIniFile& ini, bool logMode, const QPoint& mainTopLeft,
                           const TProgramOptions& programOptions, const TGlobalOptions& globalOptions) {
    // An empty section name writes at the file's top level; only the main window's position goes
    // under "WindowPosition".
    ini.WriteBool(QString(), QStringLiteral("LogMode"), logMode);
    ini.WriteInteger(QStringLiteral("WindowPosition"), QStringLiteral("frmMain.Top"), mainTopLeft.y());
    ini.WriteInteger(QStringLiteral("WindowPosition"), QStringLiteral("frmMain.Left"), mainTopLeft.x());
    ini.WriteBool(QString(), QStringLiteral("SaveResultFile"), globalOptions.SaveResultFile);
    ini.WriteBool(QString(), QStringLiteral("CheckUpdates"), programOptions.CheckUpdates);
    ini.WriteInteger(QString(), QStringLiteral("CheckDays"), programOptions.CheckDays);
    ini.WriteBool(QString(), QStringLiteral("DontTell"), globalOptions.DontTell);
}

QString DescribeMappedPath(const platform::PathMap& map, const QString& hostPath) {
    const std::optional<QString> local = map.toLocal(hostPath);
    if (!local)
        return QStringLiteral("No rule maps this path.");
    // Two spaces separate the mapped path from its existence note.
    return *local + (QFileInfo::exists(*local) ? QStringLiteral("  (exists)") : QStringLiteral("  (not found)"));
}

QString CheckUpdatesCaption(double nextCheck) {
    // NextCheck is a day count as a double, turned into a date and shown in the system locale's
    // short format.
    return QStringLiteral("Check for updates (") +
           QLocale::system().toString(DoubleToDate(nextCheck).date(), QLocale::ShortFormat) + QStringLiteral(")");
}

// ---------------------------------------------------------------- window

TFrmProgramOptions::TFrmProgramOptions(TProgramOptions& ProgramOptions, const QWidget* mainWindow)
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      programOptions_(ProgramOptions), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("frmProgramOptions"));
    setWindowTitle(QStringLiteral("Program Options"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFixedSize(kClientWidth, kClientHeight);
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    setFont(font);

    Officepager = new QTabWidget(this);
    Officepager->setObjectName(QStringLiteral("Officepager"));
    Officepager->setStyleSheet(kPagerStyle);
    // The pager covers 5 to 295 vertically, and the action panel starts below it at 302.
    Officepager->setGeometry(5, 5, kClientWidth - 10, 290);
    Officepager->setUsesScrollButtons(false);
    pagOptions = new QWidget;
    pagOptions->setObjectName(QStringLiteral("pagOptions"));
    pagLogOptions = new QWidget;
    pagLogOptions->setObjectName(QStringLiteral("pagLogOptions"));
    pagWebUpdate = new QWidget;
    pagWebUpdate->setObjectName(QStringLiteral("pagWebUpdate"));
    Officepager->addTab(pagOptions, QStringLiteral("Options"));
    Officepager->addTab(pagLogOptions, QStringLiteral("Log Options"));
    Officepager->addTab(pagWebUpdate, QStringLiteral("WebUpdate"));
    // The scroller comes first because the Options and playlist panels are placed on
    // optionsContent. Every button the loop below filters must already exist, so all builders run
    // before it.
    buildOptionsScroller();
    buildOptionsPage();
    buildPlaylistPanel();
    buildLogPage();
    buildWebUpdatePage();
    buildActionPanel();
    CloseOnEscape(this);

    // Filtering these buttons routes their Enter and Leave events to eventFilter for the hover
    // colours.
    for (QPushButton* button : {btnViewLog, btnDeleteLog, btnViewReleaseNotes, btnCheckUpdates, btnUpdate, btnCancel})
        button->installEventFilter(this);
}

// The "Options" page holds more than it shows at the dialog's size: the path
// rules, and below them the playlist target, scrolled as one.
void TFrmProgramOptions::buildOptionsScroller() {
    auto* scroller = new QScrollArea(pagOptions);
    scroller->setObjectName(QStringLiteral("sbOptions"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(pagOptions);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroller);
    optionsContent = new QWidget;
    optionsContent->setObjectName(QStringLiteral("optionsContent"));
    // The content is 293 wide (2 + 289 + 2) and 506 tall (258 + 242 + 6), more than the page's
    // height, so it scrolls vertically only.
    optionsContent->setFixedSize(kOptionsPanelX + kPanelWidth + 2, kPlaylistPanelTop + kPlaylistPanelHeight + 6);
    scroller->setWidget(optionsContent);
}

void TFrmProgramOptions::buildOptionsPage() {
    QFrame* panel = MakeTitledPanel(optionsContent, QStringLiteral("paOptions"), QStringLiteral("Options"),
                                    QRect(kOptionsPanelX, 6, kPanelWidth, 246));
    tblPathRules = new QTableWidget(0, 2, panel);
    tblPathRules->setObjectName(QStringLiteral("tblPathRules"));
    tblPathRules->setGeometry(10, 26, 269, 86);
    tblPathRules->setHorizontalHeaderLabels({QStringLiteral("Host path"), QStringLiteral("Local folder")});
    tblPathRules->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tblPathRules->verticalHeader()->setVisible(false);
    tblPathRules->verticalHeader()->setDefaultSectionSize(18);
    tblPathRules->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblPathRules->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key press starts editing, so after AddRule focuses the new row, typing goes straight
    // into its host path.
    tblPathRules->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    tblPathRules->setToolTip(QStringLiteral("Host paths starting with the host path are read from the local folder"));
    const struct {
        QPushButton** button;
        const char* name;
        const char* caption;
        int x, width;
    } buttons[] = {
        {&btnAddRule, "btnAddRule", "Add", 10, 44},
        {&btnRemoveRule, "btnRemoveRule", "Remove", 58, 58},
        {&btnRuleUp, "btnRuleUp", "Move up", 120, 76},
        {&btnRuleDown, "btnRuleDown", "Move down", 200, 79},
    };
    // Turning auto-default off keeps these buttons from becoming the dialog's default button when
    // focused.
    for (const auto& b : buttons) {
        *b.button = new QPushButton(QString::fromLatin1(b.caption), panel);
        (*b.button)->setObjectName(QString::fromLatin1(b.name));
        (*b.button)->setGeometry(b.x, 116, b.width, 24);
        (*b.button)->setAutoDefault(false);
    }
    cbWineDrives = new QCheckBox(QStringLiteral("Wine drive letters map host paths"), panel);
    cbWineDrives->setObjectName(QStringLiteral("cbWineDrives"));
    cbWineDrives->setGeometry(14, 146, 265, 20);
    cbHostPaths = new QCheckBox(QStringLiteral("Keep the host's paths in playlists"), panel);
    cbHostPaths->setObjectName(QStringLiteral("cbHostPaths"));
    cbHostPaths->setGeometry(14, 166, 265, 20);
    auto* testLabel = new QLabel(QStringLiteral("Test"), panel);
    testLabel->setGeometry(14, 192, 30, 22);
    edTestPath = new QLineEdit(panel);
    edTestPath->setObjectName(QStringLiteral("edTestPath"));
    edTestPath->setGeometry(46, 192, 233, 22);
    edTestPath->setPlaceholderText(QStringLiteral("D:\\Music\\Album\\01.mp3"));
    lblTestResult = new QLabel(panel);
    lblTestResult->setObjectName(QStringLiteral("lblTestResult"));
    lblTestResult->setGeometry(14, 216, 265, 26);
    lblTestResult->setWordWrap(true);
    lblTestResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(btnAddRule, &QPushButton::clicked, this, &TFrmProgramOptions::AddRule);
    connect(btnRemoveRule, &QPushButton::clicked, this, &TFrmProgramOptions::RemoveRule);
    connect(btnRuleUp, &QPushButton::clicked, this, [this] { MoveRule(-1); });
    connect(btnRuleDown, &QPushButton::clicked, this, [this] { MoveRule(1); });
    // Editing a rule, toggling the drive mapping or typing a test path all refresh the test result
    // at once.
    connect(tblPathRules, &QTableWidget::itemChanged, this, &TFrmProgramOptions::ShowTestResult);
    connect(cbWineDrives, &QCheckBox::toggled, this, &TFrmProgramOptions::ShowTestResult);
    connect(edTestPath, &QLineEdit::textChanged, this, &TFrmProgramOptions::ShowTestResult);
}

platform::PathMapSettings TFrmProgramOptions::PathSettings() const {
    platform::PathMapSettings settings;
    // Rules keep the table's order, which MoveRule changes. A row whose host or local cell is
    // missing or blank after trimming is skipped, such as a new row from AddRule before both cells
    // are filled.
    for (int row = 0; row < tblPathRules->rowCount(); ++row) {
        const auto text = [&](int column) {
            const QTableWidgetItem* item = tblPathRules->item(row, column);
            return item ? item->text().trimmed() : QString();
        };
        if (!text(0).isEmpty() && !text(1).isEmpty())
            settings.rules.append({text(0), text(1)});
    }
    settings.wineDrives = cbWineDrives->isChecked();
    settings.hostPaths = cbHostPaths->isChecked();
    return settings;
}

void TFrmProgramOptions::ShowPathSettings(const platform::PathMapSettings& settings) {
    // Blocking the table's signals stops each setItem from firing itemChanged and rerunning the
    // test; a single ShowTestResult runs at the end instead.
    const QSignalBlocker quiet(tblPathRules);
    tblPathRules->setRowCount(int(settings.rules.size()));
    for (int row = 0; row < int(settings.rules.size()); ++row) {
        tblPathRules->setItem(row, 0, new QTableWidgetItem(settings.rules[row].host));
        tblPathRules->setItem(row, 1, new QTableWidgetItem(settings.rules[row].local));
    }
    cbWineDrives->setChecked(settings.wineDrives);
    cbHostPaths->setChecked(settings.hostPaths);
    ShowTestResult();
}

void TFrmProgramOptions::AddRule() {
    const int row = tblPathRules->rowCount();
    tblPathRules->insertRow(row);
    // A new row gets empty items in both cells, so editing starts on an existing cell.
    tblPathRules->setItem(row, 0, new QTableWidgetItem);
    tblPathRules->setItem(row, 1, new QTableWidgetItem);
    tblPathRules->setCurrentCell(row, 0);
    tblPathRules->setFocus();  // typing starts the host path
}

void TFrmProgramOptions::RemoveRule() {
    const int row = tblPathRules->currentRow();
    // With no current row there is nothing to remove.
    if (row < 0)
        return;
    tblPathRules->removeRow(row);
    ShowTestResult();
}

void TFrmProgramOptions::MoveRule(int by) {
    const int row = tblPathRules->currentRow();
    const int to = row + by;
    // Moves past either end are ignored: row 0 with by -1 gives -1, and the last row with by 1
    // gives rowCount.
    if (row < 0 || to < 0 || to >= tblPathRules->rowCount())
        return;
    const QSignalBlocker quiet(tblPathRules);
    // Both cells are swapped by taking them out of the table; the taken source item is set into
    // the target row, and the blocker keeps itemChanged quiet during the swap.
    for (int column = 0; column < 2; ++column) {
        QTableWidgetItem* moved = tblPathRules->takeItem(row, column);
        tblPathRules->setItem(row, column, tblPathRules->takeItem(to, column));
        tblPathRules->setItem(to, column, moved);
    }
    // The selection follows the moved rule, so repeated clicks keep moving the same rule.
    tblPathRules->setCurrentCell(to, tblPathRules->currentColumn());
    ShowTestResult();
}

void TFrmProgramOptions::ShowTestResult() {
    const QString typed = edTestPath->text().trimmed();
    if (typed.isEmpty()) {
        lblTestResult->clear();
        return;
    }
    // A fresh map is built from the page's unsaved settings on every change, so the test shows the
    // effect of edits before they are saved.
    lblTestResult->setText(DescribeMappedPath(*platform::MakePathMap({}, PathSettings()), typed));
}

void TFrmProgramOptions::buildPlaylistPanel() {
    QFrame* panel = MakeTitledPanel(optionsContent, QStringLiteral("paPlaylist"), QStringLiteral("Playlist target"),
                                    QRect(kOptionsPanelX, kPlaylistPanelTop, kPanelWidth, kPlaylistPanelHeight));
    // The panel is offered every profile found in the program's ini file.
    paPlaylistTarget = new TPlaylistOptionsPanel(panel, AllProfiles(*DM->ProgramIni));
    paPlaylistTarget->setGeometry(9, 28, kPanelWidth - 18, 210);
    connect(paPlaylistTarget, &TPlaylistOptionsPanel::saveProfileClicked, this, &TFrmProgramOptions::btnSaveProfileClick);
}

void TFrmProgramOptions::btnSaveProfileClick() {
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("Save profile"), QStringLiteral("Profile name"),
                                               QLineEdit::Normal, QString(), &ok);
    // A cancelled prompt or a blank name saves nothing.
    if (!ok || name.trimmed().isEmpty())
        return;
    // When SaveAs fails, the message gives the two reasons the text names.
    if (!paPlaylistTarget->SaveAs(*DM->ProgramIni, name))
        DM->ShowSMD(smdError, 0, QStringLiteral("OK"), QString(), QStringLiteral("The profile was not saved."),
                    QStringLiteral("A built-in profile has that name, or the name holds a \\."));
}

void TFrmProgramOptions::buildLogPage() {
    QFrame* panel = MakeTitledPanel(pagLogOptions, QStringLiteral("paLogOptions"), QStringLiteral("Log Options"),
                                    QRect(8, 8, kPanelWidth, 104));
    cbLogmode = new QCheckBox(QStringLiteral("On/Off"), panel);
    cbLogmode->setObjectName(QStringLiteral("cbLogmode"));
    cbLogmode->setGeometry(14, 30, 200, 20);
    btnViewLog = MakeBevelButton(panel, QStringLiteral("btnViewLog"), QStringLiteral("View log"), QRect(10, 60, 132, 30));
    btnDeleteLog =
        MakeBevelButton(panel, QStringLiteral("btnDeleteLog"), QStringLiteral("Delete log"), QRect(147, 60, 132, 30));
    connect(cbLogmode, &QCheckBox::clicked, this, &TFrmProgramOptions::cbLogmodeClick);
    connect(btnViewLog, &QPushButton::clicked, this, &TFrmProgramOptions::btnViewLogClick);
    connect(btnDeleteLog, &QPushButton::clicked, this, &TFrmProgramOptions::btnDeleteLogClick);
}

void TFrmProgramOptions::buildWebUpdatePage() {
    QFrame* panel = MakeTitledPanel(pagWebUpdate, QStringLiteral("paUpdateOptions"), QStringLiteral("Update Options"),
                                    QRect(8, 8, kPanelWidth, 118));
    cbDoCheck = new QCheckBox(panel);
    cbDoCheck->setObjectName(QStringLiteral("cbDoCheck"));
    cbDoCheck->setGeometry(14, 28, 265, 20);
    auto* everyLabel = new QLabel(QStringLiteral("Every # days"), panel);
    everyLabel->setGeometry(14, 58, 90, 22);
    edEveryDays = new QLineEdit(panel);
    edEveryDays->setObjectName(QStringLiteral("edEveryDays"));
    edEveryDays->setGeometry(104, 58, 36, 22);
    // The validator and the length of 2 keep the entry within 0 to 99; an emptied field reads as 0
    // when btnUpdateClick calls toInt.
    edEveryDays->setMaxLength(2);
    edEveryDays->setAlignment(Qt::AlignCenter);
    edEveryDays->setValidator(new QIntValidator(0, 99, edEveryDays));
    cbQuiet = new QCheckBox(QStringLiteral("Don't tell me if no update is available"), panel);
    cbQuiet->setObjectName(QStringLiteral("cbQuiet"));
    cbQuiet->setGeometry(14, 88, 265, 20);

    QFrame* manual = MakeTitledPanel(pagWebUpdate, QStringLiteral("paManualUpdate"), QStringLiteral("Manual Update"),
                                     QRect(8, 134, kPanelWidth, 78));
    btnViewReleaseNotes = MakeBevelButton(manual, QStringLiteral("btnViewReleaseNotes"),
                                          QStringLiteral("View releasenotes"), QRect(10, 32, 132, 30));
    btnCheckUpdates =
        MakeBevelButton(manual, QStringLiteral("btnCheckUpdates"), QStringLiteral("Check now"), QRect(147, 32, 132, 30));
    connect(btnViewReleaseNotes, &QPushButton::clicked, this, &TFrmProgramOptions::btnViewReleaseNotesClick);
    connect(btnCheckUpdates, &QPushButton::clicked, this, &TFrmProgramOptions::btnCheckUpdatesClick);
}

void TFrmProgramOptions::buildActionPanel() {
    QFrame* panel = MakeTitledPanel(this, QStringLiteral("paAction"), QStringLiteral("Action"),
                                    QRect(5, 302, kClientWidth - 10, 88));
    btnUpdate = MakeBevelButton(panel, QStringLiteral("btnUpdate"), QStringLiteral("Save changes"), QRect(14, 32, 135, 42));
    btnCancel =
        MakeBevelButton(panel, QStringLiteral("btnCancel"), QStringLiteral("Cancel changes"), QRect(162, 32, 135, 42));
    btnUpdate->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    btnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    // The action buttons must not become the default button either, so Enter never saves or
    // cancels on its own.
    btnUpdate->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    connect(btnUpdate, &QPushButton::clicked, this, &TFrmProgramOptions::btnUpdateClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmProgramOptions::btnCancelClick);
}

void TFrmProgramOptions::paintEvent(QPaintEvent*) {
    PaintDialogBackground(this, QColor(0xFF, 0xF4, 0xD6), QColor(0xFF, 0xDD, 0x99));
}

void TFrmProgramOptions::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The controls are loaded only on the first show, so a dialog shown again keeps its unsaved
    // edits instead of reloading them.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TFrmProgramOptions::FormShow() {
    ShowLogSwitch();
    // The dialog opens 50 pixels right of and below the main window's stored position, not its
    // live one.
    move(DM->GlobalOptions.MainLeft + 50, DM->GlobalOptions.MainTop + 50);
    cbDoCheck->setChecked(programOptions_.CheckUpdates);
    cbDoCheck->setText(CheckUpdatesCaption(programOptions_.NextCheck));
    edEveryDays->setText(QString::number(programOptions_.CheckDays));
    cbQuiet->setChecked(DM->GlobalOptions.DontTell);
    ShowPathSettings(platform::ReadPathMapSettings(*DM->ProgramIni));
    paPlaylistTarget->Show(ReadPlaylistSettings(*DM->ProgramIni));
    // The dialog always opens on the Options page with Cancel focused.
    Officepager->setCurrentWidget(pagOptions);
    btnCancel->setFocus();
}

void TFrmProgramOptions::ShowLogSwitch() {
    cbLogmode->setChecked(DM->LogMode);
    btnViewLog->setEnabled(DM->LogMode);
    btnDeleteLog->setEnabled(DM->LogMode);
}

void TFrmProgramOptions::cbLogmodeClick() {
    // The flag is toggled on DM rather than read from the box, takes effect at once and stays even
    // if the dialog is cancelled; ShowLogSwitch then brings the box and both log buttons back in
    // line.
    DM->LogMode = !DM->LogMode;
    ShowLogSwitch();
}

void TFrmProgramOptions::btnViewLogClick() {
    const QString& log = DM->APPinformation.LogFilename;
    // A log file that does not exist is reported as empty.
    if (!QFileInfo::exists(log)) {
        DM->ShowSMD(smdError, 0, QStringLiteral("OK"), QString(), QStringLiteral("The logfile is empty!"), QString());
        return;
    }
    QString error;
    // The error text is HTML-escaped before ShowSMD displays it.
    if (!ShellExecuteFile(QStringLiteral("open"), log, 1, error))
        DM->ShowSMD(smdError, 0, QStringLiteral("OK"), QString(), QStringLiteral("Problem opening logfile!"),
                    error.toHtmlEscaped());
}

void TFrmProgramOptions::btnDeleteLogClick() {
    // Only a true answer from ShowSMD, given for "Yes", goes on to delete.
    if (!DM->ShowSMD(smdQuestion, 0, QStringLiteral("Yes"), QStringLiteral("No"),
                     QStringLiteral("The logfile will be deleted and LogMode will be reset."),
                     QStringLiteral("Is this what you want?")))
        return;
    // The deletion and the LogMode reset happen at once, independent of how the dialog closes.
    ShellDelete(DM->APPinformation.LogFilename, FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR);
    DM->LogMode = false;
    ShowLogSwitch();
}

void TFrmProgramOptions::btnCheckUpdatesClick() { DM->CheckForUpdates(); }

void TFrmProgramOptions::btnViewReleaseNotesClick() {
    auto* frmUpdateInfo = new TFrmUpdateInfo();
    // The release notes window runs modally on top of this dialog.
    frmUpdateInfo->exec();
}

void TFrmProgramOptions::btnUpdateClick() {
    TOptionChoices choices;
    choices.CheckUpdates = cbDoCheck->isChecked();
    // The update choices reach the records here, before the dialog closes; Cancel never calls
    // ApplyOptionChoices, so it leaves them untouched.
    choices.CheckDays = edEveryDays->text().toInt();
    choices.DontTell = cbQuiet->isChecked();
    ApplyOptionChoices(choices, programOptions_, DM->GlobalOptions, TodayAsDouble());
    done(QDialog::Accepted);
}

void TFrmProgramOptions::btnCancelClick() { done(QDialog::Rejected); }

void TFrmProgramOptions::done(int result) {
    // The result is set before FormClose, which reads it; closed_ makes FormClose run only once
    // even if done is called again.
    setResult(result);
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    QDialog::done(result);
}

void TFrmProgramOptions::FormClose() {
    // A cancelled or closed dialog stores nothing, although changes to the log switch have already
    // taken effect.
    if (result() != QDialog::Accepted)
        return;
    // The QPointer is null once the main window is gone, and then the stored global position is
    // written back instead.
    const QPoint mainTopLeft = mainWindow_ ? mainWindow_->pos()
                                           : QPoint(DM->GlobalOptions.MainLeft, DM->GlobalOptions.MainTop);
    StoreConfirmedOptions(*DM->ProgramIni, DM->LogMode, mainTopLeft, programOptions_, DM->GlobalOptions);
    // Written only when changed, so a dialog that changed none leaves them out of the hive.
    const platform::PathMapSettings paths = PathSettings();
    // The path settings are compared with those already stored and written only when they differ.
    if (paths != platform::ReadPathMapSettings(*DM->ProgramIni))
        platform::WritePathMapSettings(*DM->ProgramIni, paths);
    // Stored only when changed, so the designed settings are all that a
    // dialog left as it was writes.
    const TPlaylistSettings playlist = paPlaylistTarget->Settings();
    // An unchanged playlist target also skips the encoding update below.
    if (playlist == ReadPlaylistSettings(*DM->ProgramIni))
        return;
    WritePlaylistSettings(*DM->ProgramIni, playlist);
    // A profile's encoding is the main window's encoding box's choice.
    if (QComboBox* encoding = mainWindow_ ? mainWindow_->findChild<QComboBox*>(QStringLiteral("cbEncoding")) : nullptr;
        encoding && playlist.Encoding)
        encoding->setCurrentIndex(int(*playlist.Encoding));
}

// ---------------------------------------------------------------- hover

bool TFrmProgramOptions::eventFilter(QObject* watched, QEvent* event) {
    // Events other than Enter and Leave go straight on to the base class.
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
        return QDialog::eventFilter(watched, event);
    using Handler = void (TFrmProgramOptions::*)();
    const struct {
        QPushButton* button;
        Handler enter;
        Handler leave;
    } handlers[] = {
        {btnViewLog, &TFrmProgramOptions::btnViewLogMouseEnter, &TFrmProgramOptions::btnViewLogMouseLeave},
        {btnDeleteLog, &TFrmProgramOptions::btnDeleteLogMouseEnter, &TFrmProgramOptions::btnDeleteLogMouseLeave},
        {btnViewReleaseNotes, &TFrmProgramOptions::btnViewReleaseNotesMouseEnter,
         &TFrmProgramOptions::btnViewReleaseNotesMouseLeave},
        {btnCheckUpdates, &TFrmProgramOptions::btnCheckUpdatesMouseEnter, &TFrmProgramOptions::btnCheckUpdatesMouseLeave},
        {btnUpdate, &TFrmProgramOptions::btnUpdateMouseEnter, &TFrmProgramOptions::btnUpdateMouseLeave},
        {btnCancel, &TFrmProgramOptions::btnCancelMouseEnter, &TFrmProgramOptions::btnCancelMouseLeave},
    };
    // Each matching button runs its enter or leave handler, and the event still goes on to the
    // base class, so the filter never consumes it.
    for (const auto& h : handlers)
        if (watched == h.button)
            (this->*(event->type() == QEvent::Enter ? h.enter : h.leave))();
    return QDialog::eventFilter(watched, event);
}

// Each handler sets one button's bevel colour; SetBevelColor does the painting.
void TFrmProgramOptions::btnViewLogMouseEnter() { SetBevelColor(btnViewLog, kHoverBevel); }
void TFrmProgramOptions::btnViewLogMouseLeave() { SetBevelColor(btnViewLog, kToolBevel); }
void TFrmProgramOptions::btnDeleteLogMouseEnter() { SetBevelColor(btnDeleteLog, kHoverBevel); }
void TFrmProgramOptions::btnDeleteLogMouseLeave() { SetBevelColor(btnDeleteLog, kToolBevel); }
void TFrmProgramOptions::btnViewReleaseNotesMouseEnter() { SetBevelColor(btnViewReleaseNotes, kHoverBevel); }
void TFrmProgramOptions::btnViewReleaseNotesMouseLeave() { SetBevelColor(btnViewReleaseNotes, kToolBevel); }
void TFrmProgramOptions::btnCheckUpdatesMouseEnter() { SetBevelColor(btnCheckUpdates, kHoverBevel); }
void TFrmProgramOptions::btnCheckUpdatesMouseLeave() { SetBevelColor(btnCheckUpdates, kToolBevel); }
void TFrmProgramOptions::btnUpdateMouseEnter() { SetBevelColor(btnUpdate, kHoverBevel); }
void TFrmProgramOptions::btnUpdateMouseLeave() { SetBevelColor(btnUpdate, kGrayBevel); }
void TFrmProgramOptions::btnCancelMouseEnter() { SetBevelColor(btnCancel, kHoverBevel); }
void TFrmProgramOptions::btnCancelMouseLeave() { SetBevelColor(btnCancel, kGrayBevel); }
