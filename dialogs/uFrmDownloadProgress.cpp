/*
 * Shows the progress of one TFileDownload, which calls DownloadStarted and DownloadProgress on it
 * as an observer; the caller ends the window with Finish. DownloadStarted resets the counters and
 * starts the clock, a single-shot timer that shows the window after kShowDelayMs, and a 250 ms
 * tick that refreshes the figures. So a download that finishes within the delay never appears.
 * While hidden, DownloadProgress only records numbers, and the first refresh on showing picks up
 * the latest ones. Cancel and Escape only ask the download to cancel; the window stays until
 * Finish.
 */
#include "dialogs/uFrmDownloadProgress.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// The download is held by reference, so it must outlive this window; there is no parent, and
// application modality blocks the other windows while the window is shown.
TFrmDownloadProgress::TFrmDownloadProgress(TFileDownload& download)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      download_(download) {
    setObjectName(QStringLiteral("frmDownloadProgress"));
    setWindowTitle(QStringLiteral("Downloading"));
    setWindowModality(Qt::ApplicationModal);
    setMinimumWidth(420);

    auto* grid = new QGridLayout;
    // Each row puts a bold caption in column 0 and the value widget in column 1, which is the only
    // column that stretches.
    auto addRow = [&](int row, const QString& caption, QWidget* value) {
        auto* label = new QLabel(caption, this);
        label->setStyleSheet(QStringLiteral("font-weight: bold;"));
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(value, row, 1);
    };
    labFile = new QLabel(this);
    labFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    barProgress = new QProgressBar(this);
    // The bar takes a percent: ShowFigures sets the computed one and Finish sets 100.
    barProgress->setRange(0, 100);
    barProgress->setTextVisible(false);
    labProgress = new QLabel(this);
    labRate = new QLabel(this);
    labTimeLeft = new QLabel(this);
    labElapsed = new QLabel(this);
    auto* progressBox = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(progressBox);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(barProgress);
    progressLayout->addWidget(labProgress);
    addRow(0, QStringLiteral("File :"), labFile);
    addRow(1, QStringLiteral("Progress :"), progressBox);
    addRow(2, QStringLiteral("Transfer rate :"), labRate);
    addRow(3, QStringLiteral("Estimated time left :"), labTimeLeft);
    addRow(4, QStringLiteral("Elapsed time :"), labElapsed);
    grid->setColumnStretch(1, 1);

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    // Close stays disabled until Finish(true) enables it.
    btnClose->setEnabled(false);
    // Cancel does not close the window; the download's end leads to Finish, which hides it.
    connect(btnCancel, &QPushButton::clicked, this, [this] { download_.Cancel(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    showTimer_.setSingleShot(true);
    showTimer_.setInterval(kShowDelayMs);
    // Figures are filled in before showing, so the window never appears with empty labels.
    connect(&showTimer_, &QTimer::timeout, this, [this] {
        ShowFigures();
        show();
    });
    // The tick keeps the rate and the elapsed and remaining times moving even when no progress
    // report arrives.
    tickTimer_.setInterval(250);
    connect(&tickTimer_, &QTimer::timeout, this, &TFrmDownloadProgress::ShowFigures);
}

void TFrmDownloadProgress::DownloadStarted(const QString& address, const QString&) {
    labFile->setText(address);
    received_ = 0;
    // Total starts at -1, as in the header, until the first progress report gives one.
    total_ = -1;
    running_ = true;
    clock_.start();
    showTimer_.start();
    tickTimer_.start();
}

void TFrmDownloadProgress::DownloadProgress(qint64 received, qint64 total) {
    received_ = received;
    total_ = total;
    // While hidden only the numbers are kept; the show timer's refresh displays them.
    if (isVisible())
        ShowFigures();
}

void TFrmDownloadProgress::ShowFigures() {
    // Before the clock is first started it is invalid, and elapsed time counts as 0.
    const TTransferFigures figures = TransferFigures(received_, total_, clock_.isValid() ? clock_.elapsed() : 0);
    barProgress->setValue(figures.Percent);
    labProgress->setText(figures.Progress);
    labRate->setText(figures.Rate);
    labTimeLeft->setText(figures.TimeLeft);
    labElapsed->setText(figures.Elapsed);
}

void TFrmDownloadProgress::Finish(bool completed) {
    running_ = false;
    showTimer_.stop();
    tickTimer_.stop();
    // A download that ended before the show delay was never shown, so there is nothing to display
    // or hide.
    if (!isVisible())
        return;
    if (completed) {
        ShowFigures();
        barProgress->setValue(100);
        labProgress->setText(QStringLiteral("completed"));
        labTimeLeft->setText(QStringLiteral("00:00:00"));
        btnCancel->setEnabled(false);
        btnClose->setEnabled(true);
        btnClose->setFocus();
        // A local loop keeps the "completed" state on screen for kCompletedShownMs, or until Close
        // or the close box finishes the dialog, whichever comes first.
        QEventLoop linger;
        QTimer::singleShot(kCompletedShownMs, &linger, &QEventLoop::quit);
        connect(this, &QDialog::finished, &linger, &QEventLoop::quit);
        if (isVisible())
            linger.exec();
    }
    hide();
}

void TFrmDownloadProgress::reject() {
    // Escape and the close box cancel a running download and close a finished one.
    if (running_)
        download_.Cancel();
    else
        QDialog::reject();
}
