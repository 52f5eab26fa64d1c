/*
 * Helpers for the dialogs. An application-wide event filter catches Escape, a painter fills a
 * gradient, and style sheets are built for titled panels and bevel buttons. Other helpers find the
 * visible main window and pull a window back onto its screen. The bevel colour is also kept in a
 * dynamic property, so BevelColor can read back what SetBevelColor wrote into the style sheet.
 */
#include "dialogs/DialogSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

// Watches every key press of the application and closes its dialog on Escape.
class TEscapeCloser : public QObject {
public:
    // The dialog owns the filter, so both are deleted together. Because the filter is installed on
    // the application, it sees each key press before the focused control does.
    explicit TEscapeCloser(QDialog* dialog) : QObject(dialog), dialog_(dialog) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only keys sent to a widget of this dialog's window, while it is shown. Escape in any
        // other window passes on.
        if (!widget || widget->window() != dialog_ || !dialog_->isVisible())
            return false;
        dialog_->reject();
        // Returning true consumes the key, so no control handles it as well.
        return true;
    }

private:
    QDialog* dialog_;
};

const char* kBevelProperty = "bevelColor";

// %1 is the panel's object name, so the rule styles this frame and not any QFrame inside it.
const QString kPanelStyle = QStringLiteral(
    "QFrame#%1 { background-color: rgba(255, 255, 255, 190); border: 1px solid #FF9933; border-radius: 6px; }");
const QString kCaptionStyle = QStringLiteral(
    "QLabel { font-weight: bold; font-style: italic; color: white; padding-left: 6px;"
    " border-top-left-radius: 5px; border-top-right-radius: 5px;"
    " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #FF6600, stop:1 #FFCC00); }");

}  // namespace

void CloseOnEscape(QDialog* dialog) { new TEscapeCloser(dialog); }

void PaintDialogBackground(QWidget* widget, const QColor& from, const QColor& to) {
    QPainter p(widget);
    QLinearGradient gradient(0, 0, widget->width(), widget->height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    p.fillRect(widget->rect(), gradient);
}

QFrame* MakeTitledPanel(QWidget* parent, const QString& name, const QString& caption, const QRect& geometry) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setStyleSheet(kPanelStyle.arg(name));
    panel->setGeometry(geometry);
    auto* band = new QLabel(caption, panel);
    band->setObjectName(name + QStringLiteral("Caption"));
    band->setStyleSheet(kCaptionStyle);
    // The band sits inside the 1 px border, taking the full width less both borders and 20 px of
    // height.
    band->setGeometry(1, 1, geometry.width() - 2, 20);
    return panel;
}

QPushButton* MakeBevelButton(QWidget* parent, const QString& name, const QString& caption, const QRect& geometry) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setCursor(Qt::PointingHandCursor);
    SetBevelColor(button, QColor(0x80, 0x80, 0x80));
    return button;
}

void SetBevelColor(QPushButton* button, const QColor& colour) {
    button->setProperty(kBevelProperty, colour);
    // This replaces the button's whole style sheet. colour.name() fills %1, for example #808080.
    button->setStyleSheet(QStringLiteral("QPushButton { border: 2px solid %1; border-radius: 4px; font-weight: bold;"
                                         " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF,"
                                         " stop:1 #DDE4FF); color: black; padding: 1px 2px; }"
                                         "QPushButton:disabled { color: #999999; background: #EEEEEE; }")
                              .arg(colour.name()));
}

QColor BevelColor(const QPushButton* button) { return button->property(kBevelProperty).value<QColor>(); }

QWidget* MainWindowWidget() {
    // Returns the first visible top-level window named frmMain, or null when it is hidden or
    // closed.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("frmMain") && widget->isVisible())
            return widget;
    return nullptr;
}

void KeepOnScreen(QWidget* window) {
    const QRect frame = window->frameGeometry();
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, the window stays where it is.
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // the top left corner wins where the window is larger than the screen: the caption stays reachable
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    // pos() and the frame's corner can differ by the window decoration, so the shift is added to
    // pos rather than moving to (x, y).
    window->move(window->pos() + QPoint(x, y) - frame.topLeft());
}
