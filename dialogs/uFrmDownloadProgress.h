#pragma once
// The progress window of the update download: file, progress, transfer rate,
// estimated and elapsed time, with "Cancel" while the download runs and
// "Close" once it has completed. Like any progress window it appears only
// when the download takes longer than a moment.

#include "app/UpdateCheck.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

class TFrmDownloadProgress : public QDialog, public TDownloadObserver {
    Q_OBJECT
public:
    explicit TFrmDownloadProgress(TFileDownload& download);

    void DownloadStarted(const QString& address, const QString& target) override;
    void DownloadProgress(qint64 received, qint64 total) override;
    // Ends the window; a completed download stays shown as "completed" for a moment.
    void Finish(bool completed);

    static constexpr int kShowDelayMs = 500;
    static constexpr int kCompletedShownMs = 1000;

    QLabel *labFile, *labProgress, *labRate, *labTimeLeft, *labElapsed;
    QProgressBar* barProgress;
    QPushButton *btnCancel, *btnClose;

public slots:
    void reject() override;

private:
    void ShowFigures();

    TFileDownload& download_;
    QElapsedTimer clock_;
    QTimer showTimer_;
    QTimer tickTimer_;
    qint64 received_ = 0;
    qint64 total_ = -1;
    bool running_ = false;
};
