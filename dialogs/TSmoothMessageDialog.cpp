/*
 * Draws and runs a frameless, modal message box whose whole shape is painted by the dialog itself.
 * The message mark-up is loaded into a QTextBrowser together with four named picture resources, so
 * the mark-up can refer to them by name. fitToText measures the text on a separate document, sizes
 * the dialog from it and centres the text vertically. The first button accepts and the optional
 * second one rejects; Execute centres the dialog on its owner and runs it. A press in the caption
 * band starts a drag that mouseMoveEvent follows, and TSmoothMessagePresenter shows each message
 * in a new dialog.
 */
#include "dialogs/TSmoothMessageDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>

namespace {

const QColor kBorder(0xFF, 0x66, 0x00);
const QColor kBandFrom(0xFF, 0x66, 0x00);
const QColor kBandTo(0xFF, 0xCC, 0x00);
// The alpha, out of 255, of the body gradient painted over the white fill.
constexpr int kBodyOpacity = 224;
constexpr int kBorderWidth = 2;
constexpr int kRounding = 5;
constexpr int kMinimumWidth = 240;

// The first family found is used, with the second as a fallback; the size is 13 pixels.
QFont trebuchet(bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Trebuchet MS"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(13);
    font.setBold(bold);
    return font;
}

const char* kButtonStyle =
    "QPushButton { font-family: 'Segoe UI', 'DejaVu Sans'; font-weight: bold; font-size: 13px;"
    " background-color: #99CCFF; color: black; border: 1px solid #6699CC; border-radius: 3px;"
    " padding: 4px 14px; min-width: 64px; }"
    "QPushButton:hover { background-color: #FF00FF; }"
    "QPushButton:focus { border: 1px solid #FF6600; }";

// The caption picture, a circle with a letter in it; Picture() returns it for any name that is not
// one of the four message pictures.
QPixmap captionPicture(int size) {
    QPixmap pix(size, size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xFF, 0xFF, 0xFF, 230));
    p.setPen(QPen(kBorder, 1.5));
    // Inset by half of the 1.5 pen width so the whole outline stays inside the pixmap.
    p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
    QFont f = trebuchet(true);
    // The letter is two thirds of the picture's size, for example 16 px in a 24 px caption.
    f.setPixelSize(size * 2 / 3);
    p.setFont(f);
    p.setPen(kBorder);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Z"));
    return pix;
}

// Line ends inside a message are line breaks, as callers write them.
QString RenderedMarkup(QString markup) {
    // "\r\n" is replaced before a lone '\n', so a CRLF gives one <BR>, not two.
    markup.replace(QStringLiteral("\r\n"), QStringLiteral("<BR>"));
    markup.replace(QChar('\n'), QStringLiteral("<BR>"));
    return markup;
}

}  // namespace

// The message's text, font and pictures in a document.
void TSmoothMessageDialog::loadMessage(QTextDocument& doc, const QString& markup) {
    doc.setDefaultFont(trebuchet(false));
    doc.setDocumentMargin(0);
    // Each picture is registered under its own name at 32 px, so mark-up that refers to "Question"
    // as an image finds it in the document.
    for (const char* picture : {"Warning3", "Question", "Error3", "Information"})
        doc.addResource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(picture)),
                        Picture(QString::fromLatin1(picture), 32));
    doc.setHtml(RenderedMarkup(markup));
}

QPixmap TSmoothMessageDialog::Picture(const QString& name, int size) {
    QStyle::StandardPixmap which;
    // Any other name, including the empty one that paintEvent passes, returns the caption picture.
    if (name == QLatin1String("Warning3"))
        which = QStyle::SP_MessageBoxWarning;
    else if (name == QLatin1String("Question"))
        which = QStyle::SP_MessageBoxQuestion;
    else if (name == QLatin1String("Error3"))
        which = QStyle::SP_MessageBoxCritical;
    else if (name == QLatin1String("Information"))
        which = QStyle::SP_MessageBoxInformation;
    else
        return captionPicture(size);
    return QApplication::style()->standardIcon(which).pixmap(size, size);
}

TSmoothMessageDialog::TSmoothMessageDialog(const TSmdMessage& message, int maxWidth, int maxHeight, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), message_(message) {
    setObjectName(QStringLiteral("SMD"));
    setWindowTitle(message.Caption);
    setModal(true);
    // Keeps the corners outside the painted rounded shape see-through.
    setAttribute(Qt::WA_TranslucentBackground);

    auto* layout = new QVBoxLayout(this);
    // The top margin leaves room for the caption band painted above the text.
    layout->setContentsMargins(kMargin, kCaptionHeight + kMargin, kMargin, kMargin);
    layout->setSpacing(kMargin);

    text_ = new QTextBrowser(this);
    text_->setObjectName(QStringLiteral("SMDText"));
    text_->setFrameShape(QFrame::NoFrame);
    // Clicking a link does not replace the message in the browser.
    text_->setOpenLinks(false);
    text_->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; color: black; }"));
    // With no background fill, the dialog's painted gradient shows through the text.
    text_->viewport()->setAutoFillBackground(false);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    loadMessage(*text_->document(), message.Markup);
    layout->addWidget(text_, 1);

    buttons_ = new QHBoxLayout;
    buttons_->addStretch(1);
    // The first button ends with Accepted, which Execute turns into true; the second ends with
    // Rejected.
    QPushButton* first = addButton(message.btn1, QDialog::Accepted);
    if (!message.btn2.isEmpty())
        addButton(message.btn2, QDialog::Rejected);
    // Stretches on both sides centre the buttons.
    buttons_->addStretch(1);
    layout->addLayout(buttons_);
    first->setDefault(true);
    first->setFocus();

    // Runs after the buttons are added, because the height it chooses uses the buttons' size hint.
    fitToText(maxWidth, maxHeight);
    // the browser keeps its cursor in view, and loading left it at the end:
    // a message taller than the dialog opens at its picture and headline
    text_->moveCursor(QTextCursor::Start);
}

QPushButton* TSmoothMessageDialog::addButton(const QString& caption, int result) {
    auto* button = new QPushButton(caption, this);
    button->setStyleSheet(QString::fromLatin1(kButtonStyle));
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    buttons_->addWidget(button);
    return button;
}

void TSmoothMessageDialog::fitToText(int maxWidth, int maxHeight) {
    // A limit of zero or below falls back to 640 by 480.
    if (maxWidth <= 0)
        maxWidth = 640;
    if (maxHeight <= 0)
        maxHeight = 480;
    const int widthLimit = std::max(maxWidth, kMinimumWidth);
    // measure on a copy: the browser lays out its own document to its width
    QTextDocument measure;
    loadMessage(measure, message_.Markup);
    // The ideal width plus 4, kept between 216 and widthLimit minus 24: an ideal 150.3 gives 155
    // and then 216; an ideal 800 with a limit of 640 gives 616.
    const int textWidth = std::clamp(int(std::ceil(measure.idealWidth())) + 4, kMinimumWidth - 2 * kMargin,
                                     widthLimit - 2 * kMargin);
    measure.setTextWidth(textWidth);
    QTextDocument* doc = text_->document();
    const int textHeight = int(std::ceil(measure.size().height()));
    const int buttonsHeight = buttons_->sizeHint().height();
    // The height around the text: the caption, three margins (above the text, between the text and
    // the buttons, and below) and the buttons.
    const int chrome = kCaptionHeight + 3 * kMargin + buttonsHeight;
    // With chrome 90 and text 100 this gives 194; a taller text is cut at maxHeight, but that cap
    // never goes below chrome + 40, and the browser scrolls what does not fit.
    const int height = std::min(chrome + textHeight + 4, std::max(maxHeight, chrome + 40));
    text_->setMinimumWidth(textWidth + 4);
    // The width adds both side margins and the same 4 px as the text's minimum width.
    resize(textWidth + 2 * kMargin + 4, height);
    // The maximum is never below the size just chosen.
    setMaximumSize(std::max(widthLimit, width()), std::max(maxHeight, height));
    // centre the text vertically in the space it has
    const int room = height - chrome;
    // For example, height 194 and chrome 90 leave a room of 104; text 100 leaves 4 spare, so the
    // top margin is 2. A text cut at the cap has no spare.
    const int spare = std::max(0, room - textHeight);
    // The margin goes into the browser's own document, not into the measuring copy.
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    frame.setTopMargin(spare / 2);
    doc->rootFrame()->setFrameFormat(frame);
}

void TSmoothMessageDialog::centreOnOwner() {
    // Without a parent the active window is the owner; with neither, or when the owner is this
    // dialog, the primary screen's free area is used.
    QWidget* owner = parentWidget() ? parentWidget() : QApplication::activeWindow();
    QRect area;
    if (owner && owner != this)
        area = owner->frameGeometry();
    else if (QScreen* screen = QApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - rect().center());
}

bool TSmoothMessageDialog::Execute() {
    centreOnOwner();
    return exec() == QDialog::Accepted;
}

void TSmoothMessageDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is inset by half the border width, so the 2 px stroke lies fully inside the
    // widget.
    const QRectF outer = QRectF(rect()).adjusted(kBorderWidth / 2.0, kBorderWidth / 2.0, -kBorderWidth / 2.0,
                                                 -kBorderWidth / 2.0);
    QPainterPath shape;
    shape.addRoundedRect(outer, kRounding, kRounding);

    // White goes first so that the semi-transparent body gradient mixes with white rather than
    // with what is behind the window.
    p.fillPath(shape, Qt::white);
    QLinearGradient body(0, kCaptionHeight, 0, height());
    body.setColorAt(0, QColor(0xFF, 0xFF, 0x00, kBodyOpacity));
    body.setColorAt(1, QColor(0xFF, 0xFF, 0xFF, kBodyOpacity));
    p.fillPath(shape, body);

    QPainterPath band;
    band.addRect(QRectF(outer.left(), outer.top(), outer.width(), kCaptionHeight));
    // Intersecting with the rounded shape makes the band's top corners follow the rounding.
    band = band.intersected(shape);
    QLinearGradient bandGradient(0, 0, width(), kCaptionHeight);
    bandGradient.setColorAt(0, kBandFrom);
    bandGradient.setColorAt(1, kBandTo);
    p.fillPath(band, bandGradient);

    // An empty name gives the caption picture, a kCaptionHeight square placed 4 px from the left.
    p.drawPixmap(4, 0, Picture(QString(), kCaptionHeight));
    p.setFont(trebuchet(true));
    p.setPen(Qt::black);
    // The caption starts 10 px after the picture and stops 4 px before the right edge.
    p.drawText(QRect(kCaptionHeight + 10, 0, width() - kCaptionHeight - 14, kCaptionHeight),
               Qt::AlignVCenter | Qt::AlignLeft, message_.Caption);

    p.setPen(QPen(kBorder, kBorderWidth));
    p.setBrush(Qt::NoBrush);
    // The border is drawn last so that it lies over both fills.
    p.drawPath(shape);
}

void TSmoothMessageDialog::mousePressEvent(QMouseEvent* event) {
    // A press inside the caption band stores its offset from the window's top-left corner; a press
    // anywhere else clears the offset so that moving does nothing.
    if (event->position().y() < kCaptionHeight)
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    else
        dragOffset_ = QPoint();
}

void TSmoothMessageDialog::mouseMoveEvent(QMouseEvent* event) {
    if (!dragOffset_.isNull() && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - dragOffset_);
}

bool TSmoothMessagePresenter::Present(const TSmdMessage& message) {
    // The dialog has no parent, so Execute centres it on the active window.
    TSmoothMessageDialog dialog(message, maxWidth_, maxHeight_);
    return dialog.Execute();
}
