/*
 * Builds the window front end that TDM::StartUp takes apart. It holds a factory for the message
 * presenter, sized from the data module's limits, the dialog-based update windows and a callback
 * that reads the scroll bar width from the widget style. TDialogUpdateWindows passes the folder
 * choice to the shared folder dialog and wraps a download in a progress window.
 */
#include "app/WindowFrontEnd.h"

#include "dialogs/TSmoothMessageDialog.h"
#include "dialogs/uFolderDialog.h"
#include "dialogs/uFrmDownloadProgress.h"
#include "dialogs/uFrmUpdateInfo.h"

#include <QApplication>
#include <QStyle>

void TDialogUpdateWindows::ShowReleaseNotes() {
    auto* frmUpdateInfo = new TFrmUpdateInfo();
    frmUpdateInfo->exec();
}

QString TDialogUpdateWindows::ChooseFolder(const QString& caption, const QString& startFolder) {
    return ::ChooseFolder(caption, startFolder);
}

TDownloadResult TDialogUpdateWindows::RunDownload(TFileDownload& download, const QString& address,
                                                  const QString& target) {
    // The progress window exists before Run so it can watch the download. Finish is told of
    // success only when the result was not cancelled and carries no error code.
    TFrmDownloadProgress progress(download);
    const TDownloadResult result = download.Run(address, target, &progress);
    progress.Finish(!result.Cancelled && result.ErrorCode == 0);
    return result;
}

TFrontEnd WindowFrontEnd() {
    TFrontEnd frontEnd;
    frontEnd.Presenter = [](const TDM& dm) -> std::unique_ptr<TMessagePresenter> {
        return std::make_unique<TSmoothMessagePresenter>(dm.SmdMaxWidth, dm.SmdMaxHeight);
    };
    frontEnd.UpdateWindows = std::make_unique<TDialogUpdateWindows>();
    frontEnd.StyleScrollBarExtent = [] { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); };
    return frontEnd;
}
