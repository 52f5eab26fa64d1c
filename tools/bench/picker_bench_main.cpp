// Times the "Select…" dialog on a catalogue file: reading its albums, showing
// them in the dialog, searching and sorting them.
//
//   zem-bench-picker CATALOGUE [WORD...]
//
// Prints one line per step, "STEP SECONDS" (searches also the rows they
// leave), on standard output. The words default to a few of different reach.

#include "dao/DAO.h"
#include "dialogs/uFrmSelect.h"
#include "playlist/SelectionPicker.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <cstdio>

namespace {

// Prints the step padded to 28 characters and the elapsed nanoseconds as seconds, then flushes, so
// every finished step is on screen even if a later one hangs.
void report(const char* step, const QElapsedTimer& timer, const QString& extra = QString()) {
    std::printf("%-28s %.3f%s\n", step, double(timer.nsecsElapsed()) / 1e9, qPrintable(extra));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fputs("usage: zem-bench-picker CATALOGUE [WORD...]\n", stderr);
        return 2;
    }
    // With no words given, a fixed list of searches of different reach is used.
    const QStringList words = args.size() > 1 ? args.mid(1) : QStringList{"a", "anna", "holiday 19", "12345", "zzz"};
    try {
        QElapsedTimer timer;
        timer.start();
        DAOLocalEngine engine;
        const std::unique_ptr<DAODatabase> db = engine.OpenDatabase(args.first());
        report("open catalogue", timer);

        timer.restart();
        // The first read of the album list pays for reading the tables; the picker's read below
        // repeats it once they are read.
        const int albums = int(ReadAlbumItems(*db).size());
        report("read albums (first)", timer, QStringLiteral("  albums %1").arg(albums));

        timer.restart();
        TSelectionPicker picker(*db);
        picker.StartFrom(QString());
        report("read albums (tables read)", timer);

        timer.restart();
        TFrmSelect dialog(picker);
        dialog.show();
        // Returns 2 when the window is never exposed within QTest's wait.
        if (!QTest::qWaitForWindowExposed(&dialog))
            return 2;
        // Lets pending events, the first paint among them, run so that dialog shown includes
        // drawing it.
        QCoreApplication::processEvents();
        report("dialog shown", timer);

        for (const QString& word : words) {
            timer.restart();
            picker.Search(word);
            // repaint() paints at once rather than scheduling, so each search time includes
            // drawing the rows it left.
            dialog.tvItems->viewport()->repaint();
            report(qPrintable(QStringLiteral("search \"%1\"").arg(word)), timer,
                   QStringLiteral("  rows %1").arg(picker.Shown().rowCount()));
        }
        timer.restart();
        picker.Search(QString());
        dialog.tvItems->viewport()->repaint();
        // An empty search brings back every row, timed like the searches.
        report("search cleared", timer, QStringLiteral("  rows %1").arg(picker.Shown().rowCount()));

        timer.restart();
        // Sorting goes through the view's header, as a click on the Title column would.
        dialog.tvItems->sortByColumn(TPickerItems::Title, Qt::AscendingOrder);
        dialog.tvItems->viewport()->repaint();
        report("sort by title", timer);
    } catch (const std::exception& e) {
        // Usage errors and failures both exit with 2.
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
