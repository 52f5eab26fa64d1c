/*
 * Four plain records with no methods hold facts about the program and its machine, about a
 * catalogue and the program that serves it, and two sets of stored window and program options.
 * Strings start empty. Every number and flag starts at the value written beside it, and a record
 * read before it is filled holds those values.
 */
#pragma once
// Process-wide records the data module fills at start and every part reads.

#include <QString>

struct TAPPinformation {
    QString Name;
    QString WebName;
    QString Copyright;
    QString Dir;
    QString Data;
    QString DataDir;
    QString ResDir;
    QString SqlDir;
    QString TmpDir;
    QString TempDir;
    QString TmpServerDir;
    QString RegKey;
    QString OldRegKey;
    QString Computername;
    QString WinVersion;
    bool WinVista = false;
    bool WinWindows7 = false;
    bool WinVistaAnd7 = false;
    QString UserName;
    QString ProdName;
    QString Version;
    int VersionN = 0;
    double VersionDate = 0;
    QString LogFilename;
    int VerScrollBarWidth = 0;
    int HorScrollBarWidth = 0;
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    QString AGversion;
    QString JetVersion;
    QString iTunesVersion;
    QString iTunesMusicFolder;
    bool iTunesRunning = false;
    QString BASSversion;
    QString AudioDevice;
    QString ReleaseNotesURL;
    QString INFfileURL;
    QString INFfileName;
};

struct TCATinformation {
    bool Running = false;
    QString FullPathname;
    bool NewInstance = false;
    QString Status;
    QString DataFolder;
    QString Version;
    int VersionN = 0;
    int ReqVersion = 0;
    QString TemplateFolder;
    QString Dir;
    QString DBname;
    QString LastDBname;
    QString AudioFolder;
    QString ImageFolder;
    QString FavEditor;
    int ActPlaylistID = 0;
    QString ActPlaylistName;
};

struct TGlobalOptions {
    // The window starts 100 from the top and left, and its sizes and splitter start at 0, until
    // stored values are read.
    int MainTop = 100;
    int MainLeft = 100;
    int MainWidth = 0;
    int MainHeight = 0;
    int SplitLeft = 0;
    QString ResultFn;
    QString ResultSearch;
    bool DontTell = true;
    bool SaveResultFile = false;
};

struct TProgramOptions {
    double NextCheck = 0;
    QString LastSelectedFolder;
    QString Lastm3uFilename;
    // Update checks start switched on, with CheckDays 7 and NextCheck 0, until stored values
    // replace them.
    bool CheckUpdates = true;
    int CheckDays = 7;
};
