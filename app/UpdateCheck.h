#pragma once
// The parts of the update check that need no window: the internet connection
// state, downloading an address into a file while a local event loop runs,
// reading the update information file and naming the update file.

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

class QNetworkReply;

// Error codes of a download that are not network errors (those keep the
// values of QNetworkReply::NetworkError, or the HTTP status of the reply).
constexpr int kDownloadWriteError = 1000;
constexpr int kDownloadAddressError = 1001;

struct TDownloadResult {
    int ErrorCode = 0;  // 0: none
    QString ErrorText;
    bool Cancelled = false;
};

// Watches one download, for instance a progress window.
class TDownloadObserver {
public:
    virtual ~TDownloadObserver() = default;
    virtual void DownloadStarted(const QString& address, const QString& target) = 0;
    virtual void DownloadProgress(qint64 received, qint64 total) = 0;
};

// Copies one web address into a local file. The file appears only when the
// whole body has arrived: until then the data goes to a temporary file beside
// it, so a failed or cancelled download leaves an older file untouched.
class TFileDownload : public QObject {
    Q_OBJECT
public:
    explicit TFileDownload(QObject* parent = nullptr);

    // Waits until the download has ended; the user interface keeps running.
    TDownloadResult Run(const QString& address, const QString& target, TDownloadObserver* observer = nullptr);
    void Cancel();

    static constexpr int kInactivityTimeoutMs = 60000;
    // How long the server may send nothing before the download fails.
    int InactivityTimeoutMs = kInactivityTimeoutMs;

private:
    QNetworkAccessManager manager_;
    QNetworkReply* reply_ = nullptr;
    bool cancelled_ = false;
};

// The windows of the update check. The window's front end shows them; without
// them (the command line) no notes are shown and no folder is chosen.
class TUpdateWindows {
public:
    virtual ~TUpdateWindows() = default;
    virtual void ShowReleaseNotes() = 0;
    // The chosen folder, or "" when the user cancels.
    virtual QString ChooseFolder(const QString& caption, const QString& startFolder) = 0;
    // Runs the download while a progress window shows how it goes.
    virtual TDownloadResult RunDownload(TFileDownload& download, const QString& address, const QString& target) = 0;
};

// Why an address cannot be downloaded ("" when it can): only web addresses can.
QString DownloadAddressProblem(const QString& address);

// Why the update file cannot be fetched from this address ("" when it can):
// it is no web address, or it names no file to write.
QString UpdateAddressProblem(const QString& address);

// Whether the computer is connected; an unknown state counts as connected.
bool InternetConnected();

// Contents of the update information file.
struct TUpdateInfo {
    int VersionN = 0;      // first word of line 1 as a packed version number
    QString VersionText;   // the same with three parts at most
    QString UpdateURL;     // line 2
};

// Reads the information file; throws std::runtime_error when it cannot be read.
TUpdateInfo ReadUpdateInfo(const QString& fileName);

// Path of the update file in a folder: the folder and the address's file
// name. Empty when the address ends without a usable file name.
QString UpdateTargetPath(const QString& folder, const QString& address);

// Texts of the progress window.
struct TTransferFigures {
    QString Progress;   // "12 KB of 100 KB" (total unknown: "12 KB")
    QString Rate;       // "35.2 KB/s"
    QString TimeLeft;   // "00:00:03" ("" when unknown)
    QString Elapsed;    // "00:00:01"
    int Percent = 0;    // 0 when the total is unknown
};
TTransferFigures TransferFigures(qint64 received, qint64 total, qint64 elapsedMs);
