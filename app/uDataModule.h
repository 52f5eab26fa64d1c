#pragma once
// The data module: the program's shared, non-visual part. It owns the
// application and host records, the registry stores, the host's data-server
// client, the message dialog and the open catalogue, and offers the
// operations several windows use (log, messages, host connection, database).

#include "app/AppRecords.h"
#include "app/MessagePresenter.h"
#include "app/Session.h"
#include "app/UpdateCheck.h"
#include "dao/DAO.h"
#include "host/TDataServer.h"
#include "host/TStandIn.h"
#include "platform/RegistryIniFile.h"

#include <QString>
#include <functional>
#include <memory>

class TDM;

// How ConnectToDataServer reaches the host's data server; the values are the
// design's `How`.
enum TConnectHow : int {
    chRunningOrNew = 0,     // the running instance, else a new one
    chNewInstance = 1,
    chRunningInstance = 2,  // the running instance, or a start-up error
    chRunningQuietly = 3,   // the running instance, or false without an error text
    chAutoConnect = 4,      // no connection now; the first call connects
};

// What a front end (the window or the command line) hands the data module
// when the program starts.
struct TFrontEnd {
    // How messages reach the user; made once the module knows the message
    // dialog's limits.
    std::function<std::unique_ptr<TMessagePresenter>(const TDM&)> Presenter;
    // The update check's windows; none on the command line.
    std::unique_ptr<TUpdateWindows> UpdateWindows;
    // The widget style's scroll-bar width; none without widgets.
    std::function<int()> StyleScrollBarExtent;
};

class TDM {
public:
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // The program's start: the module is created and the front end's parts put in.
    void StartUp(TFrontEnd frontEnd);
    void DataModuleCreate(void* Sender = nullptr);
    void DataModuleDestroy(void* Sender = nullptr);

    void WriteToLog(const QString& ProName, const QString& LogText);
    bool ShowSMD(TSmdKind MsgType, int btnD, const QString& btn1, const QString& btn2,
                 const QString& Text1, const QString& Text2);
    // The start-up error (ErrorText1, ErrorText2) with its one button, which
    // ends the program; not logged again.
    void ShowStartupError();

    void ReadCATregistry();
    bool ConnectToDataServer(TConnectHow How);

    // How the program reaches its host at start: a running host, as designed;
    // with none running, a host the session bus can start (the installed
    // stand-in's service file) is started on demand.
    TConnectHow StartUpConnection();
    // Whether the connected host is the stand-in, which offers its own
    // additions: opening a catalogue and setting the selection for its client.
    bool HostIsStandIn();
    // Has the stand-in serve and remember `File`, then reads the host's
    // Database again as the connection does. False with the host's reason in
    // `ErrorText` when it cannot serve the file.
    bool OpenCatalogueInHost(const QString& File, QString& ErrorText);
    // Makes `Selection` ("Album,12,15") the stand-in's selection; false with the reason.
    bool SetHostSelection(const QString& Selection, QString& ErrorText);

    bool OpenDatabase(const QString& DBname);

    // Sets the two lines of the start-up error and logs them under `ProName`;
    // returns false, the result of the step that failed.
    bool SetStartupError(const QString& ProName, const QString& Text1, const QString& Text2);
    bool CloseDatabase();

    // The whole update check, with its questions, the release notes and the download.
    // A build without an update address checks nothing: asked for (not `Automatic`)
    // it says so, the automatic check only logs it.
    void CheckForUpdates(bool Automatic = false);

    // Opens a file in the host's preferred editor. The Windows default editor,
    // which never exists here, gives way to the desktop's opener.
    bool OpenInEditor(const QString& File, QString& ErrorText);

    // Reports an error that escaped an event handler: logged and shown, and
    // the program goes on.
    void ReportUnhandled(const QString& where, const QString& message);

    void SetPresenter(std::unique_ptr<TMessagePresenter> presenter);
    TMessagePresenter* Presenter() const { return presenter_.get(); }
    void SetUpdateWindows(std::unique_ptr<TUpdateWindows> windows);

    // The program's name as taken from an executable path.
    static QString ProgramNameFromExecutable(const QString& executablePath);

    TAPPinformation APPinformation;
    TCATinformation CATinformation;
    TGlobalOptions GlobalOptions;
    std::unique_ptr<platform::RegistryIniFile> ProgramIni;
    std::unique_ptr<platform::RegistryIniFile> HostIni;
    std::unique_ptr<platform::RegistryIniFile> CommonIni;
    std::unique_ptr<TDataServer> CATserver;
    // The stand-in host's own interface, used only when HostIsStandIn().
    std::unique_ptr<TStandIn> StandIn;
    // The catalogue engine and the open catalogue: none until OpenDatabase
    // succeeds, none again after CloseDatabase.
    std::unique_ptr<DAOLocalEngine> DAOengine;
    std::unique_ptr<DAODatabase> CATdatabase;
    // The host link's and the catalogue's use by the front ends: start, selection, counts, runs.
    TSession Session{*this};

    bool EarlyExit = false;
    QString ErrorText1;
    QString ErrorText2;
    bool LogMode = false;

    // Whether the computer is connected to the internet; the system's state when unset.
    std::function<bool()> WebConnect;

    // State of the last update check.
    QString UpdateURL;
    QString UpdateTarget;
    int DownloadErrorCode = 0;
    QString DownloadErrorText;
    bool OverwriteDeclined = false;
    bool DownloadCancelled = false;
    // How long the web site may send nothing before a download fails.
    int DownloadTimeoutMs = 60000;
    // How long a log line waits for another process that is writing the log.
    int LogLockWaitMs = 2000;

    // Note about a damaged settings file that was set aside at start ("" if none).
    QString RegistryRecoveryNote;

    // Limits of the message dialog, set at creation.
    int SmdMaxWidth = 0;
    int SmdMaxHeight = 0;

    // Executable path the module describes; the running program's own by default.
    QString ExecutablePath;
    // The name the program goes by (settings key, data folder, captions);
    // taken from the executable when empty. A front end of the program sets it.
    QString ProgramName;

private:
    void FillNameAndStores();
    void FillFolders();
    void FillEnvironment();
    void FillVersion();
    void FillScreenMetrics();
    void LookForHostProcess();
    bool AppendLogLine(const QString& line, int waitMs, QString& error);
    void ReportLogFailure(const QString& error);
    bool presentSMD(TSmdKind MsgType, int btnD, const QString& btn1, const QString& btn2, const QString& Text1,
                    const QString& Text2);
    bool FetchInfoFile();
    void DeleteInfoFile();
    void ShowReleaseNotes();
    void DownloadUpdateFile();
    void WebCopyINFErrorInfo(int ErrorCode, const QString& ErrorInfo);
    void WebCopyINFCopyDone();
    void WebCopyUPDErrorInfo(int ErrorCode, const QString& ErrorInfo);
    void WebCopyUPDCopyOverWrite(const QString& tgtfile, bool& allow);
    void WebCopyUPDCopyCancel();
    void WebCopyUPDCopyDone();

    std::shared_ptr<platform::RegistryHive> hive_;
    std::unique_ptr<TMessagePresenter> presenter_;
    std::unique_ptr<TUpdateWindows> updateWindows_;
    std::function<int()> styleScrollBarExtent_;
    bool reportingLogFailure_ = false;
    // The log could not be written (held past the wait, a full disk) and that
    // was reported; cleared by the next line that is written.
    bool logUnavailable_ = false;
    bool checkingForUpdates_ = false;
};

// The one data module of the process (created by the program entry).
extern TDM* DM;

// Creates a folder with every missing parent; false when it cannot be made.
bool ForceDirectories(const QString& folder);
