// Times ZEMlisto's window doing the run the command line's benchmark run 2
// does: all albums into their album folders with absolute paths. The window is
// made as the program makes it, against the host on the session bus, and its
// Start button is clicked as the window tests click it.
//
//   zem-bench-window
//
// Prints "rows N" and "run SECONDS" (the click until the run has ended) on
// standard output; exit code 0 when the run ended with "Processing finished".

#include "app/WindowFrontEnd.h"
#include "app/ZemApplication.h"
#include "app/uDataModule.h"
#include "app/uFrmMain.h"
#include "tests/support/DialogAnswerer.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <chrono>
#include <cstdio>

namespace {

bool lastRowIsFinished(const QTableWidget& grid) {
    const QTableWidgetItem* result = grid.item(grid.rowCount() - 1, 1);
    return result && result->text() == QLatin1String("Processing finished");
}

}  // namespace

int main(int argc, char** argv) {
    ZemApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZEMlisto"));
    TDM dm;
    DM = &dm;
    dm.ProgramName = QStringLiteral("ZEMlisto");
    dm.StartUp(WindowFrontEnd());
    // no update check may come up in the middle of the run
    dm.ProgramIni->WriteBool(QString(), QStringLiteral("CheckUpdates"), false);

    int status = 1;
    {
        TFrmMain window;
        if (!window.CheckSingleInstance()) {
            std::fputs("another ZEMlisto is running\n", stderr);
            return 2;
        }
        window.FormCreate();
        if (dm.EarlyExit) {
            std::fprintf(stderr, "%s\n%s\n", qPrintable(dm.ErrorText1), qPrintable(dm.ErrorText2));
            return 2;
        }
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            std::fputs("the window was not shown\n", stderr);
            return 2;
        }
        window.radAllAlbums->setChecked(true);
        window.radAlbumFolder->setChecked(true);
        window.radAbsolutePath->setChecked(true);

        zemtest::DialogAnswerer unexpected;  // the run asks nothing; anything asked is closed
        const auto start = std::chrono::steady_clock::now();
        QTest::mouseClick(window.btnStart, Qt::LeftButton);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("rows %d\nrun %.3f\n", window.STG->rowCount(), took.count());
        for (const zemtest::SeenDialog& d : unexpected.seen())
            std::fprintf(stderr, "unexpected dialog: %s\n", qPrintable(d.title));
        status = lastRowIsFinished(*window.STG) && unexpected.seen().isEmpty() ? 0 : 1;
        window.close();
    }
    dm.DataModuleDestroy();
    DM = nullptr;
    return status;
}
