#pragma once
// "Sync to device…": the target folder, the profile, the name template and
// the conversion, a Preview that shows the plan and writes nothing, and the
// sync itself with its progress (files, bytes, time left) and a Cancel that
// stops it between two files. The sync is the plain classes' (sync/); the
// dialog only gathers the choices and shows what it reports.

#include "sync/DeviceSync.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

class TSyncDialog : public QDialog {
    Q_OBJECT
public:
    using TSyncRunner = std::function<TSyncOutcome(const TSyncRequest&, TRunReporter&)>;
    // `actionText` says what the sync takes along ("Selected albums").
    TSyncDialog(const QList<TTargetProfile>& profiles, const QString& actionText, TSyncRunner runner,
                QWidget* parent = nullptr);

    void SetTarget(const QString& folder);
    QString Target() const;
    // The request the dialog's choices make (a dry run for the preview).
    TSyncRequest Request(bool dryRun) const;
    // What the window shows of the last sync or preview.
    int RowCount() const;
    QString RowText(int row) const;

    void Preview() { start(true); }
    void Sync() { start(false); }

private:
    class Reporter;
    void start(bool dryRun);
    void chooseFolder();
    void addRow(const TResultRow& row);
    void showProgress(const TRunProgress& progress);

    QList<TTargetProfile> profiles_;
    TSyncRunner runner_;
    QLineEdit* target_;
    QComboBox* profile_;
    QLineEdit* template_;
    QComboBox* convert_;
    QPushButton* preview_;
    QPushButton* sync_;
    QPushButton* cancel_;
    QProgressBar* progress_;
    QLabel* status_;
    QTableWidget* rows_;
    bool running_ = false;
    bool stop_ = false;
};
