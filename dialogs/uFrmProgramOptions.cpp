#include "dialogs/uFrmProgramOptions.h"

#include "app/uDataModule.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/uFrmUpdateInfo.h"
#include "util/ZEMdesktop.h"
#include "util/ZEMfunctions.h"

#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>

namespace {

const QColor kHoverBevel(0xFF, 0x00, 0xFF);
const QColor kToolBevel(0x6A, 0x76, 0xDD);
const QColor kGrayBevel(0x80, 0x80, 0x80);
constexpr int kPanelWidth = 289;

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
    const int oldDays = programOptions.CheckDays;
    programOptions.CheckUpdates = choices.CheckUpdates;
    programOptions.CheckDays = choices.CheckDays;
    globalOptions.DontTell = choices.DontTell;
    if (programOptions.CheckDays != oldDays)
        programOptions.NextCheck = today + programOptions.CheckDays;
}

void StoreConfirmedOptions(platform::RegistryIniFile& ini, bool logMode, const QPoint& mainTopLeft,
                           const TProgramOptions& programOptions, const TGlobalOptions& globalOptions) {
    ini.WriteBool(QString(), QStringLiteral("LogMode"), logMode);
    ini.WriteInteger(QStringLiteral("WindowPosition"), QStringLiteral("frmMain.Top"), mainTopLeft.y());
    ini.WriteInteger(QStringLiteral("WindowPosition"), QStringLiteral("frmMain.Left"), mainTopLeft.x());
    ini.WriteBool(QString(), QStringLiteral("SaveResultFile"), globalOptions.SaveResultFile);
    ini.WriteBool(QString(), QStringLiteral("CheckUpdates"), programOptions.CheckUpdates);
    ini.WriteInteger(QString(), QStringLiteral("CheckDays"), programOptions.CheckDays);
    ini.WriteBool(QString(), QStringLiteral("DontTell"), globalOptions.DontTell);
}

QString CheckUpdatesCaption(double nextCheck) {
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
    MakeTitledPanel(pagOptions, QStringLiteral("paOptions"), QStringLiteral("Options"), QRect(8, 8, kPanelWidth, 120));
    buildLogPage();
    buildWebUpdatePage();
    buildActionPanel();
    CloseOnEscape(this);

    for (QPushButton* button : {btnViewLog, btnDeleteLog, btnViewReleaseNotes, btnCheckUpdates, btnUpdate, btnCancel})
        button->installEventFilter(this);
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
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TFrmProgramOptions::FormShow() {
    ShowLogSwitch();
    move(DM->GlobalOptions.MainLeft + 50, DM->GlobalOptions.MainTop + 50);
    cbDoCheck->setChecked(programOptions_.CheckUpdates);
    cbDoCheck->setText(CheckUpdatesCaption(programOptions_.NextCheck));
    edEveryDays->setText(QString::number(programOptions_.CheckDays));
    cbQuiet->setChecked(DM->GlobalOptions.DontTell);
    Officepager->setCurrentWidget(pagOptions);
    btnCancel->setFocus();
}

void TFrmProgramOptions::ShowLogSwitch() {
    cbLogmode->setChecked(DM->LogMode);
    btnViewLog->setEnabled(DM->LogMode);
    btnDeleteLog->setEnabled(DM->LogMode);
}

void TFrmProgramOptions::cbLogmodeClick() {
    DM->LogMode = !DM->LogMode;
    ShowLogSwitch();
}

void TFrmProgramOptions::btnViewLogClick() {
    const QString& log = DM->APPinformation.LogFilename;
    if (!QFileInfo::exists(log)) {
        DM->ShowSMD(smdError, 0, QStringLiteral("OK"), QString(), QStringLiteral("The logfile is empty!"), QString());
        return;
    }
    QString error;
    if (!ShellExecuteFile(QStringLiteral("open"), log, 1, error))
        DM->ShowSMD(smdError, 0, QStringLiteral("OK"), QString(), QStringLiteral("Problem opening logfile!"),
                    error.toHtmlEscaped());
}

void TFrmProgramOptions::btnDeleteLogClick() {
    if (!DM->ShowSMD(smdQuestion, 0, QStringLiteral("Yes"), QStringLiteral("No"),
                     QStringLiteral("The logfile will be deleted and LogMode will be reset."),
                     QStringLiteral("Is this what you want?")))
        return;
    ShellDelete(DM->APPinformation.LogFilename, FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR);
    DM->LogMode = false;
    ShowLogSwitch();
}

void TFrmProgramOptions::btnCheckUpdatesClick() { DM->CheckForUpdates(); }

void TFrmProgramOptions::btnViewReleaseNotesClick() {
    auto* frmUpdateInfo = new TFrmUpdateInfo();
    frmUpdateInfo->exec();
}

void TFrmProgramOptions::btnUpdateClick() {
    TOptionChoices choices;
    choices.CheckUpdates = cbDoCheck->isChecked();
    choices.CheckDays = edEveryDays->text().toInt();
    choices.DontTell = cbQuiet->isChecked();
    ApplyOptionChoices(choices, programOptions_, DM->GlobalOptions, TodayAsDouble());
    done(QDialog::Accepted);
}

void TFrmProgramOptions::btnCancelClick() { done(QDialog::Rejected); }

void TFrmProgramOptions::done(int result) {
    setResult(result);
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    QDialog::done(result);
}

void TFrmProgramOptions::FormClose() {
    if (result() != QDialog::Accepted)
        return;
    const QPoint mainTopLeft = mainWindow_ ? mainWindow_->pos()
                                           : QPoint(DM->GlobalOptions.MainLeft, DM->GlobalOptions.MainTop);
    StoreConfirmedOptions(*DM->ProgramIni, DM->LogMode, mainTopLeft, programOptions_, DM->GlobalOptions);
}

// ---------------------------------------------------------------- hover

bool TFrmProgramOptions::eventFilter(QObject* watched, QEvent* event) {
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
    for (const auto& h : handlers)
        if (watched == h.button)
            (this->*(event->type() == QEvent::Enter ? h.enter : h.leave))();
    return QDialog::eventFilter(watched, event);
}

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
