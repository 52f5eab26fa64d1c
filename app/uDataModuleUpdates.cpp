// The data module's update check: asks the maker's web site for the newest
// version, offers the release notes and downloads the update file.

#include "app/BuildInfo.h"
#include "app/UpdateCheck.h"
#include "app/uDataModule.h"
#include "util/ZEMfunctions.h"

#include <QCursor>
#include <QGuiApplication>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

// Bold first line put before the text of each message this check shows, so all of them read as one
// dialog series; the dialog takes markup, which is why the texts added after it are HTML-escaped.
const QString kHeadline = QStringLiteral("<B>Checking for updates</B>\r\n");

}  // namespace

// The steps run in a fixed order: build check, re-entry guard, connection, info file, version
// comparison, two questions, address check, folder, download. Once the info file has been fetched,
// every later path deletes it again; a failed fetch leaves nothing to delete.
void TDM::CheckForUpdates(bool Automatic) {
    if (buildinfo::WebBase().isEmpty()) {
        WriteToLog(QStringLiteral("TDM.CheckForUpdates"), QStringLiteral("This build has no update address: nothing checked"));
        if (!Automatic)
            ShowSMD(smdInformation, 0, QStringLiteral("OK"), QString(), kHeadline + QStringLiteral("This build has no update address."),
                    QStringLiteral("Updates come from where the program was installed."));
        return;
    }
    // A check waits in a local event loop, where another click or the
    // automatic check could start a second one: one check at a time.
    if (checkingForUpdates_)
        return;
    checkingForUpdates_ = true;
    // Clears the flag on every return and also when an exception leaves, so one failed check never
    // blocks the later ones.
    const auto done = qScopeGuard([this] { checkingForUpdates_ = false; });
    // A set WebConnect replaces the system's connection state, which lets the check run without a
    // network.
    const bool connected = WebConnect ? WebConnect() : InternetConnected();
    if (!connected) {
        ShowSMD(smdError, 0, QStringLiteral("Continue"), QString(), kHeadline,
                QStringLiteral("You're not connected to the internet!"));
        return;
    }
    if (!FetchInfoFile())
        return;

    // Only the numeric VersionN values are compared; the version texts are just shown. Equal
    // counts as up to date, so a local 121 against an offered 121 ends here.
    const TUpdateInfo info = ReadUpdateInfo(APPinformation.INFfileName);
    if (APPinformation.VersionN >= info.VersionN) {
        // DontTell keeps the "no new version" message quiet, which matters most for the automatic
        // check; the info file is removed either way.
        if (!GlobalOptions.DontTell)
            ShowSMD(smdInformation, 0, QStringLiteral("OK"), QString(), kHeadline, QStringLiteral("No new version is available!"));
        DeleteInfoFile();
        return;
    }
    // This answer only decides whether the release notes are shown; the download question comes
    // next in both cases.
    if (ShowSMD(smdQuestion, 0, QStringLiteral("Yes"), QStringLiteral("No"), kHeadline + QStringLiteral("A new version is available."),
                QStringLiteral("Do you want to see the release notes?")))
        ShowReleaseNotes();
    if (!ShowSMD(smdQuestion, 0, QStringLiteral("Yes"), QStringLiteral("No"),
                 kHeadline + QStringLiteral("You are using version ") + APPinformation.Version + QStringLiteral(".\r\n") +
                     QStringLiteral("Version ") + info.VersionText + QStringLiteral(" is available for download."),
                 QStringLiteral("Do you want to download the update now?"))) {
        DeleteInfoFile();
        return;
    }
    // The address is kept before the info file is deleted; `info` already holds it, so deleting
    // the file loses nothing.
    UpdateURL = info.UpdateURL;
    DeleteInfoFile();
    // no folder is asked for an address that cannot give a file
    const QString addressProblem = UpdateAddressProblem(UpdateURL);
    // A bad address goes through the download's own error and done handlers, so it is reported
    // exactly like a failed download, and the done handler resets DownloadErrorCode.
    if (!addressProblem.isEmpty()) {
        WebCopyUPDErrorInfo(kDownloadAddressError, addressProblem);
        WebCopyUPDCopyDone();
        return;
    }

    // Without update windows (the command line) the folder stays empty and the check ends here
    // without a message.
    const QString folder = updateWindows_ ? updateWindows_->ChooseFolder(QStringLiteral("Select folder for the updatefile"),
                                                                         DocumentsFolder(false))
                                          : QString();
    if (folder.isEmpty())
        return;
    UpdateTarget = UpdateTargetPath(folder, UpdateURL);
    DownloadUpdateFile();
}

// The info file arrives complete or not at all; false when it did not.
bool TDM::FetchInfoFile() {
    // The busy cursor is shown only while the download runs. A failure is stored by
    // WebCopyINFErrorInfo and shown by WebCopyINFCopyDone, and the stored code is cleared again
    // before returning false.
    TFileDownload WebCopyINF;
    WebCopyINF.InactivityTimeoutMs = DownloadTimeoutMs;
    // the wait shows where a pointer is (the command line has none)
    const bool pointer = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (pointer)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    const TDownloadResult result = WebCopyINF.Run(APPinformation.INFfileURL, APPinformation.INFfileName);
    if (pointer)
        QGuiApplication::restoreOverrideCursor();
    if (result.ErrorCode != 0)
        WebCopyINFErrorInfo(result.ErrorCode, result.ErrorText);
    WebCopyINFCopyDone();
    // The code is cleared here because WebCopyINFCopyDone does not clear it; left set, the update
    // download's done handler would report this failure a second time.
    if (DownloadErrorCode != 0) {
        DownloadErrorCode = 0;
        return false;
    }
    return true;
}

// Deletes the info file without asking for confirmation.
void TDM::DeleteInfoFile() { ShellDelete(APPinformation.INFfileName, FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR); }

void TDM::ShowReleaseNotes() {
    if (updateWindows_)
        updateWindows_->ShowReleaseNotes();
}

// Exactly one outcome is reported, by WebCopyUPDCopyDone at the end: address error, download
// error, cancel, refused overwrite or success. Both flags are reset first so a previous check's
// answers do not carry over.
void TDM::DownloadUpdateFile() {
    OverwriteDeclined = false;
    DownloadCancelled = false;
    const QString addressProblem = UpdateAddressProblem(UpdateURL);
    if (!addressProblem.isEmpty()) {
        WebCopyUPDErrorInfo(kDownloadAddressError, addressProblem);
    } else {
        bool allow = true;
        // An existing target file is only overwritten after the user agrees; a "No" leaves `allow`
        // false and skips the download.
        if (QFileInfo::exists(UpdateTarget))
            WebCopyUPDCopyOverWrite(UpdateTarget, allow);
        if (allow && updateWindows_) {
            TFileDownload WebCopyUPD;
            WebCopyUPD.InactivityTimeoutMs = DownloadTimeoutMs;
            // The update windows run the download with its own progress; a cancel comes back as
            // Cancelled, which is kept apart from an error code.
            const TDownloadResult result = updateWindows_->RunDownload(WebCopyUPD, UpdateURL, UpdateTarget);
            if (result.Cancelled)
                WebCopyUPDCopyCancel();
            else if (result.ErrorCode != 0)
                WebCopyUPDErrorInfo(result.ErrorCode, result.ErrorText);
        }
    }
    // The error is checked first, so an error is reported even when a cancel or a refusal was also
    // recorded.
    WebCopyUPDCopyDone();
}

// ---------------------------------------------------------------- download events

void TDM::WebCopyINFErrorInfo(int ErrorCode, const QString& ErrorInfo) {
    // Only records the failure; WebCopyINFCopyDone shows it afterwards.
    DownloadErrorCode = ErrorCode;
    DownloadErrorText = ErrorInfo;
}

void TDM::WebCopyINFCopyDone() {
    if (DownloadErrorCode != 0)
        ShowSMD(smdError, 0, QStringLiteral("OK"), QString(), kHeadline + QStringLiteral("Error downloading info-file!"),
                DownloadErrorText.toHtmlEscaped());
}

void TDM::WebCopyUPDErrorInfo(int ErrorCode, const QString& ErrorInfo) {
    DownloadErrorCode = ErrorCode;
    DownloadErrorText = ErrorInfo;
}

// The question names UpdateTarget. The answer is written both to `allow`, for the caller, and to
// OverwriteDeclined, for the done handler.
void TDM::WebCopyUPDCopyOverWrite(const QString&, bool& allow) {
    allow = ShowSMD(smdQuestion, 0, QStringLiteral("Yes"), QStringLiteral("No"),
                    kHeadline + UpdateTarget.toHtmlEscaped() + QStringLiteral(" already exists."),
                    QStringLiteral("Do you want to overwrite it?"));
    OverwriteDeclined = !allow;
}

void TDM::WebCopyUPDCopyCancel() { DownloadCancelled = true; }

// The error code is reset after it has been shown; the cancel and decline flags are reset instead
// when DownloadUpdateFile starts.
void TDM::WebCopyUPDCopyDone() {
    if (DownloadErrorCode != 0) {
        ShowSMD(smdError, 0, QStringLiteral("OK"), QString(), kHeadline + QStringLiteral("Error downloading updatefile!"),
                DownloadErrorText.toHtmlEscaped());
        DownloadErrorCode = 0;
    } else if (DownloadCancelled) {
        ShowSMD(smdInformation, 0, QStringLiteral("OK"), QString(), kHeadline, QStringLiteral("Download has been cancelled!"));
    } else if (OverwriteDeclined) {
        ShowSMD(smdInformation, 0, QStringLiteral("OK"), QString(), kHeadline, QStringLiteral("Download was cancelled by the user!"));
    } else {
        ShowSMD(smdInformation, 0, QStringLiteral("OK"), QString(), kHeadline + UpdateTarget.toHtmlEscaped(),
                QStringLiteral("has been downloaded!"));
    }
}
