// ZEMlisto: writes M3U playlists for the albums and playlists of the music
// catalogue that the catalogue application has open.

#include "app/WindowFrontEnd.h"
#include "app/ZemApplication.h"
#include "app/uDataModule.h"
#include "app/uFrmMain.h"

#include <cstdlib>

int main(int argc, char** argv) {
    ZemApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(QStringLiteral("ZEMlisto"));

    TDM dm;
    // Global access for notify and the signal slot. It is cleared only after DataModuleDestroy,
    // once the window and event loop are gone.
    DM = &dm;
    dm.StartUp(WindowFrontEnd());
    InstallCrashReporter(dm.APPinformation.Data);

    int rc = 0;
    {
        TFrmMain frmMain;
        if (!frmMain.CheckSingleInstance()) {
            frmMain.AppInstRejected();
            // std::_Exit runs no destructors and no atexit handlers, so a rejected second copy
            // skips DataModuleDestroy entirely.
            std::_Exit(0);
        }
        CloseOnTerminationSignals(&frmMain);
        try {
            // A failing FormCreate is reported, but the window is still shown and the event loop
            // still runs.
            frmMain.FormCreate();
        } catch (const std::exception& e) {
            dm.ReportUnhandled(QStringLiteral("frmMain.FormCreate"), QString::fromUtf8(e.what()));
        }
        frmMain.show();
        rc = app.exec();
    }
    dm.DataModuleDestroy();
    DM = nullptr;
    return rc;
}
