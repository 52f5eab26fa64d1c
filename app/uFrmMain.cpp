/*
 * Builds the program's main window and runs its work through the data module. The constructor lays
 * out a toolbar, three captioned panels (Action, Options, Progress) and a result grid at the
 * design size. FormCreate then reads the settings, starts the host session and fills the action
 * panel with the session's counts. A run starts in btnStartClick, which hands a request to
 * DM->Session.Run with a TWindowRunReporter that adds result rows and progress back into this
 * window; the window is then sized to fit its results. The running_ flag is shared by runs, query
 * work, the sync dialog and the selection picker, so only one of them goes at a time.
 */
#include "app/uFrmMain.h"

#include "app/uFrmQuery.h"

#include "app/TResultGrid.h"
#include "app/Session.h"
#include "app/SingleInstance.h"
#include "app/uDataModule.h"
#include "catalogue/ZEMsql.h"
#include "dialogs/uFolderDialog.h"
#include "playlist/ProcessingRun.h"
#include "playlist/TargetProfiles.h"
#include "dialogs/uFrmAbout.h"
#include "dialogs/uFrmProgramOptions.h"
#include "dialogs/uFrmSelect.h"
#include "dialogs/SyncDialog.h"
#include "playlist/SelectionPicker.h"
#include "util/ZEMdesktop.h"
#include "util/ZEMfunctions.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QFileInfo>
#include <QCloseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QCoreApplication>
#include <QScrollBar>
#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Client size of the design. The background picture is painted at this size, and the grid and the
// base sizes are measured from it.
constexpr int kClientWidth = 552;
constexpr int kClientHeight = 381;
constexpr int kDesignedLeft = 187;
constexpr int kDesignedTop = 165;
constexpr int kMinimumWidth = 552;  // designed 568 including the window frame
constexpr int kToolbarHeight = 32;
// Height shared by the three panels. The grid starts below toolbar, band and margin (32 + 201 + 3
// = 236) and gets the rest of the client: 381 - 236 - 3 = 142 px.
constexpr int kBandHeight = 201;
constexpr int kGridMargin = 3;
// A cell text longer than 60 characters also becomes the cell's tooltip, because the grid shortens
// texts in the middle.
constexpr int kWholeTextInCell = 60;  // a longer cell text is also its tooltip

// Set on the client widget and so inherited by every QFrame named "panel" and every QLabel named
// "panelCaption" that makePanel creates.
const QString kPanelStyle = QStringLiteral(
    "QFrame#panel { background-color: rgba(255, 255, 255, 200); border: 1px solid #FF9933;"
    " border-radius: 6px; }"
    "QLabel#panelCaption { font-weight: bold; color: white; border-top-left-radius: 5px;"
    " border-top-right-radius: 5px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
    " stop:0 #FF6600, stop:1 #FFCC00); }");

// The gradient is painted once at the design size; TBackground scales it to the client's current
// size each time it paints.
QPixmap backgroundPicture() {
    QPixmap pix(kClientWidth, kClientHeight);
    QPainter p(&pix);
    QLinearGradient g(0, 0, kClientWidth, kClientHeight);
    g.setColorAt(0, QColor(0xFF, 0xF4, 0xD6));
    g.setColorAt(1, QColor(0xFF, 0xDD, 0x99));
    p.fillRect(pix.rect(), g);
    return pix;
}

class TBackground : public QWidget {
public:
    explicit TBackground(QWidget* parent) : QWidget(parent), picture_(backgroundPicture()) {}

protected:
    // Drawing into rect() stretches the picture, so a resized window needs no new picture.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawPixmap(rect(), picture_);
    }

private:
    QPixmap picture_;
};

// Each radio is placed 8 px from the left edge and 20 px high, with its width 10 px less than the
// panel's; the caller spaces the rows by `y`.
QRadioButton* addRadio(QWidget* parent, const QString& name, const QString& caption, int y, int width) {
    auto* radio = new QRadioButton(caption, parent);
    radio->setObjectName(name);
    radio->setGeometry(8, y, width - 10, 20);
    return radio;
}

}  // namespace

// Query playlists beside the six actions: the "Query…" window, and saved
// query playlists written again when the catalogue changes.
void addQueryEntry(TFrmMain& w, QWidget* panel, bool& running);

// ---------------------------------------------------------------- progress list

TProgressList::TProgressList(QWidget* parent) : QWidget(parent) {
    // Five rows. Row 1 gets the progress bar instead of an info label, so SetInfo and Info check
    // for a missing label.
    static const char* captions[] = {"Status:", "Progress", "Read albums:", "Read playlists:", "m3u-files written:"};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(2);
    for (int i = 0; i < 5; ++i) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("slbItem%1").arg(i));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 2, 4, 2);
        captions_[i] = new QLabel(QString::fromLatin1(captions[i]), row);
        captions_[i]->setStyleSheet(QStringLiteral("font-weight: bold;"));
        rowLayout->addWidget(captions_[i]);
        if (i == 1) {
            bar_ = new QProgressBar(row);
            bar_->setRange(0, 100);
            // The value is only the design's; FormCreate sets it back to 0.
            bar_->setValue(50);
            bar_->setTextVisible(false);
            bar_->setFixedHeight(14);
            rowLayout->addWidget(bar_, 1);
        } else {
            infos_[i] = new QLabel(row);
            infos_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            rowLayout->addWidget(infos_[i], 1);
        }
        // The selector uses the row's object name, so the bottom border is drawn under the row and
        // not under each label inside it.
        row->setStyleSheet(QStringLiteral("QWidget#%1 { border-bottom: 1px solid #FFCC99; }").arg(row->objectName()));
        layout->addWidget(row);
    }
    layout->addStretch(1);
}

// `item` is 0 to 4 and is not checked against that range.
void TProgressList::SetCaption(int item, const QString& caption) { captions_[item]->setText(caption); }
QString TProgressList::Caption(int item) const { return captions_[item]->text(); }
void TProgressList::SetInfo(int item, const QString& info) {
    if (infos_[item])
        infos_[item]->setText(info);
}
QString TProgressList::Info(int item) const { return infos_[item] ? infos_[item]->text() : QString(); }

// ---------------------------------------------------------------- window

TFrmMain::TFrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("ZEMlisto"));
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    setFont(font);

    // The panels are built before connectPanelRules and the connects that follow, since these
    // connect to widgets the builders create.
    auto* client = new TBackground(this);
    client->setStyleSheet(kPanelStyle);
    setCentralWidget(client);
    buildToolbar(client);
    buildActionPanel(client);
    buildOptionsPanel(client);
    buildProgressPanel(client);
    buildResultList(client);
    connectPanelRules();
    connect(STG, &QTableWidget::cellDoubleClicked, this, &TFrmMain::STGDblClickCell);
    connect(btnStart, &QPushButton::clicked, this, &TFrmMain::btnStartClick);
    // The sync dialog has no button of its own: it is reached through this shortcut and through
    // btnStart's context menu.
    auto* syncAction = new QAction(QStringLiteral("Sync to device…"), this);
    syncAction->setObjectName(QStringLiteral("actSyncToDevice"));
    syncAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    connect(syncAction, &QAction::triggered, this, [this] { OpenSyncDialog(); });
    addAction(syncAction);
    btnStart->setContextMenuPolicy(Qt::ActionsContextMenu);
    btnStart->addAction(syncAction);
    // Qt reports no end of a user's move or resize: a short pause after the
    // last one stands for it.
    endOfMove_.setSingleShot(true);
    endOfMove_.setInterval(300);
    connect(&endOfMove_, &QTimer::timeout, this, &TFrmMain::WMExitSizeMove);

    resize(kClientWidth, kClientHeight);
    setMinimumWidth(kMinimumWidth);
    move(kDesignedLeft, kDesignedTop);

    // Both timers defer their work until after the window is shown: the start-up error after 100
    // ms, the update check after one second.
    timEarlyExit.setInterval(100);
    timCheckUpdates.setInterval(1000);
    connect(&timEarlyExit, &QTimer::timeout, this, &TFrmMain::timEarlyExitTimer);
    connect(&timCheckUpdates, &QTimer::timeout, this, &TFrmMain::timCheckUpdatesTimer);

    // The design sizes are the zero point SizeWindowToResults measures from; FormCreate records
    // them again after moving the window. The grid's base height leaves out 6 px.
    BaseHeight = PinnedHeight = height();
    BaseWidth = PinnedWidth = width();
    GridBaseHeight = STG->height() - 6;
    GridBaseWidth = STG->width();
    // ResultRow is the 1-based number of the next row to fill; the grid begins with one empty row,
    // which the first result fills.
    ResultRow = 1;
}

TFrmMain::~TFrmMain() = default;

void TFrmMain::buildToolbar(QWidget* client) {
    struct Tool {
        QToolButton** button;
        const char* name;
        const char* caption;
        const char* hint;
        QStyle::StandardPixmap icon;
        void (TFrmMain::*handler)();
    };
    // One entry per toolbar button. The buttons are 78 px wide at 80 px steps from x = 3: Options
    // at 3, Help at 83, About at 163, Close at 243, Select at 323.
    const Tool tools[] = {
        {&btnOptions, "btnOptions", "Options", "Set program options", QStyle::SP_FileDialogDetailedView, &TFrmMain::btnOptionsClick},
        {&btnHelp, "btnHelp", "Help", "Get help from ZEM's web-site.", QStyle::SP_DialogHelpButton, &TFrmMain::btnHelpClick},
        {&btnAbout, "btnAbout", "About", "View various information about the program.", QStyle::SP_MessageBoxInformation, &TFrmMain::btnAboutClick},
        {&btnClose, "btnClose", "Close", "Close the program.", QStyle::SP_DialogCloseButton, &TFrmMain::btnCloseClick},
        // shown only when the host is the stand-in, which has no window to select in
        {&btnSelect, "btnSelect", "Select\u2026", "Choose the albums or playlists to process.",
         QStyle::SP_FileDialogContentsView, &TFrmMain::btnSelectClick},
    };
    int x = 3;
    for (const Tool& t : tools) {
        auto* button = new QToolButton(client);
        button->setObjectName(QString::fromLatin1(t.name));
        button->setText(QString::fromUtf8(t.caption));
        button->setToolTip(QString::fromLatin1(t.hint));
        button->setIcon(style()->standardIcon(t.icon));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setGeometry(x, 3, 78, kToolbarHeight - 6);
        connect(button, &QToolButton::clicked, this, t.handler);
        *t.button = button;
        x += 80;
    }
    btnSelect->hide();
}

// The caption label covers the top 20 px of the panel, so the contents start lower down, as the
// radios at y = 24 do.
QFrame* TFrmMain::makePanel(QWidget* client, const QString& caption, const QRect& geometry) {
    auto* panel = new QFrame(client);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setGeometry(geometry);
    auto* label = new QLabel(caption, panel);
    label->setObjectName(QStringLiteral("panelCaption"));
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(0, 0, geometry.width(), 20);
    return panel;
}

void TFrmMain::buildActionPanel(QWidget* client) {
    // The three panels sit side by side: Action from 3 to 203, Options from 206 to 329, Progress
    // from 335 to 552.
    paAction = makePanel(client, QStringLiteral("Action"), QRect(3, kToolbarHeight, 200, kBandHeight));
    paAction->setToolTip(QStringLiteral("Click one of the options to select which albums/playlists to process."));
    const int w = paAction->width();
    radAllAlbums = addRadio(paAction, "radAllAlbums", QStringLiteral("All Albums (9999)"), 24, w);
    radMarkedAlbums = addRadio(paAction, "radMarkedAlbums", QStringLiteral("Marked Albums (99)"), 44, w);
    radSelectedAlbums = addRadio(paAction, "radSelectedAlbums", QStringLiteral("Selected Albums (4)"), 64, w);
    radAllPlaylists = addRadio(paAction, "radAllPlaylists", QStringLiteral("All Playlists (9999)"), 84, w);
    radmarkedPlaylists = addRadio(paAction, "radmarkedPlaylists", QStringLiteral("Marked Playlists (99)"), 104, w);
    radSelectedPlaylists = addRadio(paAction, "radSelectedPlaylists", QStringLiteral("Selected Playlists (4)"), 124, w);
    radSelectedPlaylists->setChecked(true);

    btnStart = new QPushButton(QStringLiteral("Create m3u-files"), paAction);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setGeometry(10, 152, w - 20, 40);
    btnStart->setStyleSheet(QStringLiteral(
        "QPushButton { font-weight: bold; font-size: 13px; background-color: #99CCFF; border: 1px solid #6699CC;"
        " border-radius: 4px; } QPushButton:hover { background-color: #FF00FF; }"
        " QPushButton:disabled { background-color: #D0D0D0; color: #808080; }"));
    // The query button sits in the Action panel's caption bar and shares running_ with the runs.
    addQueryEntry(*this, paAction, running_);
}

void TFrmMain::buildOptionsPanel(QWidget* client) {
    paOptions = makePanel(client, QStringLiteral("Options"), QRect(206, kToolbarHeight, 123, kBandHeight));
    const int w = paOptions->width();
    radAlbumFolder = addRadio(paOptions, "radAlbumFolder", QStringLiteral("Album Folder"), 24, w);
    radAlbumFolder->setToolTip(QStringLiteral(
        "This options can only be selected if you have chosen to process albums. The M3u-files are saved in the "
        "respective album folders."));
    radSelectedFolder = addRadio(paOptions, "radSelectedFolder", QStringLiteral("Selected Folder"), 42, w);
    radSelectedFolder->setToolTip(QStringLiteral("If this option is selected, all output will be copied to this folder. "));
    // Radios with the same parent are exclusive as one set; the two button groups split them into
    // a folder choice and a path choice that can each hold one checked button.
    auto* folderGroup = new QButtonGroup(paOptions);
    folderGroup->addButton(radAlbumFolder);
    folderGroup->addButton(radSelectedFolder);

    radRelativePath = addRadio(paOptions, "radRelativePath", QStringLiteral("Relative path"), 66, w);
    radRelativePath->setToolTip(QStringLiteral("This option will copy the audiofiles to the selected folder."));
    radAbsolutePath = addRadio(paOptions, "radAbsolutePath", QStringLiteral("Absolute path"), 84, w);
    radAbsolutePath->setToolTip(QStringLiteral("This option will not copy the files to the selected folder."));
    auto* pathGroup = new QButtonGroup(paOptions);
    pathGroup->addButton(radRelativePath);
    pathGroup->addButton(radAbsolutePath);
    radRelativePath->setChecked(true);

    auto* fileLabel = new QLabel(QStringLiteral("m3u-filename"), paOptions);
    fileLabel->setGeometry(10, 106, w - 20, 16);
    edM3uFilename = new QLineEdit(paOptions);
    edM3uFilename->setObjectName(QStringLiteral("edM3uFilename"));
    edM3uFilename->setGeometry(10, 122, w - 20, 22);
    edM3uFilename->setToolTip(QStringLiteral("Only used with Selected Folder. Do not specify extension!"));

    auto* encodingLabel = new QLabel(QStringLiteral("Encoding"), paOptions);
    encodingLabel->setGeometry(10, 148, w - 20, 16);
    cbEncoding = new QComboBox(paOptions);
    cbEncoding->setObjectName(QStringLiteral("cbEncoding"));
    cbEncoding->setGeometry(10, 164, w - 20, 22);
    // The order of these items is the index stored in the settings and turned into an encoding by
    // EncodingForIndex; index 4 (UTF-8) is kept only until ReadProgramOptions sets the stored
    // index.
    cbEncoding->addItems({QStringLiteral("ANSI"), QStringLiteral("ASCII"), QStringLiteral("Unicode"),
                          QStringLiteral("UTF-7"), QStringLiteral("UTF-8")});
    cbEncoding->setCurrentIndex(4);
    cbEncoding->setToolTip(QStringLiteral("Choose the encoding of the m3u-file. "));
}

void TFrmMain::buildProgressPanel(QWidget* client) {
    paProgress = makePanel(client, QStringLiteral("Progress"), QRect(335, kToolbarHeight, 217, kBandHeight));
    slbProgress = new TProgressList(paProgress);
    slbProgress->setObjectName(QStringLiteral("slbProgress"));
    // Placed under the panel's 20-px caption.
    slbProgress->setGeometry(0, 22, paProgress->width(), paProgress->height() - 24);
}

void TFrmMain::buildResultList(QWidget* client) {
    STG = new TResultGrid(1, 3, client);
    STG->setObjectName(QStringLiteral("STG"));
    const int top = kToolbarHeight + kBandHeight + kGridMargin;
    // With the constants above this gives the rectangle x 3, y 236, width 546 and height 142.
    STG->setGeometry(kGridMargin, top, kClientWidth - 2 * kGridMargin, kClientHeight - top - kGridMargin);
    STG->setHorizontalHeaderLabels({QStringLiteral("Action"), QStringLiteral("Result"), QStringLiteral("Folder/Filename")});
    STG->verticalHeader()->hide();
    STG->verticalHeader()->setDefaultSectionSize(17);
    STG->verticalHeader()->setMinimumSectionSize(17);
    STG->horizontalHeader()->setFixedHeight(17);
    STG->setColumnWidth(0, 52);
    STG->setColumnWidth(1, 224);
    STG->setColumnWidth(2, 265);
    STG->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    STG->horizontalHeader()->setStretchLastSection(false);
    STG->setShowGrid(true);
    // The grid only shows results; a double-click on a row opens its file or folder.
    STG->setSelectionMode(QAbstractItemView::NoSelection);
    STG->setFocusPolicy(Qt::NoFocus);
    STG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    STG->setTextElideMode(Qt::ElideMiddle);
    STG->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    STG->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont gridFont;
    gridFont.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
    gridFont.setPixelSize(11);
    STG->setFont(gridFont);
    STG->horizontalHeader()->setStyleSheet(QStringLiteral(
        "QHeaderView::section { background-color: rgb(255, 153, 255); font-weight: bold; border: 1px solid #C0C0C0;"
        " padding: 0px; }"));
    STG->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

// ---------------------------------------------------------------- single instance

bool TFrmMain::CheckSingleInstance() {
    // The instance is keyed by the program's name; when a later start asks, BringToFront raises
    // this window.
    appInst_ = new SingleInstance(DM->APPinformation.Name, this);
    connect(appInst_, &SingleInstance::raiseRequested, this, &TFrmMain::BringToFront);
    return appInst_->Claim();
}

// Tells the user, then asks the instance that already runs to come to the front.
void TFrmMain::AppInstRejected() {
    DM->ShowSMD(smdError, 0, QStringLiteral("OK"), QString(), DM->APPinformation.Name + QStringLiteral(" is limited to one instance!"),
                QString());
    appInst_->AskFirstInstanceToRaise();
}

void TFrmMain::BringToFront() {
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------- life

void TFrmMain::FormCreate() {
    // EarlyExit stays true until the last step. Any return in between, such as a failed session
    // start, leaves it set, and FormShow then shows the start-up error and closes the window.
    DM->EarlyExit = true;
    // LogMode is read before the first log line is written.
    DM->LogMode = DM->ProgramIni->ReadBool(QString(), QStringLiteral("LogMode"), false);
    DM->WriteToLog(DM->APPinformation.Name, QStringLiteral("---------- Program started ----------"));
    if (!DM->RegistryRecoveryNote.isEmpty()) {
        DM->WriteToLog(QStringLiteral("frmMain.FormCreate"), DM->RegistryRecoveryNote);
        DM->ShowSMD(smdWarning, 0, QStringLiteral("OK"), QString(), QStringLiteral("Your settings file needed attention."),
                    DM->RegistryRecoveryNote.toHtmlEscaped().replace('\n', QStringLiteral("<BR>")));
    }
    RemoveOldKeys();
    ReadProgramOptions();
    SetOutputEncoding();
    TStartChoices start;
    start.WhenHostServesNone = [this] {
        StandInHost = DM->HostIsStandIn();
        if (StandInHost)
            AskForCatalogue();
    };
    if (!DM->Session.Start(start, QStringLiteral("frmMain.FormCreate")))
        return;
    // Read again here because the callback above runs only when the host served no catalogue.
    StandInHost = DM->HostIsStandIn();
    FillActionPanel();
    btnSelect->setVisible(StandInHost);
    slbProgress->SetCaption(0, QString());
    slbProgress->Bar()->setValue(0);
    EnableButtons();

    move(DM->GlobalOptions.MainLeft, DM->GlobalOptions.MainTop);
    // The window may reach down to 40 px above the screen's bottom and never below its minimum:
    // with a 1080-px screen and a top of 100 the maximum height is 940.
    setMaximumHeight(std::max(minimumHeight(), DM->APPinformation.ScreenHeight - y() - 40));
    setMaximumWidth(std::max(minimumWidth(), DM->APPinformation.ScreenWidth - x() - 10));
    // The base sizes are recorded again, now after the move and the new limits.
    BaseHeight = PinnedHeight = height();
    BaseWidth = PinnedWidth = width();
    GridBaseHeight = STG->height() - 6;
    GridBaseWidth = STG->width();
    ResultRow = 1;

    setWindowTitle(DM->APPinformation.Name + QStringLiteral(" (") + DM->APPinformation.Version + QStringLiteral(")"));
    // btnStart needs no switch to double-buffered drawing: every Qt widget draws that way
    if (!ForceDirectories(DM->APPinformation.ResDir))
        DM->APPinformation.ResDir = DocumentsFolder(true);
    DM->EarlyExit = false;
    DM->WriteToLog(QStringLiteral("frmMain.FormCreate"), QStringLiteral("Created"));
}

void TFrmMain::FormShow() {
    DM->WriteToLog(QStringLiteral("frmMain.FormShow"), QStringLiteral("Enter"));
    if (DM->EarlyExit) {
        timEarlyExit.start();
        return;
    }
    // The check is due when today's day number reaches NextCheck's; floor drops the time of day.
    // The timer starts it only once the window is on screen.
    if (ProgramOptions.CheckUpdates && std::floor(TodayAsDouble()) >= std::floor(ProgramOptions.NextCheck))
        timCheckUpdates.start();
    edM3uFilename->setText(ProgramOptions.Lastm3uFilename);
    btnStart->setFocus();
    DM->WriteToLog(QStringLiteral("frmMain.FormShow"), QStringLiteral("Exit"));
}

// FormShow runs only on the first show; later shows, such as after a restore from minimized, skip
// it.
void TFrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TFrmMain::closeEvent(QCloseEvent* event) {
    // While a run goes on, the close is refused and only recorded; btnStartClick closes the window
    // once the run has ended.
    if (running_) {
        // the run stops at its next step; the window closes when it has
        stopRequested_ = true;
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    // closed_ keeps FormClose from running twice when more close events arrive.
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    event->accept();
}

void TFrmMain::FormClose() {
    // The settings are stored before the catalogue is closed.
    StoreSettings();
    DM->CloseDatabase();
    DM->WriteToLog(QStringLiteral("frmMain.FormClose"), QStringLiteral("Closed"));
}

void TFrmMain::StoreSettings() {
    platform::RegistryIniFile& ini = *DM->ProgramIni;
    ini.WriteBool(QString(), QStringLiteral("LogMode"), DM->LogMode);
    ini.WriteInteger(QStringLiteral("WindowPosition"), QStringLiteral("frmMain.Top"), y());
    ini.WriteInteger(QStringLiteral("WindowPosition"), QStringLiteral("frmMain.Left"), x());
    ini.WriteString(QString(), QStringLiteral("LastSelectedFolder"), ProgramOptions.LastSelectedFolder);
    ini.WriteString(QString(), QStringLiteral("LastM3uFilename"), ProgramOptions.Lastm3uFilename);
    // The encoding is stored as the combo box's index, which ReadProgramOptions reads back.
    ini.WriteInteger(QString(), QStringLiteral("Encoding"), cbEncoding->currentIndex());
}

void TFrmMain::RemoveOldKeys() {
    DM->WriteToLog(QStringLiteral("frmMain.RemoveOldKeys"), QStringLiteral("Enter"));
    // Removes the keys of an older window layout.
    for (const char* old : {"Form1.Top", "Form1.Left", "BackGround"})
        DM->ProgramIni->DeleteKey(QStringLiteral("WindowPosition"), QString::fromLatin1(old));
}

void TFrmMain::ReadProgramOptions() {
    platform::RegistryIniFile& ini = *DM->ProgramIni;
    DM->WriteToLog(QStringLiteral("frmMain.ReadProgramOptions"), QStringLiteral("Enter"));
    DM->GlobalOptions.MainTop = ini.ReadInteger(QStringLiteral("WindowPosition"), QStringLiteral("frmMain.Top"), 100);
    DM->GlobalOptions.MainLeft = ini.ReadInteger(QStringLiteral("WindowPosition"), QStringLiteral("frmMain.Left"), 100);
    const int encoding = StoredEncodingIndex(ini);
    // A stored index beyond the list leaves no item selected (-1) instead of an index that does
    // not exist.
    cbEncoding->setCurrentIndex(encoding < cbEncoding->count() ? encoding : -1);
    ProgramOptions.LastSelectedFolder = ini.ReadString(QString(), QStringLiteral("LastSelectedFolder"), QString());
    ProgramOptions.Lastm3uFilename = ini.ReadString(QString(), QStringLiteral("LastM3uFilename"), QString());
    ProgramOptions.CheckUpdates = ini.ReadBool(QString(), QStringLiteral("CheckUpdates"), true);
    // NextCheck defaults to today, so with update checks on, the first start checks at once.
    ProgramOptions.NextCheck = ini.ReadDate(QString(), QStringLiteral("NextCheck"), TodayAsDouble());
    ProgramOptions.CheckDays = ini.ReadInteger(QString(), QStringLiteral("CheckDays"), 7);
    DM->GlobalOptions.DontTell = ini.ReadBool(QString(), QStringLiteral("DontTell"), true);
}

void TFrmMain::timEarlyExitTimer() {
    // The timer is stopped first: the message dialog runs its own event loop, where a timer still
    // running would fire again.
    timEarlyExit.stop();
    DM->ShowStartupError();
    close();
}

void TFrmMain::timCheckUpdatesTimer() {
    // Stopped before the check for the same reason: the check waits in event loops.
    timCheckUpdates.stop();
    auto moveNextCheckOn = [this] {
        ProgramOptions.NextCheck = TodayAsDouble() + ProgramOptions.CheckDays;
        DM->ProgramIni->WriteDate(QString(), QStringLiteral("NextCheck"), ProgramOptions.NextCheck);
    };
    // NextCheck moves on whether the check succeeds or throws; with CheckDays 7 it becomes today +
    // 7. The exception is then passed on.
    try {
        DM->CheckForUpdates(true);
    } catch (...) {
        moveNextCheckOn();  // the next check is due later whatever this one found
        throw;
    }
    moveNextCheckOn();
}

// ---------------------------------------------------------------- toolbar

void TFrmMain::btnOptionsClick() {
    // The dialog edits ProgramOptions in place.
    auto* frmProgramOptions = new TFrmProgramOptions(ProgramOptions, this);
    frmProgramOptions->exec();
}

void TFrmMain::btnHelpClick() {
    QString error;
    // Opens the program's web address with the desktop's "open" action and shows the error text
    // when that fails.
    if (!ShellExecuteFile(QStringLiteral("open"), DM->APPinformation.WebName, 1, error))
        DM->ShowSMD(smdError, 0, QStringLiteral("Continue"), QString(), QStringLiteral("Error opening browser."), error);
}

void TFrmMain::btnAboutClick() {
    auto* frmAbout = new TFrmAbout();
    frmAbout->exec();
}

void TFrmMain::btnCloseClick() { close(); }

// ---------------------------------------------------------------- the stand-in host

void TFrmMain::AskForCatalogue() {
    // Asks until a file opens or the user cancels; each refused file shows the host's reason and
    // then asks again.
    for (;;) {
        // A set ChooseCatalogue replaces the file dialog.
        const QString file = ChooseCatalogue ? ChooseCatalogue() : ChooseCatalogueFile(this, DocumentsFolder(false));
        if (file.isEmpty())
            return;  // the designed message follows: no database open
        QString error;
        if (DM->OpenCatalogueInHost(file, error))
            return;
        DM->ShowSMD(smdError, 0, QStringLiteral("OK"), QString(),
                    QStringLiteral("This file cannot be opened as a catalogue."), error.toHtmlEscaped());
    }
}

void TFrmMain::btnSelectClick() {
    // Nothing to pick from while a run goes on or without an open catalogue.
    if (running_ || !DM->CATdatabase)
        return;
    TSelectionPicker picker(*DM->CATdatabase);
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);  // a large catalogue takes a moment to list
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // The picker starts from the records the host has selected now; the guard restores the
        // cursor even if listing throws.
        picker.StartFrom(DM->CATserver->SelectedRecords());
    }
    TFrmSelect frmSelect(picker, this);
    if (frmSelect.exec() != QDialog::Accepted)
        return;
    QString error;
    if (!DM->SetHostSelection(picker.SelectionText(), error)) {
        DM->ShowSMD(smdError, 0, QStringLiteral("OK"), QString(), QStringLiteral("The selection could not be handed to CATraxx."),
                    error.toHtmlEscaped());
        return;
    }
    DM->Session.ReadSelection();
    FillActionPanel();
}

// ---------------------------------------------------------------- panel helpers

void TFrmMain::SetOutputEncoding() { OutputEncoding = EncodingForIndex(cbEncoding->currentIndex()); }

// toggled fires both for the radio that is checked and for the one that is unchecked; only `on`
// calls the handler.
void TFrmMain::connectPanelRules() {
    connect(radAlbumFolder, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            radAlbumFolderClick();
    });
    connect(radSelectedFolder, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            radSelectedFolderClick();
    });
    for (QRadioButton* playlistChoice : {radAllPlaylists, radmarkedPlaylists, radSelectedPlaylists})
        connect(playlistChoice, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                radPlaylistClick();
        });
    connect(edM3uFilename, &QLineEdit::textChanged, this, &TFrmMain::edM3uFilenameChange);
    connect(cbEncoding, &QComboBox::currentIndexChanged, this, &TFrmMain::cbEncodingChange);
}

// Returns nullptr only for a value outside the six actions; CheckedAction and FillActionPanel call
// the result without a check.
QRadioButton* TFrmMain::ActionRadio(TAction action) const {
    switch (action) {
    case TAction::AllAlbums: return radAllAlbums;
    case TAction::MarkedAlbums: return radMarkedAlbums;
    case TAction::SelectedAlbums: return radSelectedAlbums;
    case TAction::AllPlaylists: return radAllPlaylists;
    case TAction::MarkedPlaylists: return radmarkedPlaylists;
    case TAction::SelectedPlaylists: return radSelectedPlaylists;
    }
    return nullptr;
}

std::optional<TAction> TFrmMain::CheckedAction() const {
    for (TAction a : kAllActions)
        if (ActionRadio(a)->isChecked())
            return a;
    return std::nullopt;
}

// Shows the selection and the counts the session read last.
void TFrmMain::FillActionPanel() {
    // Selection and Counts are the window's copies of what the session last read; btnStartClick
    // takes TotalToProcess from Counts.
    Selection = DM->Session.Selection();
    Counts = DM->Session.Counts();
    const QString& warning = DM->Session.SelectionWarning();
    if (!warning.isEmpty())
        DM->ShowSMD(smdInformation, 0, QStringLiteral("Continue"), QString(), warning, QString());
    for (TAction a : kAllActions) {
        // Each caption shows its count, and an action with nothing to process cannot be chosen.
        ActionRadio(a)->setText(ActionCaption(a, Counts[a]));
        ActionRadio(a)->setEnabled(Counts[a] > 0);
    }
    // Without an initial choice the radios keep their current state.
    const std::optional<TAction> initial = InitialChoice(Counts);
    if (!initial)
        return;
    ActionRadio(*initial)->setChecked(true);
    // A playlist action always writes to a selected folder, a rule radAlbumFolderClick also keeps.
    // Checking radSelectedFolder enables the filename through radSelectedFolderClick, while an
    // album action disables it.
    if (IsPlaylistAction(*initial)) {
        radSelectedFolder->setChecked(true);
    } else {
        radAlbumFolder->setChecked(true);
        edM3uFilename->setEnabled(false);
    }
}

// Choosing any playlist action moves the output to the selected folder.
void TFrmMain::radPlaylistClick() { radSelectedFolder->setChecked(true); }

// The album folder is refused while a playlist action is checked, and the choice goes back to
// Selected Folder.
void TFrmMain::radAlbumFolderClick() {
    const std::optional<TAction> action = CheckedAction();
    if (action && IsPlaylistAction(*action)) {
        DM->ShowSMD(smdInformation, 0, QStringLiteral("Continue"), QString(), QStringLiteral("Not allowed when playlists are selected!"),
                    QString());
        radSelectedFolder->setChecked(true);
        return;
    }
    edM3uFilename->setEnabled(false);
}

void TFrmMain::radSelectedFolderClick() { edM3uFilename->setEnabled(true); }

// The filename is kept as it is typed; StoreSettings writes it when the window closes.
void TFrmMain::edM3uFilenameChange() { ProgramOptions.Lastm3uFilename = edM3uFilename->text(); }

void TFrmMain::cbEncodingChange() { SetOutputEncoding(); }

void TFrmMain::EnableButtons() { setButtonsEnabled(true); }

void TFrmMain::DisableButtons() { setButtonsEnabled(false); }

// btnSelect is switched together with the others even while it is hidden.
void TFrmMain::setButtonsEnabled(bool enabled) {
    for (QAbstractButton* button :
         std::initializer_list<QAbstractButton*>{btnStart, btnOptions, btnHelp, btnAbout, btnClose, btnSelect})
        button->setEnabled(enabled);
}

// ---------------------------------------------------------------- processing run

class TWindowRunReporter : public TRunReporter {
public:
    // Connects a run to this window: rows and progress go to the grid and the progress list, and
    // questions and errors go to the message dialog.
    explicit TWindowRunReporter(TFrmMain& w) : w_(w) {}
    void ShowRow(const TResultRow& row) override { w_.AddResultRow(row); }
    void ShowProgress(const TRunProgress& progress) override { w_.UpdateProgress(progress); }
    // True chooses "Append", the first button; false means overwrite.
    bool AskAppend(const QString& file) override {
        return DM->ShowSMD(smdQuestion, 0, QStringLiteral("Append"), QStringLiteral("Overwrite"), file + QStringLiteral(" exists!"),
                           QStringLiteral("Do you want append to the file?"));
    }
    void ShowRunError(const QString& text1, const QString& text2) override {
        // The texts are escaped because the dialog takes markup.
        DM->ShowSMD(smdError, 0, QStringLiteral("OK"), QString(), text1.toHtmlEscaped(), text2.toHtmlEscaped());
    }
    // Reads stopRequested_, which closeEvent sets, so the run can stop at its next step.
    bool StopRequested() const override { return w_.stopRequested_; }

private:
    TFrmMain& w_;
};

// Work that reports rows in the result list, as a run does; false while a run goes on.
bool runQueryWork(TFrmMain& w, bool& running, const std::function<void(TRunReporter&)>& work) {
    // The same guard as a run. `running` is the window's running_, so query work and runs exclude
    // each other; afterwards the window is sized to the results as after a run.
    if (running || !DM || !DM->CATdatabase)
        return false;
    running = true;
    w.DisableButtons();
    TWindowRunReporter reporter(w);
    work(reporter);
    running = false;
    w.SizeWindowToResults();
    w.EnableButtons();
    return true;
}

void addQueryEntry(TFrmMain& w, QWidget* panel, bool& running) {
    // The wrapper captures the window and its running_ flag by reference, so it may only be called
    // while the window exists.
    const TWindowRun run = [&w, &running](const std::function<void(TRunReporter&)>& work) {
        return runQueryWork(w, running, work);
    };
    auto* button = new QToolButton(panel);
    button->setObjectName(QStringLiteral("btnQuery"));
    button->setText(QStringLiteral("Query\u2026"));
    button->setToolTip(QStringLiteral("Playlists of the tracks a query finds, and saved queries."));
    button->setAutoRaise(true);
    // Sits at the right end of the panel's caption bar: x = 200 - 58 = 142, 56 px wide and 18 px
    // high, inside the 20-px caption.
    button->setGeometry(panel->width() - 58, 1, 56, 18);
    QObject::connect(button, &QToolButton::clicked, &w, [&w, &running, run] {
        if (running || !DM || !DM->CATdatabase)
            return;
        TQueryEditor editor(*DM);
        TFrmQuery form(editor, run, &w);
        // The query window takes the path choice and the encoding as they are when it opens.
        form.BareNames = w.radRelativePath->isChecked();
        form.Encoding = w.OutputEncoding;
        form.exec();
    });
    // Parented to the window. Its getters read the path choice and the encoding at each rewrite,
    // so saved query playlists follow the current options.
    new TQueryFreshness([] { return DM; }, run, [&w] { return w.radRelativePath->isChecked(); },
                        [&w] { return w.OutputEncoding; }, &w);
}

void TFrmMain::btnStartClick() {
    if (running_ || !DM->CATdatabase)
        return;
    DM->WriteToLog(QStringLiteral("frmMain.btnStartClick"), QStringLiteral("Enter"));
    // The folder is asked for first, then the filename is checked; LastSelectedFolder changes only
    // when both are present, and cancelling the folder dialog ends the click with nothing changed.
    if (radSelectedFolder->isChecked()) {
        const QString start = ProgramOptions.LastSelectedFolder.isEmpty() ? DocumentsFolder(false)
                                                                          : ProgramOptions.LastSelectedFolder;
        // The folder dialog opens 25 px inside the window's top-left corner.
        const QPoint place(x() + 25, y() + 25);
        const QString folder = ChooseFolder(QStringLiteral("Select output folder for m3u-file/files"), start, &place);
        if (folder.isEmpty())
            return;
        SelectedFolder = folder;
        if (edM3uFilename->text().isEmpty()) {
            DM->ShowSMD(smdInformation, 0, QStringLiteral("Continue"), QString(), QStringLiteral("No m3u-Filename specified!"), QString());
            return;
        }
        ProgramOptions.LastSelectedFolder = SelectedFolder;
    } else {
        SelectedFolder.clear();
    }
    // Counters reset; invalidating the timer makes the first progress report hand out events at
    // once.
    TotalToProcess = ReadAlbums = ReadPlaylists = FilesWritten = 0;
    eventsHandedOut_.invalidate();
    DisableButtons();
    running_ = true;
    stopRequested_ = false;

    // With no action checked no run starts, but the flags and buttons below are still restored.
    if (const std::optional<TAction> action = CheckedAction()) {
        TRunChoices choices;
        TRunRequest& request = choices.Request;
        request.Action = *action;
        request.SelectedFolder = SelectedFolder;
        request.M3uFilename = edM3uFilename->text();
        request.BareNames = radRelativePath->isChecked();
        request.Encoding = OutputEncoding;
        // The playlist choices are read from the settings for each run.
        request.Playlist = ReadPlaylistSettings(*DM->ProgramIni).Choices;
        // The count shown on the chosen action's radio is the total for this run.
        TotalToProcess = Counts[*action];
        TWindowRunReporter reporter(*this);
        DM->Session.Run(choices, reporter);
    }

    running_ = false;
    SizeWindowToResults();
    EnableButtons();
    DM->WriteToLog(QStringLiteral("frmMain.btnStartClick"), QStringLiteral("Finished"));
    // Deferred to a later event so the close comes after this handler has returned; running_ is
    // already false, so closeEvent accepts it.
    if (closeAfterRun_)
        QTimer::singleShot(0, this, &QWidget::close);
}

// With `show` false the dialog is returned unshown for the caller to use; with `show` true it runs
// modally with running_ set and nullptr is returned. The action is captured by value at opening.
std::unique_ptr<TSyncDialog> TFrmMain::OpenSyncDialog(bool show) {
    const std::optional<TAction> action = CheckedAction();
    if (running_ || !DM->CATdatabase || !action)
        return nullptr;
    const QString caption = ActionRadio(*action)->text();
    auto dialog = std::make_unique<TSyncDialog>(
        AllProfiles(*DM->ProgramIni), caption,
        [action](const TSyncRequest& request, TRunReporter& reporter) {
            TRunChoices choices;
            choices.Request.Action = *action;
            return DM->Session.Sync(choices, request, reporter);
        },
        this);
    if (!show)
        return dialog;
    running_ = true;
    DisableButtons();
    dialog->exec();
    running_ = false;
    EnableButtons();
    return nullptr;
}

void TFrmMain::AddResultRow(TResultKind kind, const QString& action, const QString& result, const QString& folderOrFile) {
    // A row added this way has no place, so a double-click on it does nothing.
    AddResultRow(TResultRow{kind, action, result, folderOrFile, TRowPlace::Nothing});
}

void TFrmMain::AddResultRow(const TResultRow& row) {
    const TResultKind kind = row.Kind;
    const QString& action = row.Action;
    const QString& result = row.Result;
    const QString& folderOrFile = row.Place;
    // The grid grows only when the next row lies past its end. With one row, ResultRow 1 fills row
    // 0 without an insert, and ResultRow 2 inserts row 1.
    if (STG->rowCount() < ResultRow)
        STG->insertRow(STG->rowCount());
    const int at = ResultRow - 1;
    const QString texts[3] = {action, result, folderOrFile};
    for (int column = 0; column < 3; ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        item->setTextAlignment(Qt::AlignVCenter | (column == 0 ? Qt::AlignHCenter : Qt::AlignLeft));
        if (texts[column].size() > kWholeTextInCell)
            item->setToolTip(texts[column]);  // the cell may show it shortened
        STG->setItem(at, column, item);
    }
    // The row's place kind is kept in the action cell for STGDblClickCell to read back.
    STG->item(at, 0)->setData(Qt::UserRole, int(row.Names));
    // A notice shows its result in green; an error shows red text and a red, bold action cell.
    if (kind == rkNotice)
        STG->item(at, 1)->setForeground(QColor(0, 128, 0));
    if (kind == rkError) {
        STG->item(at, 1)->setForeground(QColor(255, 0, 0));
        QTableWidgetItem* cell = STG->item(at, 0);
        cell->setBackground(QColor(255, 0, 0));
        QFont bold = STG->font();
        bold.setBold(true);
        cell->setFont(bold);
    }
    ++ResultRow;
    // The columns are fitted at the next progress report and not for every row.
    rowsToFit_ = true;
}

void TFrmMain::UpdateProgress(const TRunProgress& progress) {
    ReadAlbums = progress.AlbumsRead;
    ReadPlaylists = progress.PlaylistsRead;
    FilesWritten = progress.FilesWritten;
    slbProgress->SetCaption(0, progress.Status);
    // A negative maximum is shown as 0.
    slbProgress->Bar()->setMaximum(std::max(progress.Maximum, 0));
    slbProgress->Bar()->setValue(progress.Value);
    if (rowsToFit_) {
        FitResultColumns();
        rowsToFit_ = false;
    }
    slbProgress->SetInfo(2, QString::number(ReadAlbums));
    slbProgress->SetInfo(3, QString::number(ReadPlaylists));
    slbProgress->SetInfo(4, QString::number(FilesWritten));
    // The window is brought up to date a few times a second, not after every
    // album: a round of events repaints it, which costs more than an album.
    if (!eventsHandedOut_.isValid() || eventsHandedOut_.elapsed() >= kEventsIntervalMs) {
        QCoreApplication::processEvents();
        eventsHandedOut_.start();
    }
}

void TFrmMain::FitResultColumns() {
    STG->resizeColumnsToContents();
    // a very long result does not stretch the window over the screen: its
    // cell shows the start and the end, its tooltip the whole
    const int widest = std::max(kMinimumWidth / 2, DM->APPinformation.ScreenWidth / 2);
    for (int column = 0; column < STG->columnCount(); ++column)
        STG->setColumnWidth(column, std::min(STG->columnWidth(column) + 1, widest));
    STG->KeepFittedWidths();
}

// The window's height is the base height plus the rows' height minus the grid's base height, plus
// 4. With a header and three 17-px rows (68) this gives 381 + 68 - 136 + 4 = 317.
void TFrmMain::SizeWindowToResults() {
    int rowsHeight = STG->horizontalHeader()->height();
    for (int row = 0; row < STG->rowCount(); ++row)
        rowsHeight += STG->rowHeight(row);
    PinnedHeight = BaseHeight + rowsHeight - GridBaseHeight + 4;
    // The maximum height set from the screen limits this resize; when rows no longer fit, the
    // grid's vertical scroll bar appears.
    resize(width(), PinnedHeight);
    if (ResultRow > 1)
        FitResultColumns();
    const int columnsWidth = STG->FittedWidth();
    PinnedWidth = BaseWidth + columnsWidth - GridBaseWidth + 4;
    resize(PinnedWidth, height());
    // The window is widened by the scroll bar's width plus 4 px so the scroll bar does not cover
    // the last column.
    if (STG->verticalScrollBar()->isVisible()) {
        const int extra = STG->verticalScrollBar()->width() + 4;
        PinnedWidth += extra;
        resize(width() + extra, height());
    }
    // PinnedWidth is compared with the maximum width the screen leaves.
    if (PinnedWidth > maximumWidth()) {
        // the columns are wider than the screen leaves room for: the scroll
        // bar below them must not cover the last row
        PinnedHeight += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, STG);
        resize(width(), PinnedHeight);
    }
    // Keeps the newest results in view.
    STG->scrollToBottom();
}

// Keeps the window on the screen: a negative top or left becomes 10, and a right edge past the
// screen moves the window left. The pinned sizes are then set again, so a window the user resized
// goes back to the size that fits its results.
void TFrmMain::WMExitSizeMove() {
    const TAPPinformation& app = DM->APPinformation;
    QPoint place = pos();
    if (place.y() < 0)
        place.setY(10);
    if (place.x() < 0)
        place.setX(10);
    if (place.x() + width() > app.ScreenWidth)
        place.setX(app.ScreenWidth - width());
    move(place);
    setMaximumHeight(std::max(minimumHeight(), app.ScreenHeight - place.y() - 40));
    resize(width(), PinnedHeight);
    setMaximumWidth(std::max(minimumWidth(), app.ScreenWidth - place.x() - 10));
    resize(PinnedWidth, height());
    // The kept place is the one StoreSettings-era settings reopen at, since FormCreate moves the
    // window to MainLeft and MainTop.
    DM->GlobalOptions.MainTop = place.y();
    DM->GlobalOptions.MainLeft = place.x();
    endOfMove_.stop();
}

void TFrmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Only moves the user or the window system makes count; the program's own move() calls, moves
    // before the first show and moves during an early exit start nothing.
    if (event->spontaneous() && shown_ && !DM->EarlyExit)
        endOfMove_.start();
}

void TFrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const int top = STG->y();
    // The grid follows the client's size and is never less than 20 px high.
    STG->setGeometry(STG->x(), top, centralWidget()->width() - 2 * kGridMargin,
                     std::max(20, centralWidget()->height() - top - kGridMargin));
    // DM is checked here as well, since a resize can come before the module exists.
    if (event->spontaneous() && shown_ && DM && !DM->EarlyExit)
        endOfMove_.start();
}

void TFrmMain::STGDblClickCell(int row, int) {
    const QTableWidgetItem* actionCell = STG->item(row, 0);
    const QTableWidgetItem* pathCell = STG->item(row, 2);
    if (!actionCell)
        return;
    // The place kind stored by AddResultRow decides: a playlist file opens in the editor, an audio
    // folder in the file manager, and any other row does nothing.
    const auto names = TRowPlace(actionCell->data(Qt::UserRole).toInt());
    const QString path = pathCell ? pathCell->text() : QString();
    QString error;
    if (names == TRowPlace::PlaylistFile) {
        if (!DM->OpenInEditor(path, error))
            DM->ShowSMD(smdError, 0, QStringLiteral("OK"), QString(), QStringLiteral("Problem opening m3u-file!"), error);
    } else if (names == TRowPlace::AudioFolder) {
        if (!ShellExecuteFile(QStringLiteral("explore"), path, 1, error))
            DM->ShowSMD(smdError, 0, QStringLiteral("OK"), QString(), QStringLiteral("Problem opening folder!"), error);
    }
}
