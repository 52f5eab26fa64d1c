#pragma once
// Answers the modal dialogs a test provokes: each time a modal dialog comes
// up it is grabbed (caption, button texts) and the button with the next
// planned caption is clicked. A dialog that has no planned answer is closed
// with Escape and recorded as unexpected.

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

class QWidget;

namespace zemtest {

struct SeenDialog {
    QString title;
    QStringList buttons;
    QString answered;  // caption clicked ("" when closed without a plan)
};

class DialogAnswerer : public QObject {
public:
    explicit DialogAnswerer(QStringList plannedAnswers = {});
    void plan(const QString& buttonCaption) { planned_ << buttonCaption; }
    // Saves a picture of every dialog seen into this folder (name: prefix + number).
    void grabInto(const QString& folder, const QString& prefix) { grabFolder_ = folder; grabPrefix_ = prefix; }
    const QVector<SeenDialog>& seen() const { return seen_; }

private:
    void poll();
    QStringList planned_;
    QVector<SeenDialog> seen_;
    QWidget* last_ = nullptr;
    QString grabFolder_;
    QString grabPrefix_;
    QTimer timer_;
};

}  // namespace zemtest
