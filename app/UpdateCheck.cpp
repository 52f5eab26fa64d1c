/*
 * Supports the update check with address checks, a blocking download, a reachability test, the
 * update info file and a transfer's progress figures. TFileDownload::Run writes into a QSaveFile
 * and runs a local event loop until the reply finishes. It commits the file only when every check
 * passes and discards it otherwise. Cancel, called while Run waits, aborts the reply and marks the
 * result cancelled. ReadUpdateInfo gives the version and the update address, and
 * UpdateAddressProblem requires that address to name a file that UpdateTargetPath can place in a
 * folder.
 */
#include "app/UpdateCheck.h"

#include "util/ZEMfunctions.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTextStream>
#include <QUrl>

#include <stdexcept>

QString DownloadAddressProblem(const QString& address) {
    // StrictMode rejects an address with invalid characters instead of mending it; only http or
    // https with a host passes.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QStringLiteral("Not a web address: \"") + address + QStringLiteral("\"");
    return QString();
}

QString UpdateAddressProblem(const QString& address) {
    const QString problem = DownloadAddressProblem(address);
    if (!problem.isEmpty())
        return problem;
    // Any folder serves for the test; the address must end in a usable file name.
    if (UpdateTargetPath(QStringLiteral("/"), address).isEmpty())
        return QStringLiteral("The update address names no file: \"") + address + QStringLiteral("\"");
    return QString();
}

namespace {

// Rounds up: 1 byte shows "1 KB", 1025 bytes "2 KB", 0 shows "0 KB".
QString KilobytesText(qint64 bytes) { return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB"); }

// Whether fewer bytes arrived than the reply announced. Qt does not always
// notice a connection that closes early together with the last data. A
// compressed body announces its compressed size, so it is not compared.
bool EndedEarly(const QNetworkReply& reply, qint64 received) {
    bool known = false;
    const qint64 announced = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // An unknown length is never compared.
    return known && !reply.hasRawHeader("Content-Encoding") && received < announced;
}

QString ClockText(qint64 ms) {
    // A negative time shows 00:00:00; 3723000 ms is 3723 s, shown 01:02:03. Hours are not capped
    // at two digits.
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// ---------------------------------------------------------------- download

TFileDownload::TFileDownload(QObject* parent) : QObject(parent) {}

TDownloadResult TFileDownload::Run(const QString& address, const QString& target, TDownloadObserver* observer) {
    TDownloadResult result;
    // Reset per call, so a Cancel of an earlier download does not end this one.
    cancelled_ = false;
    const QString problem = DownloadAddressProblem(address);
    if (!problem.isEmpty()) {
        result.ErrorCode = kDownloadAddressError;
        result.ErrorText = problem;
        return result;
    }
    // QSaveFile writes to a temporary file; the target is replaced only at commit.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        result.ErrorCode = kDownloadWriteError;
        result.ErrorText = QStringLiteral("Cannot create ") + target + QStringLiteral(": ") + file.errorString();
        return result;
    }

    QNetworkRequest request{QUrl(address)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("WebCopy"));
    // The timeout counts time without data, not the whole transfer.
    request.setTransferTimeout(InactivityTimeoutMs);
    if (observer)
        observer->DownloadStarted(address, target);
    // Kept in the member so Cancel can reach the reply while the loop below runs.
    reply_ = manager_.get(request);

    QString writeError;
    qint64 received = 0;
    auto keepArrivedData = [&] {
        const QByteArray data = reply_->readAll();
        // After a write error, later data is dropped; the reply is already being aborted.
        if (data.isEmpty() || !writeError.isEmpty())
            return;
        // A short write aborts the reply; the write error is reported ahead of the network error
        // that abort causes.
        if (file.write(data) != data.size()) {
            writeError = file.errorString();
            reply_->abort();
            return;
        }
        received += data.size();
        if (observer) {
            bool known = false;
            const qint64 total = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            // -1 tells the observer that the server gave no length.
            observer->DownloadProgress(received, known ? total : -1);
        }
    };
    connect(reply_, &QNetworkReply::readyRead, this, keepArrivedData);
    QEventLoop loop;
    connect(reply_, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that finished before the connection would leave the loop waiting for a signal
    // already sent.
    if (!reply_->isFinished())
        loop.exec();
    bool abandoned = false;
    if (!reply_->isFinished()) {  // the application is quitting
        // Marked so the abort below is not taken for a timeout.
        abandoned = true;
        reply_->abort();
    }
    // Takes what arrived after the last readyRead, since finished can come before that data was
    // read.
    keepArrivedData();
    // No later signal may run the lambda, whose captures live only in this call.
    reply_->disconnect(this);

    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Cancel comes first, so an abort by Cancel never shows as an error.
    if (cancelled_) {
        result.Cancelled = true;
    } else if (!writeError.isEmpty()) {
        result.ErrorCode = kDownloadWriteError;
        result.ErrorText = QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + writeError;
    } else if (reply_->error() == QNetworkReply::OperationCanceledError && !abandoned) {
        // nobody cancelled it: the transfer timeout ended it
        result.ErrorCode = int(QNetworkReply::TimeoutError);
        result.ErrorText = QStringLiteral("The server did not answer in time: nothing arrived from %1 for %2 seconds")
                               .arg(address)
                               .arg(InactivityTimeoutMs / 1000.0);
    } else if (reply_->error() != QNetworkReply::NoError) {
        result.ErrorCode = int(reply_->error());
        result.ErrorText = reply_->errorString();
    } else if (status < 200 || status > 299) {
        // A 404 gives ErrorCode 404; no HTTP status at all gives ProtocolFailure.
        result.ErrorCode = status > 0 ? status : int(QNetworkReply::ProtocolFailure);
        result.ErrorText = QStringLiteral("The server answered %1 %2 for %3")
                               .arg(status)
                               .arg(reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), address);
    } else if (EndedEarly(*reply_, received)) {
        result.ErrorCode = int(QNetworkReply::RemoteHostClosedError);
        result.ErrorText = QStringLiteral("The connection closed after %1 of %2 bytes of %3")
                               .arg(received)
                               .arg(reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong())
                               .arg(address);
    } else if (!file.commit()) {
        result.ErrorCode = kDownloadWriteError;
        result.ErrorText = QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + file.errorString();
    }
    if (result.Cancelled || result.ErrorCode != 0)
        file.cancelWriting();
    reply_->deleteLater();
    // Cleared so a Cancel after Run returns finds no reply to abort.
    reply_ = nullptr;
    return result;
}

void TFileDownload::Cancel() {
    cancelled_ = true;
    if (reply_ && reply_->isRunning())
        reply_->abort();
}

// ---------------------------------------------------------------- connection

bool InternetConnected() {
    // A backend is loaded on the first call; if none loads, the machine counts as connected.
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    const QNetworkInformation* info = QNetworkInformation::instance();
    // Only Disconnected gives false; unknown or local reachability counts as connected.
    return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

// ---------------------------------------------------------------- info file

TUpdateInfo ReadUpdateInfo(const QString& fileName) {
    QFile file(fileName);
    // Open and read failures throw with the file's name; the caller must catch them.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error(QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()).toStdString());
    QTextStream in(&file);
    const QString firstLine = in.readLine();
    const QString secondLine = in.readLine();
    // Tested after both reads, so a file with only one line is no error and gives an empty
    // address.
    if (in.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()).toStdString());

    TUpdateInfo info;
    // The version comes from the first line through DelimitedItem; the trimmed second line is the
    // address.
    info.VersionN = VersionToNumber(DelimitedItem(firstLine, QStringLiteral(" "), 1, true));
    info.VersionText = VersionToText(info.VersionN, 3);
    info.UpdateURL = secondLine.trimmed();
    return info;
}

QString UpdateTargetPath(const QString& folder, const QString& address) {
    const QString name = UrlFileName(address);
    // "." and ".." would name the folder or its parent, so they count as no name.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    // "/tmp" and an address ending in "a.zip" give "/tmp/a.zip", with no doubled slash for
    // "/tmp/".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// ---------------------------------------------------------------- progress texts

TTransferFigures TransferFigures(qint64 received, qint64 total, qint64 elapsedMs) {
    TTransferFigures figures;
    // A zero or negative total is unknown: only the bytes received are shown, 0 percent, and no
    // time left.
    const bool totalKnown = total > 0;
    figures.Progress = totalKnown ? KilobytesText(received) + QStringLiteral(" of ") + KilobytesText(total)
                                  : KilobytesText(received);
    // Capped at 100 when more arrives than was announced.
    figures.Percent = totalKnown ? int(std::min<qint64>(received * 100 / total, 100)) : 0;
    // At least 1 ms, so an early call does not divide by zero.
    const double seconds = std::max<qint64>(elapsedMs, 1) / 1000.0;
    const double bytesPerSecond = received / seconds;
    figures.Rate = QString::number(bytesPerSecond / 1024.0, 'f', 1) + QStringLiteral(" KB/s");
    if (totalKnown && bytesPerSecond > 0)
        figures.TimeLeft = ClockText(qint64(std::max<qint64>(total - received, 0) / bytesPerSecond * 1000.0));
    figures.Elapsed = ClockText(elapsedMs);
    return figures;
}
