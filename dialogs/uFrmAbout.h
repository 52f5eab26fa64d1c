#pragma once
// The about dialog: program name, version line and six facts about the
// computer, the database engine, the host application and the open catalogue.

#include "app/AppRecords.h"

#include <QDialog>
#include <QStringList>
#include <QVector>

class QLabel;
class QListWidget;
class QAbstractButton;

struct TAboutItem {
    QString Caption;
    QString Notes;
};

// "Version: <version> (<date>) <copyright>"
QString AboutVersionLine(const TAPPinformation& app);
// The same as the About window shows it: the version with its date, then the copyright.
QStringList AboutVersionLines(const TAPPinformation& app);
// The six items of the information list, in order.
QVector<TAboutItem> AboutItems(const TAPPinformation& app, const TCATinformation& host);

class TFrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget* parent = nullptr);

    void FormShow();
    void FormClose();

    // The item widget of the information list at a row.
    QWidget* SLBItem(int row) const;
    QString SLBCaption(int row) const;
    QString SLBNotes(int row) const;

    QLabel* labProgramName;
    QLabel* labVersion;
    QListWidget* SLB;
    QAbstractButton* labCATraxx;

    static constexpr int kClientWidth = 339;
    static constexpr int kClientHeight = 460;
    static constexpr int kItemHeight = 35;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildList();
    void FillItems();

    bool shown_ = false;
    bool closed_ = false;
};
