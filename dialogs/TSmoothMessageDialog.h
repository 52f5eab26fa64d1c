#pragma once
// The program's one modal message dialog: a caption band in the program's
// colours, a picture chosen by the kind of message, centred mark-up text and
// one or two buttons.

#include "app/MessagePresenter.h"

#include <QDialog>
#include <QPoint>

class QTextBrowser;
class QHBoxLayout;
class QPushButton;
class QTextDocument;

class TSmoothMessageDialog : public QDialog {
    Q_OBJECT
public:
    TSmoothMessageDialog(const TSmdMessage& message, int maxWidth, int maxHeight, QWidget* parent = nullptr);

    // true when the first button was chosen
    bool Execute();

    // The four message pictures and the caption picture, by name.
    static QPixmap Picture(const QString& name, int size);

    static constexpr int kCaptionHeight = 24;
    static constexpr int kMargin = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPushButton* addButton(const QString& caption, int result);
    void fitToText(int maxWidth, int maxHeight);
    void centreOnOwner();
    static void loadMessage(QTextDocument& doc, const QString& markup);

    TSmdMessage message_;
    QTextBrowser* text_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QPoint dragOffset_;
};

// Presents messages with TSmoothMessageDialog.
class TSmoothMessagePresenter : public TMessagePresenter {
public:
    TSmoothMessagePresenter(int maxWidth, int maxHeight) : maxWidth_(maxWidth), maxHeight_(maxHeight) {}
    bool Present(const TSmdMessage& message) override;

private:
    int maxWidth_;
    int maxHeight_;
};
