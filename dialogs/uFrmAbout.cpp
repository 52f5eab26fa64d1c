/*
 * Builds the About dialog from fixed geometry: the program name and version labels, a framed list
 * of caption and notes rows, and a picture button. The constructor builds the rows from AboutItems
 * with default-constructed information, so the row count and captions exist before anything is
 * shown. On the first show, FormShow fills the real texts from DM. Each notes label shows an
 * elided text and keeps the full one in its "fullText" property, which SLBNotes returns. done()
 * runs FormClose once, and the dialog deletes itself when closed.
 */
#include "dialogs/uFrmAbout.h"

#include "app/uDataModule.h"
#include "dialogs/DialogSupport.h"
#include "util/ZEMfunctions.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QAbstractButton>
#include <QVBoxLayout>

namespace {

// The given family is used first, with the second as a fallback.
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
    // Three circles scaled by size: for 48, an outer one 46 wide, a middle one about 16 wide and a
    // centre one about 4 wide.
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

// A smooth button showing a picture above its word-wrapped caption.
class TPictureButton : public QAbstractButton {
public:
    TPictureButton(const QPixmap& picture, const QString& caption, QWidget* parent)
        : QAbstractButton(parent), picture_(picture) {
        setText(caption);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient face(0, 0, 0, height());
        face.setColorAt(0, Qt::white);
        face.setColorAt(1, QColor(0xDD, 0xE4, 0xFF));
        p.setBrush(face);
        p.setPen(QColor(0x99, 0x99, 0xCC));
        // The half-pixel inset keeps the 1 px outline sharp and inside the button.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        const int top = 6;
        // The picture is centred 6 px from the top; the caption fills the rest. At 86 px high with
        // a 48 px picture, the text starts at y 56 and gets 28 px.
        p.drawPixmap((width() - picture_.width()) / 2, top, picture_);
        p.setPen(QColor(0x33, 0x33, 0x66));
        p.setFont(font());
        p.drawText(QRect(4, top + picture_.height() + 2, width() - 8, height() - top - picture_.height() - 4),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
    }

private:
    QPixmap picture_;
};

// Shows a text in a label, in a smaller font when the designed one does not fit.
// Shows the lines in the label, one under the other, in the largest font size
// (down to smallestPixels) at which each fits whole; the full text is also the tooltip.
void setFittingLines(QLabel* label, const QStringList& lines, const QString& fullText, int smallestPixels) {
    QFont font = label->font();
    // The room is the label width less 8, for example 292 for labVersion's 300.
    const int room = label->width() - 8;
    const auto widest = [&lines](const QFont& f) {
        int width = 0;
        for (const QString& line : lines)
            width = std::max(width, QFontMetrics(f).horizontalAdvance(line));
        return width;
    };
    // Shrinks the font one pixel at a time until the widest line fits or smallestPixels is
    // reached; lines still too wide are then elided at the right. The label font is set in pixels
    // through fontOf, so pixelSize() is meaningful.
    while (font.pixelSize() > smallestPixels && widest(font) > room)
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
    QStringList shown;
    for (const QString& line : lines)
        shown << QFontMetrics(font).elidedText(line, Qt::ElideRight, room);
    label->setText(shown.join('\n'));
    label->setToolTip(fullText);
}

}  // namespace

QStringList AboutVersionLines(const TAPPinformation& app) {
    // VersionDate is a double turned into a date by DoubleToDate and shown in the system locale's
    // short format.
    const QString date = QLocale::system().toString(DoubleToDate(app.VersionDate).date(), QLocale::ShortFormat);
    return {QStringLiteral("Version: ") + app.Version + QStringLiteral(" (") + date + QStringLiteral(")"), app.Copyright};
}

// The same text on one line, used as labVersion's tooltip.
QString AboutVersionLine(const TAPPinformation& app) { return AboutVersionLines(app).join(' '); }

QVector<TAboutItem> AboutItems(const TAPPinformation& app, const TCATinformation& host) {
    QString hostNotes = host.Status;
    // The version is added only when it is known: status "Running" with version "7.1" gives
    // "Running (7.1)".
    if (host.Version != QLatin1String("Unknown"))
        hostNotes += QStringLiteral(" (") + host.Version + QStringLiteral(")");
    // The database item comes last; buildList gives the last row a smaller notes font and
    // FillItems a tooltip.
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
    // The dialog frees itself when closed, so no pointer to it may be used after that.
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
    // two lines, version and copyright, so that both are readable whole
    labVersion->setGeometry(20, 44, 300, 34);
    labVersion->setFont(fontOf(QStringLiteral("Trebuchet MS"), 11, true));
    labVersion->setAlignment(Qt::AlignCenter);
    labVersion->setStyleSheet(kSmoothLabelStyle);

    buildList();

    labCATraxx = new TPictureButton(catalogueIcon(48), QStringLiteral("Only for use with CATraxx"), this);
    labCATraxx->setObjectName(QStringLiteral("labCATraxx"));
    labCATraxx->setGeometry(20, 360, 146, 86);
    labCATraxx->setFont(fontOf(QStringLiteral("Segoe UI"), 11, true));

    CloseOnEscape(this);
}

void TFrmAbout::buildList() {
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("SLBBox"));
    // Placed between the version label, which ends at y 78, and the picture button at y 360.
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
    SLB->setSelectionMode(QAbstractItemView::NoSelection);
    SLB->setStyleSheet(QStringLiteral("QListWidget { outline: none; }"
                                      "QListWidget::item { border-bottom: 1px solid #E0E0F0; background: transparent; }"));
    layout->addWidget(SLB, 1);
    // Default-constructed information is used only for the row count and captions; the notes are
    // filled later by FillItems.
    const QVector<TAboutItem> items = AboutItems(TAPPinformation(), TCATinformation());
    for (int i = 0; i < items.size(); ++i) {
        const bool databaseItem = i == items.size() - 1;
        auto* row = new QListWidgetItem(SLB);
        // Each row has the fixed height kItemHeight; width 0 lets the list decide the width.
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
        // setItemWidget puts the parentless row widget into the list, which takes ownership of it.
        SLB->setItemWidget(row, widget);
    }
}

// The row must exist; every caller stays below the count built in buildList.
QWidget* TFrmAbout::SLBItem(int row) const { return SLB->itemWidget(SLB->item(row)); }

QString TFrmAbout::SLBCaption(int row) const { return SLBItem(row)->findChild<QLabel*>(QStringLiteral("caption"))->text(); }

QString TFrmAbout::SLBNotes(int row) const {
    // Returns the full notes from the property, not the possibly elided label text.
    return SLBItem(row)->findChild<QLabel*>(QStringLiteral("notes"))->property("fullText").toString();
}

void TFrmAbout::paintEvent(QPaintEvent*) { PaintDialogBackground(this, QColor(0xFF, 0xFF, 0xFF), QColor(0xE8, 0xEE, 0xFF)); }

void TFrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent runs on every show, and shown_ makes FormShow run only on the first one.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TFrmAbout::FormShow() {
    DM->WriteToLog(QStringLiteral("frmAbout.FormShow"), QStringLiteral("Enter"));
    // Placed 50 px right of and below the main window's stored position.
    move(DM->GlobalOptions.MainLeft + 50, DM->GlobalOptions.MainTop + 50);
    setWindowTitle(QStringLiteral("About ") + DM->APPinformation.Name);
    labProgramName->setText(DM->APPinformation.ProdName);
    // labVersion starts at 11 px and may shrink down to 9 px.
    setFittingLines(labVersion, AboutVersionLines(DM->APPinformation), AboutVersionLine(DM->APPinformation), 9);
    FillItems();
}

void TFrmAbout::FillItems() {
    const QVector<TAboutItem> items = AboutItems(DM->APPinformation, DM->CATinformation);
    for (int row = 0; row < items.size(); ++row) {
        // Rows are matched by index with buildList's, because both come from AboutItems in the
        // same order and count.
        auto* notes = SLBItem(row)->findChild<QLabel*>(QStringLiteral("notes"));
        notes->setProperty("fullText", items[row].Notes);
        const int room = SLB->viewport()->width() - 12;
        // Middle elision keeps both the start and the end of long notes such as paths.
        notes->setText(notes->fontMetrics().elidedText(items[row].Notes, Qt::ElideMiddle, room));
    }
    const QString database = items.last().Notes;
    // The tooltip is set on both the list item and its widget, so hovering anywhere on the last
    // row shows the database.
    SLB->item(items.size() - 1)->setToolTip(database);
    SLBItem(items.size() - 1)->setToolTip(database);
}

void TFrmAbout::done(int result) {
    // closed_ makes FormClose run only once, even if done() is reached again.
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    QDialog::done(result);
}

void TFrmAbout::FormClose() { DM->WriteToLog(QStringLiteral("frmAbout.FormClose"), QStringLiteral("Closed with caFree")); }
