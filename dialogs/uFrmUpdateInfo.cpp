/*
 * A tool window fetches the release-notes page named in DM's application information and shows it
 * as HTML, with no linked resources loaded. The first showEvent runs FormShow once to centre the
 * window and start the GET. The reply's finished signal reaches PageArrived, which renders the
 * page or the error and emits PageFinished. The first done() runs FormClose once, aborting a fetch
 * still in flight; WA_DeleteOnClose then deletes the dialog.
 */
#include "dialogs/uFrmUpdateInfo.h"

#include "app/uDataModule.h"
#include "dialogs/DialogSupport.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QNetworkReply>
#include <QScreen>
#include <QStringDecoder>
#include <QVBoxLayout>

// An empty QVariant for every resource means images and style sheets named by the page are never
// fetched or read.
QVariant TPageBrowser::loadResource(int, const QUrl&) { return QVariant(); }

TFrmUpdateInfo::TFrmUpdateInfo(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmUpdateInfo"));
    setWindowTitle(QStringLiteral("Release Notes"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);

    Browser = new TPageBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setOpenLinks(false);
    connect(Browser, &QTextBrowser::anchorClicked, this, &TFrmUpdateInfo::OpenLink);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Browser);
    resize(kClientWidth, kClientHeight);
    CloseOnEscape(this);
}

void TFrmUpdateInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // shown_ keeps a hide and re-show from centring and fetching again.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TFrmUpdateInfo::FormShow() {
    DM->WriteToLog(QStringLiteral("frmUpdateInfo.FormShow"), QStringLiteral("Enter"));
    CentreOnMainWindow();
    raise();
    address_ = QUrl(DM->APPinformation.ReleaseNotesURL);
    Browser->setHtml(QStringLiteral("<p>Loading ") + address_.toString().toHtmlEscaped() + QStringLiteral(" ...</p>"));
    QNetworkRequest request(address_);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("WebCopy"));
    // A transfer that stalls for 60 s ends the reply with an error, which PageArrived then shows.
    request.setTransferTimeout(60000);
    reply_ = manager_.get(request);
    connect(reply_, &QNetworkReply::finished, this, &TFrmUpdateInfo::PageArrived);
}

void TFrmUpdateInfo::PageArrived() {
    // reply_ is a QPointer, so it reads null once the reply object has been deleted.
    QNetworkReply* reply = reply_;
    if (!reply)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        Browser->setHtml(QStringLiteral("<p><b>The release notes could not be loaded.</b></p><p>") +
                         reply->errorString().toHtmlEscaped() + QStringLiteral("</p>"));
    } else {
        const QByteArray page = reply->readAll();
        // The encoding comes from the page's own declaration; UTF-8 when it gives none.
        QStringDecoder decoder(QStringConverter::encodingForHtml(page).value_or(QStringConverter::Utf8));
        Browser->setHtml(decoder.decode(page));
    }
    // deleteLater, not delete, because this runs inside the reply's own finished signal. pageDone_
    // is set on success and on error alike.
    reply->deleteLater();
    pageDone_ = true;
    emit PageFinished();
}

// Links are resolved against the page address. "#fixes" becomes address#fixes, matches the page
// without its fragment, and just scrolls. Other http/https links open in the default browser; any
// other scheme is ignored.
void TFrmUpdateInfo::OpenLink(const QUrl& link) {
    const QUrl target = address_.resolved(link);
    if (target.matches(address_, QUrl::RemoveFragment) && link.hasFragment()) {
        Browser->scrollToAnchor(link.fragment());
        return;
    }
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        QDesktopServices::openUrl(target);
}

// Example: a main frame at (100,100) sized 1000x800 has centre (599,499). The 584x568 client rect
// has centre (291,283), so the window moves to (308,216). With no main window and no screen, the
// position is left as it is.
void TFrmUpdateInfo::CentreOnMainWindow() {
    QRect area;
    if (QWidget* main = MainWindowWidget())
        area = main->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - rect().center());
    KeepOnScreen(this);  // a main window near the screen's edge would push it off
}

// done can run more than once, for example accept followed by close; closed_ makes FormClose run
// only the first time.
void TFrmUpdateInfo::done(int result) {
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    QDialog::done(result);
}

void TFrmUpdateInfo::FormClose() {
    if (reply_)
        reply_->abort();
    DM->WriteToLog(QStringLiteral("frmUpdateInfo.FormClose"), QStringLiteral("Closed with caFree"));
}
