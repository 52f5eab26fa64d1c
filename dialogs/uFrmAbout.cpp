#include "dialogs/uFrmAbout.h"

#include "app/uDataModule.h"
#include "dialogs/DialogSupport.h"
#include "util/ZEMfunctions.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFont fontOf(const QString& family, int pixels, bool bold) {
    QFont font;
    font.setFamilies({family, QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

const QString kSmoothLabelStyle = QStringLiteral(
    "QLabel { color: #333366; border: 1px solid #9999CC; border-radius: 6px;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF, stop:1 #DDE4FF); }");

// A picture of a record for the host button.
QPixmap catalogueIcon(int size) {
    QPixmap pix(size, size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x22, 0x22, 0x22));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    p.setBrush(QColor(0xFF, 0x99, 0x33));
    p.drawEllipse(QRectF(size * 0.33, size * 0.33, size * 0.34, size * 0.34));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(size * 0.46, size * 0.46, size * 0.08, size * 0.08));
    return pix;
}

}  // namespace

QString AboutVersionLine(const TAPPinformation& app) {
    const QString date = QLocale::system().toString(DoubleToDate(app.VersionDate).date(), QLocale::ShortFormat);
    return QStringLiteral("Version: ") + app.Version + QStringLiteral(" (") + date + QStringLiteral(") ") + app.Copyright;
}

QVector<TAboutItem> AboutItems(const TAPPinformation& app, const TCATinformation& host) {
    QString hostNotes = host.Status;
    if (host.Version != QLatin1String("Unknown"))
        hostNotes += QStringLiteral(" (") + host.Version + QStringLiteral(")");
    return {
        {QStringLiteral("ComputerName"), app.Computername},
        {QStringLiteral("UserName"), app.UserName},
        {QStringLiteral("Windows"), app.WinVersion},
        {QStringLiteral("JetEngine"), app.JetVersion},
        {QStringLiteral("CATraxx"), hostNotes},
        {QStringLiteral("Current Database"), host.DBname.isEmpty() ? QStringLiteral("Unknown") : host.DBname},
    };
}

TFrmAbout::TFrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFixedSize(kClientWidth, kClientHeight);

    labProgramName = new QLabel(this);
    labProgramName->setObjectName(QStringLiteral("labProgramName"));
    labProgramName->setGeometry(20, 10, 300, 30);
    labProgramName->setFont(fontOf(QStringLiteral("Trebuchet MS"), 19, true));
    labProgramName->setAlignment(Qt::AlignCenter);
    labProgramName->setStyleSheet(kSmoothLabelStyle);

    labVersion = new QLabel(this);
    labVersion->setObjectName(QStringLiteral("labVersion"));
    labVersion->setGeometry(30, 46, 280, 20);
    labVersion->setFont(fontOf(QStringLiteral("Trebuchet MS"), 11, true));
    labVersion->setAlignment(Qt::AlignCenter);
    labVersion->setStyleSheet(kSmoothLabelStyle);

    buildList();

    labCATraxx = new QToolButton(this);
    labCATraxx->setObjectName(QStringLiteral("labCATraxx"));
    labCATraxx->setGeometry(20, 360, 146, 86);
    labCATraxx->setText(QStringLiteral("Only for use with CATraxx"));
    labCATraxx->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    labCATraxx->setIcon(QIcon(catalogueIcon(48)));
    labCATraxx->setIconSize(QSize(48, 48));
    labCATraxx->setFont(fontOf(QStringLiteral("Segoe UI"), 11, true));
    labCATraxx->setFocusPolicy(Qt::NoFocus);
    labCATraxx->setStyleSheet(QStringLiteral(
        "QToolButton { color: #333366; border: 1px solid #9999CC; border-radius: 6px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF, stop:1 #DDE4FF); }"));

    CloseOnEscape(this);
}

void TFrmAbout::buildList() {
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("SLBBox"));
    box->setGeometry(20, 80, 300, 270);
    box->setStyleSheet(QStringLiteral("QFrame#SLBBox { background: white; border: 1px solid #9999CC; border-radius: 4px; }"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* header = new QLabel(QStringLiteral("Program Information"), box);
    header->setObjectName(QStringLiteral("SLBHeader"));
    header->setFixedHeight(22);
    header->setAlignment(Qt::AlignCenter);
    header->setFont(fontOf(QStringLiteral("Trebuchet MS"), 16, true));
    header->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #FF6600, stop:1 #FFCC00); }"));
    layout->addWidget(header);

    SLB = new QListWidget(box);
    SLB->setObjectName(QStringLiteral("SLB"));
    SLB->setFrameShape(QFrame::NoFrame);
    SLB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SLB->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid #E0E0F0; }"
                                      "QListWidget::item:selected { background: #FFE8CC; }"));
    layout->addWidget(SLB, 1);
    const QVector<TAboutItem> items = AboutItems(TAPPinformation(), TCATinformation());
    for (int i = 0; i < items.size(); ++i) {
        const bool databaseItem = i == items.size() - 1;
        auto* row = new QListWidgetItem(SLB);
        row->setSizeHint(QSize(0, kItemHeight));
        auto* widget = new QWidget;
        auto* rowLayout = new QVBoxLayout(widget);
        rowLayout->setContentsMargins(4, 1, 4, 1);
        rowLayout->setSpacing(0);
        auto* caption = new QLabel(items[i].Caption, widget);
        caption->setObjectName(QStringLiteral("caption"));
        caption->setAlignment(Qt::AlignHCenter);
        caption->setFont(fontOf(QStringLiteral("Segoe UI"), 13, true));
        auto* notes = new QLabel(widget);
        notes->setObjectName(QStringLiteral("notes"));
        notes->setAlignment(Qt::AlignHCenter);
        notes->setFont(fontOf(QStringLiteral("Tahoma"), databaseItem ? 11 : 13, false));
        rowLayout->addWidget(caption);
        rowLayout->addWidget(notes);
        SLB->setItemWidget(row, widget);
    }
}

QWidget* TFrmAbout::SLBItem(int row) const { return SLB->itemWidget(SLB->item(row)); }

QString TFrmAbout::SLBCaption(int row) const { return SLBItem(row)->findChild<QLabel*>(QStringLiteral("caption"))->text(); }

QString TFrmAbout::SLBNotes(int row) const {
    return SLBItem(row)->findChild<QLabel*>(QStringLiteral("notes"))->property("fullText").toString();
}

void TFrmAbout::paintEvent(QPaintEvent*) { PaintDialogBackground(this, QColor(0xFF, 0xFF, 0xFF), QColor(0xE8, 0xEE, 0xFF)); }

void TFrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TFrmAbout::FormShow() {
    DM->WriteToLog(QStringLiteral("frmAbout.FormShow"), QStringLiteral("Enter"));
    move(DM->GlobalOptions.MainLeft + 50, DM->GlobalOptions.MainTop + 50);
    setWindowTitle(QStringLiteral("About ") + DM->APPinformation.Name);
    labProgramName->setText(DM->APPinformation.ProdName);
    labVersion->setText(AboutVersionLine(DM->APPinformation));
    FillItems();
}

void TFrmAbout::FillItems() {
    const QVector<TAboutItem> items = AboutItems(DM->APPinformation, DM->CATinformation);
    for (int row = 0; row < items.size(); ++row) {
        auto* notes = SLBItem(row)->findChild<QLabel*>(QStringLiteral("notes"));
        notes->setProperty("fullText", items[row].Notes);
        const int room = SLB->viewport()->width() - 12;
        notes->setText(notes->fontMetrics().elidedText(items[row].Notes, Qt::ElideMiddle, room));
    }
    const QString database = items.last().Notes;
    SLB->item(items.size() - 1)->setToolTip(database);
    SLBItem(items.size() - 1)->setToolTip(database);
}

void TFrmAbout::done(int result) {
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    QDialog::done(result);
}

void TFrmAbout::FormClose() { DM->WriteToLog(QStringLiteral("frmAbout.FormClose"), QStringLiteral("Closed with caFree")); }
