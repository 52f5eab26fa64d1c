/*
 * Holds the program-wide state: the application's names, folders and settings stores, the host
 * program's details, the data server connection, the database and the log. StartUp takes the front
 * end's parts and runs DataModuleCreate. That fills the information records in a fixed order,
 * because later steps read what earlier ones set. Messages go through ShowSMD, which logs them and
 * hands them to the presenter; without a presenter nothing is shown. DataModuleDestroy releases
 * the stores, removes the server's temporary folder and tells a host found running to quit.
 */
#include "app/uDataModule.h"

#include "app/BuildInfo.h"
#include "platform/PartFile.h"
#include "platform/PathForms.h"
#include "util/ZEMdesktop.h"
#include "util/ZEMfunctions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <cstdio>
#include <sys/file.h>

TDM* DM = nullptr;

namespace {

// Packed version numbers, in the form VersionToNumber makes, of the oldest host accepted. A
// program name ending in 'V' uses the second.
constexpr int kMinimumHostVersion = 9000000;
constexpr int kMinimumVideoHostVersion = 9240000;
// The host's editor when none is set: a Windows program that never exists here.
const QString kWindowsDefaultEditor = QStringLiteral("c:\\windows\\notepad.exe");

}  // namespace

// Builds one log line in columns: the stamp padded to 24 characters, the procedure name to 30,
// then " - " and the text padded to 100. leftJustified pads but does not cut, so a longer part
// pushes the later columns right.
QString LogLineText(const QDateTime& when, const QString& ProName, const QString& LogText) {
    const QString date = QLocale::system().toString(when.date(), QLocale::ShortFormat);
    const QString stamp = date + ' ' + when.toString(QStringLiteral("HH:mm:ss.zzz"));
    return stamp.leftJustified(24, ' ') + ProName.leftJustified(30, ' ') + QStringLiteral(" - ") +
           LogText.leftJustified(100, ' ');
}

// True only when the folder is a directory afterwards. An empty path fails, and the isDir check
// after mkpath makes a path taken by a plain file count as a failure.
bool ForceDirectories(const QString& folder) {
    if (folder.isEmpty())
        return false;
    QFileInfo info(folder);
    if (info.isDir())
        return true;
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

TDM::TDM() { ExecutablePath = QCoreApplication::applicationFilePath(); }

TDM::~TDM() = default;

// Every ".exe", in any letter case, is removed, not only a suffix. For example "Prog.EXE" gives
// "Prog".
QString TDM::ProgramNameFromExecutable(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    name.remove(QRegularExpression(QStringLiteral("\\.exe"), QRegularExpression::CaseInsensitiveOption));
    return name;
}

void TDM::SetPresenter(std::unique_ptr<TMessagePresenter> presenter) { presenter_ = std::move(presenter); }

void TDM::SetUpdateWindows(std::unique_ptr<TUpdateWindows> windows) { updateWindows_ = std::move(windows); }

// ---------------------------------------------------------------- creation

void TDM::StartUp(TFrontEnd frontEnd) {
    // The callback is stored before DataModuleCreate because FillScreenMetrics calls it. The
    // presenter is made afterwards because its factory reads SmdMaxWidth and SmdMaxHeight, which
    // FillScreenMetrics sets.
    styleScrollBarExtent_ = std::move(frontEnd.StyleScrollBarExtent);
    DataModuleCreate();
    if (frontEnd.Presenter)
        SetPresenter(frontEnd.Presenter(*this));
    SetUpdateWindows(std::move(frontEnd.UpdateWindows));
}

// Order matters. FillNameAndStores sets the name that the folders, addresses and host choice
// derive from, and opens HostIni, which ReadCATregistry reads. FillFolders sets Data and
// LogFilename before the information file is named and before the first line is logged.
void TDM::DataModuleCreate(void*) {
    FillNameAndStores();
    FillFolders();
    FillEnvironment();
    CATinformation.Version = QStringLiteral("Unknown");
    CATinformation.VersionN = 0;
    // For example, a name ending in 'V' requires kMinimumVideoHostVersion; any other name requires
    // kMinimumHostVersion.
    CATinformation.ReqVersion = APPinformation.Name.endsWith('V') ? kMinimumVideoHostVersion : kMinimumHostVersion;
    APPinformation.iTunesVersion = QStringLiteral("Unknown");
    APPinformation.iTunesMusicFolder = QStringLiteral("Unknown");
    APPinformation.BASSversion = QStringLiteral("Unknown");
    APPinformation.AudioDevice = QStringLiteral("Unknown");

    // With web base B and name N, the release notes come from B + "download/N-ReleaseNotes.htm"
    // and the information file from B + "download/N.inf". The file is stored locally as Data +
    // "N.inf".
    const QString download = buildinfo::WebBase() + QStringLiteral("download/");
    APPinformation.ReleaseNotesURL = download + APPinformation.Name + QStringLiteral("-ReleaseNotes.htm");
    APPinformation.INFfileURL = download + APPinformation.Name + QStringLiteral(".inf");
    APPinformation.INFfileName = APPinformation.Data + APPinformation.Name + QStringLiteral(".inf");

    FillVersion();
    FillScreenMetrics();
    ReadCATregistry();

    CATserver = std::make_unique<TDataServer>();
    CATserver->AutoConnect = false;
    CATserver->AutoQuit = false;
    StandIn = std::make_unique<TStandIn>();

    LookForHostProcess();
    // Cleared so that ShowStartupError shows only errors set after creation.
    ErrorText1.clear();
    ErrorText2.clear();
    WriteToLog(QStringLiteral("TDM.DataModuleCreate"), QStringLiteral("Exit"));
}

void TDM::FillNameAndStores() {
    // ProgramName, when set, takes the place of the name taken from the executable.
    APPinformation.Name = ProgramName.isEmpty() ? ProgramNameFromExecutable(ExecutablePath) : ProgramName;
    const QString webBase = buildinfo::WebBase();
    // Without a web site, Help opens the user manual installed with the program.
    const QString manual = buildinfo::ManualFile();
    // mid(3) drops the name's first three characters: "ABCxyz" gives the page "xyz.htm". Without a
    // web base a local manual becomes a file address; without either, WebName stays empty.
    APPinformation.WebName = !webBase.isEmpty() ? webBase + APPinformation.Name.mid(3) + QStringLiteral(".htm")
                             : !manual.isEmpty() ? QUrl::fromLocalFile(manual).toString()
                                                 : QString();

    // All three stores share one hive and so one settings file. The host's key depends on whether
    // the name ends in 'V'.
    hive_ = std::make_shared<platform::RegistryHive>();
    ProgramIni = std::make_unique<platform::RegistryIniFile>(hive_, QStringLiteral("Software\\ZEM\\") + APPinformation.Name);
    const QString hostKey = APPinformation.Name.endsWith('V') ? QStringLiteral("Software\\Fnp\\CATvids")
                                                              : QStringLiteral("Software\\Fnp\\CATraxx");
    HostIni = std::make_unique<platform::RegistryIniFile>(hive_, hostKey);
    CommonIni = std::make_unique<platform::RegistryIniFile>(hive_, QStringLiteral("Software\\ZEM\\Common"));
    // Damage found by any program sharing the hive (the host may have started
    // first) is told here once; the hive is read again without its bad lines.
    hive_->RepairDamage();
    // Each note is taken from the hive once. Empty notes are removed before joining, so the text
    // stays empty when there is nothing to tell.
    QStringList notes{hive_->takeRecoveryNote(), hive_->TakeDamageNotice()};
    if (hive_->IsReadOnly())
        notes << QStringLiteral("The settings file %1 is read-only: settings changed now are not kept.")
                     .arg(hive_->path());
    notes.removeAll(QString());
    RegistryRecoveryNote = notes.join('\n');
    if (!RegistryRecoveryNote.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(RegistryRecoveryNote));
}

// Every folder ends in '/', so callers append file names directly. Only Data, TmpDir and TempDir
// are created here, each falling back to the documents folder when that fails; the others are only
// named.
void TDM::FillFolders() {
    const QString documents = DocumentsFolder(false);
    const QString fallback = documents + '/';
    const QString& name = APPinformation.Name;

    APPinformation.Dir = QFileInfo(ExecutablePath).absolutePath() + '/';
    APPinformation.DataDir = documents + QStringLiteral("/ZEMresultFiles/") + name + '/';
    APPinformation.Data = documents + QStringLiteral("/ZEMdatafiles/") + name + '/';
    if (!ForceDirectories(APPinformation.Data))
        APPinformation.Data = fallback;
    // Built from Data after any fallback, so they lie directly under the documents folder when
    // Data could not be made.
    APPinformation.ResDir = APPinformation.Data + QStringLiteral("ResultFiles/");
    APPinformation.SqlDir = APPinformation.Data + QStringLiteral("SQLqueries/");
    APPinformation.TmpDir = documents + QStringLiteral("/ZEMdatafiles/Temp/");
    if (!ForceDirectories(APPinformation.TmpDir))
        APPinformation.TmpDir = fallback;
    APPinformation.TempDir = APPinformation.Data + QStringLiteral("Temp/");
    if (!ForceDirectories(APPinformation.TempDir))
        APPinformation.TempDir = fallback;
    APPinformation.TmpServerDir = APPinformation.TmpDir + QStringLiteral("DataServer/");
    APPinformation.LogFilename = APPinformation.Data + QStringLiteral("ZEMlogfile.txt");
    APPinformation.OldRegKey.clear();
    APPinformation.RegKey.clear();
}

void TDM::FillEnvironment() {
    APPinformation.Computername = LocalComputerName();
    APPinformation.WinVersion = OSProductName();
    APPinformation.WinVista = IsWindowsVista();
    APPinformation.WinWindows7 = IsWindows7();
    APPinformation.WinVistaAnd7 = APPinformation.WinVista || APPinformation.WinWindows7;
    APPinformation.UserName = LocalUserName();
    APPinformation.ProdName = buildinfo::ProductName();
    APPinformation.AGversion = QStringLiteral("Unknown");
    APPinformation.JetVersion = QStringLiteral("Unknown");
}

void TDM::FillVersion() {
    // The build's file version is packed into a number and turned back into four-part text, so
    // both forms agree.
    APPinformation.VersionN = VersionToNumber(buildinfo::FileVersion());
    APPinformation.Version = VersionToText(APPinformation.VersionN, 4);
    APPinformation.VersionDate = FileDateOf(ExecutablePath);
    APPinformation.Copyright = buildinfo::Copyright();
}

void TDM::FillScreenMetrics() {
    // the command line runs without widgets, so there may be no style to ask
    const int scrollExtent = styleScrollBarExtent_ ? styleScrollBarExtent_() : 0;
    APPinformation.VerScrollBarWidth = scrollExtent;
    APPinformation.HorScrollBarWidth = scrollExtent;
    APPinformation.ScreenWidth = ScreenWidthPixels();
    APPinformation.ScreenHeight = ScreenHeightPixels();
    // Message dialogs are limited to a third of the screen each way; for example, 1920 by 1080
    // gives 640 by 360.
    SmdMaxWidth = APPinformation.ScreenWidth / 3;
    SmdMaxHeight = APPinformation.ScreenHeight / 3;
}

void TDM::LookForHostProcess() {
    const QString hostExe = APPinformation.Name.endsWith('V') ? QStringLiteral("CATvids.exe")
                                                              : QStringLiteral("CATraxx.exe");
    CATinformation.FullPathname = RunningProgramPath(hostExe);
    // Running depends only on whether a process path was found. The status always starts as not
    // connected.
    CATinformation.Running = !CATinformation.FullPathname.isEmpty();
    CATinformation.Status = QStringLiteral("Not connected");
    APPinformation.iTunesRunning = !RunningProgramPath(QStringLiteral("iTunes.exe")).isEmpty();
}

// ---------------------------------------------------------------- destruction

void TDM::DataModuleDestroy(void*) {
    ProgramIni.reset();
    HostIni.reset();
    CommonIni.reset();
    // The server's temporary folder is removed silently and without confirmation at every
    // shutdown.
    ShellDelete(APPinformation.TmpServerDir, FOF_SILENT | FOF_NOCONFIRMATION);
    // Only a host found running at start-up is told to quit, and a failure to quit is ignored.
    if (CATinformation.Running && CATserver) {
        try {
            CATserver->Quit();
        } catch (const std::exception&) {
            // the host may already be gone; nothing to tell the user
        }
    }
    CATserver.reset();
    StandIn.reset();
    WriteToLog(QStringLiteral("TDM.DataModuleDestroy"), QStringLiteral("Exit"));
}

// ---------------------------------------------------------------- log

void TDM::WriteToLog(const QString& ProName, const QString& LogText) {
    // Nothing is logged when LogMode is off, and nothing while a log failure is being reported.
    if (!LogMode || reportingLogFailure_)
        return;
    // Once the log could not be written (another holder kept it past the
    // wait, a full disk), later lines do not wait and are dropped quietly
    // until one is written again: the user hears of it once, not per line.
    const int waitMs = logUnavailable_ ? 0 : LogLockWaitMs;
    QString error;
    const QString line = LogLineText(QDateTime::currentDateTime(), ProName, LogText);
    // A success clears the flag, so a later failure is reported again. Only the first failure in a
    // row reaches ReportLogFailure.
    if (AppendLogLine(line, waitMs, error)) {
        logUnavailable_ = false;
        return;
    }
    if (logUnavailable_)
        return;
    logUnavailable_ = true;
    ReportLogFailure(error);
}

// Opens, locks, writes and closes the file for each line, so no handle is held between lines.
// Returns false with a reason in error when opening, locking or writing fails.
bool TDM::AppendLogLine(const QString& line, int waitMs, QString& error) {
    QFile file(APPinformation.LogFilename);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        error = file.errorString();
        return false;
    }
    if (!platform::LockExclusiveWithin(file.handle(), std::chrono::milliseconds(waitMs))) {
        error = QStringLiteral("The log file is in use by another process");
        return false;
    }
    // Whether the file is new is decided under the lock: another writer may
    // have made it since it was opened.
    QByteArray bytes;
    if (file.size() == 0)
        bytes += "\xEF\xBB\xBF";
    bytes += line.toUtf8();
    bytes += "\r\n";
    // Success needs every byte written and the flush to succeed, so a short write counts as a
    // failure.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    if (!written)
        error = file.errorString();
    file.close();
    return written;
}

void TDM::ReportLogFailure(const QString& error) {
    // The report goes through the message dialog, which logs its own text;
    // while the report is up, log calls are dropped so it cannot repeat itself.
    reportingLogFailure_ = true;
    ShowSMD(smdError, 0, QStringLiteral("Continue"), QString(), QStringLiteral("Error: ") + error,
            QStringLiteral("Failed to write to logfile."));
    reportingLogFailure_ = false;
}

// ---------------------------------------------------------------- messages

bool TDM::ShowSMD(TSmdKind MsgType, int btnD, const QString& btn1, const QString& btn2, const QString& Text1,
                  const QString& Text2) {
    // Both texts are logged, joined by '*', before the dialog appears.
    WriteToLog(QStringLiteral("TDM.ShowSMD"), Text1 + '*' + Text2);
    return presentSMD(MsgType, btnD, btn1, btn2, Text1, Text2);
}

void TDM::ShowStartupError() {
    // logged when it was set
    presentSMD(smdError, 0, QStringLiteral("Exit Program"), QString(), ErrorText1, ErrorText2);
}

// Builds the message with the program name as its caption. Returns false when no presenter was
// set, otherwise whatever the presenter returns.
bool TDM::presentSMD(TSmdKind MsgType, int, const QString& btn1, const QString& btn2, const QString& Text1,
                     const QString& Text2) {
    TSmdMessage message;
    message.MsgType = MsgType;
    message.Caption = APPinformation.Name;
    message.btn1 = btn1;
    message.btn2 = btn2;
    message.Markup = SmdMarkup(MsgType, Text1, Text2);
    message.PictureName = SmdPictureName(MsgType);
    if (!presenter_)
        return false;
    return presenter_->Present(message);
}

void TDM::ReportUnhandled(const QString& where, const QString& message) {
    WriteToLog(where, QStringLiteral("Unhandled error: ") + message);
    // The message is HTML-escaped for the dialog, whose text becomes markup; the log receives it
    // unescaped.
    ShowSMD(smdError, 0, QStringLiteral("OK"), QString(), QStringLiteral("Error: ") + message.toHtmlEscaped(), QString());
}

// ---------------------------------------------------------------- host

void TDM::ReadCATregistry() {
    // Reads the host's settings. LastDBname joins DataFolder with the first entry of
    // "Databases_v9", so an empty entry leaves only the folder.
    CATinformation.DataFolder = HostIni->ReadString(QStringLiteral("Config"), QStringLiteral("DataFolder"), QString());
    CATinformation.LastDBname =
        CATinformation.DataFolder + HostIni->ReadString(QStringLiteral("Databases_v9"), QStringLiteral("1"), QString());
    CATinformation.AudioFolder = platform::withoutTrailingSeparators(
        HostIni->ReadString(QStringLiteral("Config"), QStringLiteral("DefaultFolderAudio"), QString()));
    CATinformation.ImageFolder = platform::withoutTrailingSeparators(
        HostIni->ReadString(QStringLiteral("Config"), QStringLiteral("DefaultFolderImage"), QString()));
    // When the host sets no editor, the stored value is the default that OpenInEditor recognises.
    CATinformation.FavEditor = HostIni->ReadString(QStringLiteral("Config"), QStringLiteral("XSLEditor"),
                                                   kWindowsDefaultEditor);
}

// Always returns false, so a caller can fail in one step by returning its result.
bool TDM::SetStartupError(const QString& ProName, const QString& Text1, const QString& Text2) {
    ErrorText1 = Text1;
    ErrorText2 = Text2;
    WriteToLog(ProName, ErrorText1 + '/' + ErrorText2);
    return false;
}

// Fails before connecting when the running program's file already gives a version below
// ReqVersion. Otherwise it connects as How asks, checks the server's version if none was read yet,
// then records the database, its folder and the template folder. Finally it makes the server
// extract images into TmpServerDir.
bool TDM::ConnectToDataServer(TConnectHow How) {
    const QString proName = QStringLiteral("TDM.ConnectToDataServer");
    auto versionMessage = [this, &proName] {
        SetStartupError(proName, QStringLiteral("Your CATraxx version (") + CATinformation.Version +
                            QStringLiteral(") is not compatible with ") + APPinformation.Name,
                        QStringLiteral("Required version is min. ") + VersionToText(CATinformation.ReqVersion, 2) +
                            QStringLiteral(")"));
    };

    // A version is checked only once it has been read: from the running
    // program's file where it has one (not a program under Wine, say), else
    // from the data server once connected.
    bool versionRead = false;
    if (CATinformation.Running) {
        CATinformation.Version = FileVersionText(CATinformation.FullPathname);
        CATinformation.VersionN = VersionToNumber(CATinformation.Version);
        versionRead = !CATinformation.Version.isEmpty();
        if (versionRead && CATinformation.VersionN < CATinformation.ReqVersion) {
            versionMessage();
            return false;
        }
    }

    // Only DataServerError is caught here; it becomes a start-up error text.
    auto connectNew = [&]() -> bool {
        try {
            CATserver->ConnectToNewInstance();
            CATinformation.NewInstance = true;
            return true;
        } catch (const DataServerError& e) {
            SetStartupError(proName, QStringLiteral("Cannot connect to new instance of CATraxx.Dataserver!"),
                            QStringLiteral("Error: ") + e.message());
            return false;
        }
    };
    auto connectRunning = [&]() -> bool {
        CATserver->ConnectToRunningInstance();
        CATinformation.NewInstance = false;
        return true;
    };

    // chRunningOrNew falls back to a new instance when the running one cannot be reached.
    // chRunningQuietly fails without setting any error text.
    switch (How) {
    case chRunningOrNew:
        try {
            connectRunning();
        } catch (const DataServerError&) {
            if (!connectNew())
                return false;
        }
        break;
    case chNewInstance:
        if (!connectNew())
            return false;
        break;
    case chRunningInstance:
        try {
            connectRunning();
        } catch (const DataServerError&) {
            SetStartupError(proName, QStringLiteral("Cannot connect to running instance of CATraxx.Dataserver!"),
                            QStringLiteral("CATraxx must be running!"));
            return false;
        }
        break;
    case chRunningQuietly:
        try {
            connectRunning();
        } catch (const DataServerError&) {
            return false;
        }
        break;
    case chAutoConnect:
    default:
        // Only sets AutoConnect; no connection is made here, and the status keeps its value.
        CATserver->AutoConnect = true;
        break;
    }
    // The status is set only for the modes that lie from chRunningOrNew to chRunningQuietly in the
    // enumeration, which leaves out chAutoConnect.
    if (How >= chRunningOrNew && How <= chRunningQuietly) {
        CATinformation.Status = CATinformation.NewInstance ? QStringLiteral("Connected to NewInstance")
                                                           : QStringLiteral("Connected to RunningInstance");
        WriteToLog(proName, CATinformation.Status);
    }

    // Reached when the host was not found running or its file gave no version. The server's reply
    // is then checked against the same minimum.
    if (!versionRead) {
        CATinformation.Version = CATserver->Version();
        CATinformation.VersionN = VersionToNumber(CATinformation.Version);
        WriteToLog(proName, QStringLiteral("Version: ") + CATinformation.Version);
        if (CATinformation.VersionN < CATinformation.ReqVersion) {
            versionMessage();
            return false;
        }
    }

    const QString database = CATserver->Database();
    CATinformation.DBname = database;
    CATinformation.Dir = platform::folderPart(database);
    WriteToLog(proName, QStringLiteral("Database=") + database);

    CATinformation.TemplateFolder = CATserver->TemplateFolder();
    WriteToLog(proName, QStringLiteral("TemplateFolder=") + CATinformation.TemplateFolder);

    CATserver->SetExtractImages(true);
    CATserver->SetUseExternalImageFilename(true);
    CATserver->SetImageFileAutoDelete(true);
    CATserver->SetTempFolder(APPinformation.TmpServerDir);
    WriteToLog(proName, QStringLiteral("TempFolder=") + CATserver->TempFolder());
    return true;
}

TConnectHow TDM::StartUpConnection() {
    // Asks for a new instance only when neither check finds a running host and a new one can be
    // started. Otherwise a running instance is required.
    if (!CATinformation.Running && !CATserver->RunningInstanceExists() && CATserver->NewInstanceAvailable())
        return chRunningOrNew;  // a host that starts between the two looks is still taken as running
    return chRunningInstance;
}

bool TDM::HostIsStandIn() { return StandIn->Offered(); }

bool TDM::OpenCatalogueInHost(const QString& File, QString& ErrorText) {
    const QString proName = QStringLiteral("TDM.OpenCatalogueInHost");
    WriteToLog(proName, QStringLiteral("Catalogue chosen: ") + File);
    try {
        StandIn->OpenCatalogue(File);
        const QString database = CATserver->Database();
        CATinformation.DBname = database;
        CATinformation.Dir = platform::folderPart(database);
        WriteToLog(proName, QStringLiteral("Database=") + database);
        return !database.isEmpty();
    } catch (const DataServerError& e) {
        ErrorText = e.message();
        WriteToLog(proName, QStringLiteral("Error: ") + ErrorText);
        return false;
    }
}

bool TDM::SetHostSelection(const QString& Selection, QString& ErrorText) {
    const QString proName = QStringLiteral("TDM.SetHostSelection");
    try {
        StandIn->SetSelection(Selection);
        WriteToLog(proName, QStringLiteral("Selection=") + Selection);
        return true;
    } catch (const DataServerError& e) {
        ErrorText = e.message();
        WriteToLog(proName, QStringLiteral("Error: ") + ErrorText);
        return false;
    }
}

// ---------------------------------------------------------------- database

bool TDM::OpenDatabase(const QString& DBname) {
    const QString proName = QStringLiteral("TDM.OpenDatabase");
    auto fail = [&](const QString& text1, const QString& text2) { return SetStartupError(proName, text1, text2); };
    // An empty name fails with the same message as a missing file, before any engine is made.
    if (DBname.isEmpty() || !QFileInfo::exists(DBname))
        return fail(QStringLiteral("Database: \"") + DBname + QStringLiteral("\" does not exist!"),
                    QStringLiteral("Please select a correct database."));
    try {
        // Each failure resets what it made and leaves a start-up error text, so ShowStartupError
        // can show it.
        DAOengine = std::make_unique<DAOLocalEngine>();
    } catch (const DAOException&) {
        DAOengine.reset();
        return fail(QStringLiteral("No database engine is installed!"),
                    APPinformation.Name + QStringLiteral(" cannot continue."));
    }
    try {
        CATdatabase = DAOengine->OpenDatabase(DBname, false, false);
    } catch (const DAOException& e) {
        CATdatabase.reset();
        return fail(QStringLiteral("Error: ") + e.message(), QStringLiteral("Unrecognized database format."));
    }
    APPinformation.JetVersion = CATdatabase->GetVersion();
    WriteToLog(proName, DBname + QStringLiteral(" is now open"));
    return true;
}

bool TDM::CloseDatabase() {
    // The database is released before the engine that opened it, the reverse of the opening order.
    CATdatabase.reset();
    DAOengine.reset();
    WriteToLog(QStringLiteral("TDM.CloseDatabase"), QStringLiteral("Database is now closed"));
    return true;
}

// ---------------------------------------------------------------- editor

bool TDM::OpenInEditor(const QString& File, QString& ErrorText) {
    // The default value means no editor was chosen, so the file goes to the desktop's own handler
    // for it.
    if (CATinformation.FavEditor.compare(kWindowsDefaultEditor, Qt::CaseInsensitive) == 0)
        return ShellExecuteFile(QStringLiteral("open"), File, 1, ErrorText);
    // the path goes to the editor as one argument, so names with spaces open
    return ShellExecuteParams(QStringLiteral("open"), '"' + CATinformation.FavEditor + '"', File, 1, ErrorText);
}
