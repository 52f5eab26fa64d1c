/*
 * Polls every 20 ms for a newly shown modal widget, records its title and button texts, saves a
 * numbered picture of it when a grab folder is set, and clicks the button whose text equals the
 * next planned answer. A modal with no such button is rejected if it is a QDialog and closed
 * otherwise, and is recorded with an empty answer. Each dialog seen takes one planned answer off
 * the list, matched or not, so a plan lines up with the order in which the dialogs appear.
 */
#include "tests/support/DialogAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <QKeyEvent>

namespace zemtest {

DialogAnswerer::DialogAnswerer(QStringList plannedAnswers) : planned_(std::move(plannedAnswers)) {
    connect(&timer_, &QTimer::timeout, this, &DialogAnswerer::poll);
    timer_.start(20);
}

void DialogAnswerer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A modal already handled in this pass, or one not yet visible, is left for a later tick.
    if (!modal || modal == last_ || !modal->isVisible())
        return;
    last_ = modal;
    SeenDialog seen;
    if (!grabFolder_.isEmpty()) {
        QDir().mkpath(grabFolder_);
        // The picture number is the count of dialogs seen so far plus one, so the first picture is
        // prefix1.png.
        modal->grab().save(QStringLiteral("%1/%2%3.png").arg(grabFolder_, grabPrefix_).arg(seen_.size() + 1));
    }
    seen.title = modal->windowTitle();
    QAbstractButton* target = nullptr;
    const QString wanted = planned_.isEmpty() ? QString() : planned_.takeFirst();
    for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
        seen.buttons << button->text();
        if (!target && !wanted.isEmpty() && button->text() == wanted)
            target = button;
    }
    if (target) {
        seen.answered = wanted;
        seen_ << seen;
        target->click();
    } else {
        seen_ << seen;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    // the same widget object may be reused for the next dialog
    QTimer::singleShot(0, this, [this] { last_ = nullptr; });
}

}  // namespace zemtest
