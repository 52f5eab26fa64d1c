// End-to-end runs through the main window: a real bus with the stand-in
// host, a generated Jet catalogue with audio files on disk, and the files the
// runs write.
#include "app/CommandLineRun.h"
#include "app/uFrmMain.h"
#include "catalogue/ZEMsql.h"
#include "platform/PathForms.h"
#include "playlist/PlaylistOutput.h"
#include "tests/app/AppTestSupport.h"
#include "tests/dao/JetTestSupport.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>
#include <QProcess>
#include <QDesktopServices>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <csignal>
#include <cstring>

using namespace zemtest;

namespace {


// One grid row as its three cell texts. The defaulted == lets EXPECT_EQ and QVector::contains
// compare rows.
struct Row {
    QString action, result, file;
    bool operator==(const Row&) const = default;
};
// gtest finds PrintTo by argument-dependent lookup and uses it to print a failing Row readably.
void PrintTo(const Row& r, std::ostream* os) {
    *os << "{" << r.action.toStdString() << " | " << r.result.toStdString() << " | " << r.file.toStdString() << "}";
}

// Reads rows from `from` onward. A cell without an item reads as an empty string, so a fresh
// grid's blank row gives three empty strings.
QVector<Row> gridRows(const QTableWidget& grid, int from = 0) {
    QVector<Row> rows;
    for (int r = from; r < grid.rowCount(); ++r) {
        auto text = [&](int c) { return grid.item(r, c) ? grid.item(r, c)->text() : QString(); };
        rows.push_back({text(0), text(1), text(2)});
    }
    return rows;
}

struct Runs : ::testing::Test {
    // Generated once per suite: seed 11, 6 albums and 5 playlists, with the audio files under the
    // suite's music folder.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        jet::CatalogueOptions options;
        options.seed = 11;
        options.albums = 6;
        options.playlists = 5;
        options.audioDir = audioDir().toStdString();
        jet::generateCatalogue(catalogue().toStdString(), options);
    }
    static void TearDownTestSuite() { delete dir; }
    static QString catalogue() { return dir->path() + "/cat.mdb"; }
    static QString audioDir() { return dir->path() + "/music"; }

    void SetUp() override {
        // The host receives `selected` as it stands when SetUp runs ("Album,1,2"), so
        // selected-album actions cover albums 1 and 2.
        host = bus().startHost({"--database", catalogue(), "--audio-folder", audioDir(), "--selected", selected});
        ASSERT_TRUE(host);
        f.dm.ReadCATregistry();
        // no automatic update check may come up in the middle of a run
        f.dm.ProgramIni->WriteBool("", "CheckUpdates", false);
        // A failed single-instance check stops the test before the form is created.
        ASSERT_TRUE(form.CheckSingleInstance());
        form.FormCreate();
        // EarlyExit set by FormCreate stops the test, and the first error text is printed.
        ASSERT_FALSE(f.dm.EarlyExit) << f.dm.ErrorText1.toStdString();
        form.show();
        f.dm.LogMode = true;
    }
    void TearDown() override {
        form.close();
        // host is null when startHost failed, so it is stopped only if it started.
        if (host)
            stopProcess(*host);
        // Waiting until the bus name is gone keeps the next test's host from meeting this one on
        // the bus.
        PrivateBus::waitForNameGone("CATraxx.DataServer");
    }
    // The lines the album's tracks give, in disc and track order, without repeats.
    QStringList expectedAlbumLines(int albumId, bool relative) {
        // Lines are compared case-folded. Two tracks naming the same file in different case give
        // one line, and the first spelling seen is kept.
        QStringList lines;
        QSet<QString> seen;
        std::unique_ptr<DAORecordset> tracks;
        EXPECT_TRUE(OpenAlbumTracks(*DM->CATdatabase, tracks, albumId));
        TCatalogueFolders folders{audioDir(), QString(), f.dm.APPinformation.TempDir};
        for (; !tracks->GetEOF(); tracks->MoveNext()) {
            TTrackItem track;
            EXPECT_TRUE(LoadTrack(*DM->CATdatabase, tracks->GetCollect("TrackID").toInt(), track, folders));
            const QString line = TPlaylistOutput::TrackLine(track.AudioFilename(), relative);
            if (!seen.contains(line.toCaseFolded())) {
                seen.insert(line.toCaseFolded());
                lines << line;
            }
        }
        return lines;
    }
    // Counts every track row, repeats included, unlike expectedAlbumLines.
    int trackCount(int albumId) {
        std::unique_ptr<DAORecordset> tracks;
        EXPECT_TRUE(OpenAlbumTracks(*DM->CATdatabase, tracks, albumId));
        return tracks->GetRecordCount();
    }
    // Lists the catalogue's album IDs in the order OpenAllAlbums returns them.
    QList<int> allAlbumIds() {
        QList<int> ids;
        std::unique_ptr<DAORecordset> rs;
        EXPECT_TRUE(OpenAllAlbums(*DM->CATdatabase, rs));
        for (; !rs->GetEOF(); rs->MoveNext())
            ids << rs->GetCollect("AlbumID").toInt();
        return ids;
    }

    static inline QTemporaryDir* dir = nullptr;
    // Read only by SetUp, so changing it inside a test body does not change what the host serves.
    QString selected = "Album,1,2";
    DataModuleFixture f;
    // Members are destroyed in reverse order, so the host handle goes first, then the form, then
    // the fixture before it.
    TFrmMain form;
    std::unique_ptr<QProcess> host;
};

// Decodes a playlist by its byte-order mark, passing TMissingMark::Windows1252 for files that lack
// one, and splits the text into lines.
QStringList linesOf(const QByteArray& bytes) { return SplitLines(DecodeByMark(bytes, TMissingMark::Windows1252)); }

}  // namespace

TEST_F(Runs, AllAlbumsIntoTheirFoldersWithAbsolutePaths) {
    form.radAllAlbums->setChecked(true);
    form.radAlbumFolder->setChecked(true);
    form.radAbsolutePath->setChecked(true);
    // An answerer with no answers. The run must open no dialog, so seen() stays empty.
    DialogAnswerer answers;
    form.btnStartClick();
    EXPECT_TRUE(answers.seen().isEmpty());
    // Any message shown to the user fails the test.
    for (const TSmdMessage& m : f.presenter->seen)
        ADD_FAILURE() << m.Markup.toStdString();

    const QVector<Row> rows = gridRows(*form.STG);
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows.first(), (Row{"", "Processing started", ""}));
    EXPECT_EQ(rows.last(), (Row{"", "Processing finished", ""}));
    const QList<int> ids = allAlbumIds();
    int files = 0;
    // Between the first and last rows, only three kinds are allowed: error rows for albums without
    // an audio folder, missing-file notices, and one m3u-file row per written file.
    for (const Row& row : rows.mid(1, rows.size() - 2)) {
        if (row.action == "Error") {
            EXPECT_TRUE(row.result.startsWith("No audio folder for AlbumID ")) << row.result.toStdString();
            continue;
        }
        if (row.result.endsWith(" lines name no file on this computer"))
            continue;  // the notice after a file some of whose tracks have no audio file here
        ASSERT_EQ(row.action, "m3u-file");
        ++files;
        const QByteArray bytes = readFile(row.file);
        // Files written into album folders start with the UTF-8 byte-order mark.
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << row.file.toStdString();
        const QStringList lines = linesOf(bytes);
        // The count in the row is the file's line count. For example, 7 lines give "7 tracks
        // created in".
        EXPECT_EQ(row.result, QString::number(lines.size()) + " tracks created in");
        // An empty line is allowed; it stands for a track whose audio names no file.
        for (const QString& line : lines)
            EXPECT_TRUE(line.isEmpty() || QFileInfo(line).isAbsolute()) << line.toStdString();
    }
    EXPECT_GT(files, 0);
    // the first album's file holds exactly its tracks in order
    QString firstFile;
    for (const Row& row : rows)
        if (row.action == "m3u-file") {
            firstFile = row.file;
            break;
        }
    bool matched = false;
    // Which album was written first is not fixed here, so any album whose expected lines equal the
    // first file's lines is accepted.
    for (int id : ids)
        if (linesOf(readFile(firstFile)) == expectedAlbumLines(id, false))
            matched = true;
    EXPECT_TRUE(matched);
    EXPECT_EQ(form.slbProgress->Caption(0), "Finished");
    // Status field 2 must equal the number of albums and field 4 the number of m3u-file rows
    // counted above.
    EXPECT_EQ(form.slbProgress->Info(2), QString::number(ids.size()));
    EXPECT_EQ(form.slbProgress->Info(4), QString::number(files));
    EXPECT_TRUE(form.btnStart->isEnabled());
    EXPECT_TRUE(f.logEntries().contains("frmMain.ProcessAlbums - Exit"));
    EXPECT_EQ(f.logEntries().last(), "frmMain.btnStartClick - Finished");
}

TEST_F(Runs, SelectedAlbumsIntoOneFolderCopyTheirAudio) {
    const QString out = dir->path() + "/out-selected";
    QDir().mkpath(out);
    // The folder dialog opens at this folder, and answering OK keeps it.
    form.ProgramOptions.LastSelectedFolder = out;
    form.radSelectedAlbums->setChecked(true);
    form.radSelectedFolder->setChecked(true);
    form.radRelativePath->setChecked(true);
    form.edM3uFilename->setText("my mix");
    // Index 2 must produce a file starting with FF FE, checked below.
    form.cbEncoding->setCurrentIndex(2);
    {
        DialogAnswerer answers({"OK"});
        form.btnStartClick();
        // Exactly one dialog, the folder choice, must open.
        ASSERT_EQ(answers.seen().size(), 1) << "the folder dialog";
    }

    const QString file = out + "/my mix.m3u";
    const QByteArray bytes = readFile(file);
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    QStringList expected = expectedAlbumLines(1, true);
    // Albums 1 and 2 may share tracks. A line already present in any case is skipped, as the run
    // must skip it.
    for (const QString& line : expectedAlbumLines(2, true))
        if (!expected.contains(line, Qt::CaseInsensitive))
            expected << line;
    EXPECT_EQ(linesOf(bytes), expected);
    int copied = 0;
    // Counts the lines whose copy exists next to the playlist. Relative lines here are bare names
    // in the output folder.
    for (const QString& line : expected)
        if (!line.isEmpty() && QFileInfo(out + "/" + line).isFile())
            ++copied;
    EXPECT_GT(copied, 0);
    const QVector<Row> rows = gridRows(*form.STG);
    EXPECT_TRUE(rows.contains(Row{"m3u-file", QString::number(expected.size()) + " tracks created in", file}));
    EXPECT_TRUE(rows.contains(Row{"audio", QString::number(copied) + " audiofiles copied to", out}));
    EXPECT_EQ(form.ProgramOptions.LastSelectedFolder, out);

    // a second run into the same file, appended: every line is a duplicate
    DialogAnswerer again({"OK", "Append"});
    // The second answer, Append, is the one taken when the run finds the playlist already exists.
    form.btnStartClick();
    // Only the rows added by the second run are read, starting after the first run's rows.
    const QVector<Row> second = gridRows(*form.STG, rows.size());
    // Every track of both albums is tried, repeats included, so the duplicate count is the sum of
    // the track counts. For example, 4 + 5 gives "9 duplicate tracks".
    const int attempted = trackCount(1) + trackCount(2);
    EXPECT_TRUE(second.contains(Row{"m3u-file", QString::number(attempted) + " duplicate tracks", file}));
    EXPECT_TRUE(second.contains(Row{"m3u-file", "0 tracks appended to", file}));
    // The summary row reports the unchanged total, and the file's lines stay exactly as before.
    EXPECT_TRUE(second.contains(Row{"", " now containing " + QString::number(expected.size()) + " tracks", ""}));
    EXPECT_EQ(linesOf(readFile(file)), expected);
}

TEST_F(Runs, AllPlaylistsComeFromTheHostExport) {
    const QString out = dir->path() + "/out-playlists";
    QDir().mkpath(out);
    // A user's file named temporary.m3u in the output folder must stay untouched, even though the
    // host's exports in the temp folder use that name.
    QFile mine(out + "/temporary.m3u");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("the user's own file\r\n");
    mine.close();
    form.ProgramOptions.LastSelectedFolder = out;
    form.radAllPlaylists->setChecked(true);
    form.radAbsolutePath->setChecked(true);
    form.edM3uFilename->setText("all");
    DialogAnswerer answers({"OK"});
    form.btnStartClick();

    const QByteArray bytes = readFile(out + "/all.m3u");
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = linesOf(bytes);
    EXPECT_FALSE(lines.isEmpty());
    for (const QString& line : lines) {
        EXPECT_TRUE(QFileInfo(line).isAbsolute()) << line.toStdString();
        // Only lines naming an existing file are checked for a copy in the output folder.
        if (QFileInfo(line).isFile()) {
            EXPECT_TRUE(QFileInfo(out + "/" + platform::fileNamePart(line)).isFile())
                << "audio is copied in the absolute form too: " << line.toStdString();
        }
    }
    EXPECT_EQ(readFile(out + "/temporary.m3u"), QByteArray("the user's own file\r\n"));
    // The temp folder must hold no temporary* export once the run ends.
    EXPECT_EQ(QDir(f.dm.APPinformation.TempDir).entryList({"temporary*"}, QDir::Files), QStringList())
        << "the host's exports are removed";
    const QVector<Row> rows = gridRows(*form.STG);
    EXPECT_TRUE(rows.contains(Row{"m3u-file", QString::number(lines.size()) + " tracks created in", out + "/all.m3u"}));
    // Status field 3 must show that at least one playlist was read.
    EXPECT_GT(form.slbProgress->Info(3).toInt(), 0);
}

TEST_F(Runs, CancelledFolderAndMissingNameStartNothing) {
    form.radSelectedFolder->setChecked(true);
    form.radAllAlbums->setChecked(true);
    form.ProgramOptions.LastSelectedFolder = "/previous";
    {
        DialogAnswerer cancel;  // no plan: the folder dialog is closed
        form.btnStartClick();
    }
    // A cancelled dialog leaves the stored folder as it was, and the run never logs that it
    // finished.
    EXPECT_EQ(form.ProgramOptions.LastSelectedFolder, "/previous");
    EXPECT_FALSE(f.logEntries().contains("frmMain.btnStartClick - Finished"));
    form.ProgramOptions.LastSelectedFolder = dir->path();
    // The folder dialog is answered with OK, and the missing name is then reported as the only
    // message.
    form.edM3uFilename->clear();
    DialogAnswerer answers({"OK", "Continue"});
    form.btnStartClick();
    ASSERT_EQ(f.presenter->seen.size(), 1);
    EXPECT_EQ(f.presenter->seen[0].Markup, SmdMarkup(smdInformation, "No m3u-Filename specified!", ""));
    // item(0, 1) is null: the grid's blank first row was never filled.
    EXPECT_EQ(form.STG->item(0, 1), nullptr) << "no rows";
}

TEST_F(Runs, ResultRowsHaveTheirColours) {
    form.AddResultRow(rkError, "Error", "Failed to read AlbumID 7", "");
    form.AddResultRow(rkNotice, "", "Processing started", "");
    form.AddResultRow(rkDefault, "m3u-file", "3 tracks created in", "/x.m3u");
    EXPECT_EQ(form.STG->rowCount(), 3) << "the first row fills the empty one";
    // Error rows get a red background, a bold action and red result text. Notices get a green
    // result. Default rows stay plain, centred in the action column and left-aligned in the file
    // column.
    EXPECT_EQ(form.STG->item(0, 0)->background().color(), QColor(255, 0, 0));
    EXPECT_TRUE(form.STG->item(0, 0)->font().bold());
    EXPECT_EQ(form.STG->item(0, 1)->foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(form.STG->item(1, 1)->foreground().color(), QColor(0, 128, 0));
    EXPECT_FALSE(form.STG->item(2, 0)->font().bold());
    EXPECT_EQ(form.STG->item(2, 0)->textAlignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(form.STG->item(2, 2)->textAlignment() & Qt::AlignLeft, Qt::AlignLeft);
    form.STGDblClickCell(0, 1);  // an "Error" row does nothing
    EXPECT_TRUE(f.presenter->seen.isEmpty());
    form.SizeWindowToResults();
    // The screenshot is saved for viewing only; the check is that the window keeps its pinned
    // height.
    form.grab().save(buildDir() + "/screenshots/main-after-run.png");
    EXPECT_EQ(form.height(), form.PinnedHeight);
}

TEST_F(Runs, AfterARunTheGridFillsTheWindowAndAVeryLongResultStaysReadable) {
    form.AddResultRow(rkNotice, "", "Processing started", "");
    form.AddResultRow(rkDefault, "m3u-file", "3 tracks created in", "/x.m3u");
    form.SizeWindowToResults();
    // A short wait lets the layout settle before widths are measured.
    QTest::qWait(50);
    EXPECT_EQ(form.STG->horizontalHeader()->length(), form.STG->viewport()->width()) << "no blank strip beside the columns";
    EXPECT_GE(form.STG->viewport()->height(), form.STG->verticalHeader()->length()) << "every row in view";

    const QString longText = "Error: " + QString("a very long reason ").repeated(60) + "at the end";
    // 7 + 60 × 19 + 10 gives a 1157-character result, wider than any screen, next to a path 80
    // folders deep.
    form.AddResultRow(rkError, "Error", longText, "/music/" + QString("deep/").repeated(80) + "file.m3u");
    form.SizeWindowToResults();
    QTest::qWait(50);
    form.grab().save(buildDir() + "/screenshots/main-after-long-result.png");
    const QRect screen = form.screen()->availableGeometry();
    EXPECT_LE(form.frameGeometry().right(), screen.right()) << "the window stays on the screen";
    EXPECT_GE(form.STG->viewport()->height(), form.STG->verticalHeader()->length())
        << "the scroll bar covers no row";
    // Row 2 is the long row, so its tooltip must hold the full text.
    EXPECT_EQ(form.STG->item(2, 1)->toolTip(), longText) << "the whole text is readable";
    EXPECT_EQ(form.STG->item(1, 1)->toolTip(), "") << "a short text needs no tooltip";
}

namespace {

// Exposes Qt's own column measure so a test can compare it with what TResultGrid returns.
struct GridProbe : TResultGrid {
    using TResultGrid::TResultGrid;
    int qtHint(int column) const { return QTableWidget::sizeHintForColumn(column); }
};

}  // namespace

TEST(ResultGrid, ColumnHintsAreQtsMeasureKeptAsRowsArrive) {
    GridProbe grid(1, 3);
    grid.resize(500, 300);
    grid.show();
    QFont font;
    font.setPixelSize(11);
    grid.setFont(font);
    // Adds a row only when it is needed, sets three new items, and bolds column 0 when asked.
    auto fill = [&](int row, const QString& a, const QString& b, const QString& c, bool bold) {
        if (grid.rowCount() <= row)
            grid.insertRow(grid.rowCount());
        const QString texts[3] = {a, b, c};
        for (int column = 0; column < 3; ++column)
            grid.setItem(row, column, new QTableWidgetItem(texts[column]));
        if (bold) {
            QFont f = grid.font();
            f.setBold(true);
            grid.item(row, 0)->setFont(f);
        }
    };
    auto expectSame = [&](const char* when) {
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(grid.sizeHintForColumn(column), grid.qtHint(column)) << when << ", column " << column;
    };
    expectSame("empty");
    // Builds 300 rows of varied width. Every seventh row is a bold Error row, results repeat 1 to
    // 5 times, and paths carry 0 to 36 x's. The hints are compared every 50 rows.
    for (int row = 0; row < 300; ++row) {
        fill(row, row % 7 == 0 ? "Error" : "audio", QString("result %1 ").arg(row).repeated(1 + row % 5),
             "/music/" + QString("x").repeated(row % 37), row % 7 == 0);
        if (row % 50 == 0)
            expectSame("while rows arrive");
    }
    expectSame("after 300 rows");
    fill(grid.rowCount(), "audio", "result 1 ", "/music/", true);  // a text met before, now in bold
    expectSame("a text again in another font");
    // Row 4's result becomes wider than any other and then shrinks again, so any width kept from
    // earlier rows must follow both changes.
    grid.item(4, 1)->setText(QString("the widest text of all ").repeated(6));
    expectSame("a cell grew");
    grid.item(4, 1)->setText("short");
    expectSame("the widest cell shrank");
    grid.removeRow(10);
    expectSame("a row removed");
    grid.setFont(QFont("DejaVu Sans", 14));
    expectSame("another font");
}

namespace {

struct CliRun {
    int exitCode;
    QStringList rows;
    QString err;
};

// Runs the built zemlisto-run, allowing up to 120 seconds. Stdout is split into non-empty rows and
// stderr is kept whole.
CliRun runCli(const QStringList& args) {
    QProcess p;
    p.start(buildDir() + "/bin/zemlisto-run", args);
    p.waitForFinished(120000);
    QStringList rows = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return {p.exitCode(), rows, QString::fromUtf8(p.readAllStandardError())};
}

// Turns window rows into the command line's printed form: kind, action, result and file, separated
// by tabs. Kind is 1 for an Error row, 2 for a green result and 0 otherwise.
QStringList windowRowsAsText(const QTableWidget& grid, int from) {
    QStringList out;
    for (int r = from; r < grid.rowCount(); ++r) {
        auto text = [&](int c) { return grid.item(r, c) ? grid.item(r, c)->text() : QString(); };
        // Reads item(r, 1) without a null check, so every row read here must have a result item.
        const QColor colour = grid.item(r, 1)->foreground().color();
        const int kind = text(0) == "Error" ? 1 : colour == QColor(0, 128, 0) ? 2 : 0;
        out << QString("%1\t%2\t%3\t%4").arg(kind).arg(text(0), text(1), text(2));
    }
    return out;
}

}  // namespace

// The path option and the encoding are read once, when the run starts:
// changing them while it goes on changes nothing of what it writes.
TEST_F(Runs, AWindowRunKeepsTheChoicesItStartedWith) {
    const QString out = dir->path() + "/out-choices";
    QDir().mkpath(out);
    form.ProgramOptions.LastSelectedFolder = out;
    form.radSelectedAlbums->setChecked(true);
    form.radSelectedFolder->setChecked(true);
    form.radRelativePath->setChecked(true);
    form.edM3uFilename->setText("started");
    form.cbEncoding->setCurrentIndex(2);
    // Each inserted row switches the choices to absolute paths and the first encoding, so the run
    // sees changed controls from its first row on.
    const QMetaObject::Connection changeMidway =
        QObject::connect(form.STG->model(), &QAbstractItemModel::rowsInserted, &form, [this] {
            form.radAbsolutePath->setChecked(true);
            form.cbEncoding->setCurrentIndex(0);
        });
    {
        DialogAnswerer answers({"OK"});
        form.btnStartClick();
    }
    // The handler is removed before the checks, so reading the grid afterwards changes nothing.
    QObject::disconnect(changeMidway);
    EXPECT_TRUE(form.radAbsolutePath->isChecked()) << "the choices were changed during the run";
    const QByteArray bytes = readFile(out + "/started.m3u");
    // The file still starts with FF FE from index 2, and its lines are bare names, not absolute
    // paths.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE")) << "the encoding the run started with";
    QStringList expected = expectedAlbumLines(1, true);
    for (const QString& line : expectedAlbumLines(2, true))
        if (!expected.contains(line, Qt::CaseInsensitive))
            expected << line;
    EXPECT_EQ(linesOf(bytes), expected) << "bare names, the path option the run started with";
}

TEST_F(Runs, CommandLineGivesTheSameFilesAndRowsAsTheWindow) {
    const QString windowOut = dir->path() + "/cli-compare-window";
    const QString cliOut = dir->path() + "/cli-compare-cli";
    QDir().mkpath(windowOut);
    QDir().mkpath(cliOut);
    form.ProgramOptions.LastSelectedFolder = windowOut;
    form.radSelectedAlbums->setChecked(true);
    form.radSelectedFolder->setChecked(true);
    form.radRelativePath->setChecked(true);
    form.edM3uFilename->setText("same");
    // Index 3 in the window and --encoding UTF-7 below must give byte-identical files.
    form.cbEncoding->setCurrentIndex(3);
    {
        DialogAnswerer answers({"OK"});
        form.btnStartClick();
    }
    // There is no --database, so the command line reads from the same host and its selection.
    const CliRun cli = runCli({"--action", "selected-albums", "--folder", cliOut, "--name", "same", "--path",
                               "relative", "--encoding", "UTF-7"});
    EXPECT_EQ(cli.exitCode, 0) << cli.err.toStdString();
    QStringList expected = windowRowsAsText(*form.STG, 0);
    // Only the output folder differs, so swapping it must make the printed rows equal the window's
    // rows.
    expected.replaceInStrings(windowOut, cliOut);
    EXPECT_EQ(cli.rows, expected);
    EXPECT_EQ(readFile(cliOut + "/same.m3u"), readFile(windowOut + "/same.m3u"));
    EXPECT_EQ(QDir(cliOut).entryList(QDir::Files), QDir(windowOut).entryList(QDir::Files));
}

TEST_F(Runs, CommandLineRefusesToTouchAnExistingFileWithoutBeingTold) {
    const QString out = dir->path() + "/cli-existing";
    QDir().mkpath(out);
    QFile old(out + "/keep.m3u");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old.mp3\r\n");
    old.close();
    // Without --overwrite or --append, an existing playlist ends the run with code 2 before
    // anything is written.
    const CliRun refused = runCli({"--action", "all-playlists", "--folder", out, "--name", "keep"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("exists")) << refused.err.toStdString();
    EXPECT_EQ(readFile(out + "/keep.m3u"), QByteArray("old.mp3\r\n"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList({"keep.m3u"}));

    const CliRun appended = runCli({"--action", "all-playlists", "--folder", out, "--name", "keep", "--append",
                                    "--encoding", "ANSI"});
    EXPECT_EQ(appended.exitCode, 0) << appended.err.toStdString();
    EXPECT_TRUE(readFile(out + "/keep.m3u").startsWith("old.mp3\r\n"));
    // The appended run keeps the old first line and reports exactly one append.
    EXPECT_TRUE(appended.rows.filter("tracks appended to").size() == 1);
}

TEST(CommandLine, WithoutAHostItCannotStart) {
    ScopedHome home;
    // No host is started here, so the run cannot connect and exits with code 2.
    const CliRun run = runCli({"--action", "all-albums"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("Cannot connect to running instance of CATraxx.Dataserver!"));
    EXPECT_TRUE(run.err.contains("CATraxx must be running!"));
    // --album-folders with a playlist action is refused as a usage error, also with code 2.
    const CliRun wrong = runCli({"--action", "all-playlists", "--album-folders"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.err.contains("album actions only"));
}

// Damaged catalogues and odd files at the playlist's name, on the command
// line without a host: a clear error, and the playlist written before stays.
struct DamagedRuns : ::testing::Test {
    // Each test gets its own catalogue (seed 7, 3 albums) and a first good run. That run's
    // playlist, more than 10 lines long, is kept for comparison.
    void SetUp() override {
        jet::CatalogueOptions options;
        options.seed = 7;
        options.albums = 3;
        options.audioDir = (dir.path() + "/music").toStdString();
        jet::generateCatalogue(catalogue().toStdString(), options);
        QDir().mkpath(out());
        const CliRun first = run(catalogue(), {"--overwrite"});
        ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
        written = readFile(playlist());
        ASSERT_GT(written.count('\n'), 10);
    }
    QString catalogue() const { return dir.path() + "/cat.mdb"; }
    QString out() const { return dir.path() + "/out"; }
    QString playlist() const { return out() + "/all.m3u"; }
    // Every run is all-albums into out()/all.m3u with absolute paths, and `more` adds a mode.
    CliRun run(const QString& database, const QStringList& more = {}) const {
        return runCli(QStringList{"--database", database, "--action", "all-albums", "--folder", out(), "--name", "all",
                                  "--path", "absolute"} +
                      more);
    }
    // A copy of the catalogue with the first data page of the table that has
    // this column damaged as `damage` says.
    QString damagedCopy(const std::string& column, const std::function<void(std::string&, uint32_t)>& damage) {
        // Reads the good catalogue and finds the data pages of the table defining `column`. Only
        // the first page is damaged, in a copy, so the original stays intact for the next case.
        std::string file = jettest::readAll(catalogue().toStdString());
        const std::vector<uint32_t> pages =
            jettest::jetpages::dataPages(file, jettest::jetpages::definitionPage(file, column));
        EXPECT_FALSE(pages.empty());
        damage(file, pages.front());
        const QString path = dir.path() + "/damaged.mdb";
        jettest::writeAll(path.toStdString(), file);
        return path;
    }
    ScopedHome home;
    QTemporaryDir dir;
    QByteArray written;
};

TEST_F(DamagedRuns, AnUndecodableRowStopsTheRunBeforeAnyPlaylistIsReplaced) {
    // Overwrites the 16-bit value at row 0's position on the page.
    const auto badRow = [](std::string& b, uint32_t page) {
        jettest::jetpages::put16(b, jettest::jetpages::rowAt(b, page, 0), 0xffff);
    };
    // Overwrites only the first byte of the page.
    const auto badPage = [](std::string& b, uint32_t page) { b[page * jettest::jetpages::PageSize] = 0x03; };
    // Fills the whole page with zero bytes.
    const auto zeroedPage = [](std::string& b, uint32_t page) {
        b.replace(page * jettest::jetpages::PageSize, jettest::jetpages::PageSize, jettest::jetpages::PageSize, '\0');
    };
    const struct {
        const char* label;
        std::string column;
        std::function<void(std::string&, uint32_t)> damage;
        int exitCode;
        const char* table;
    } cases[] = {
        {"a track row", "Lyrics_PlainText", badRow, 1, "Track"},
        {"a lookup table's page", "TrackCustom04ID", badPage, 1, "TrackCustom04"},
        {"a zeroed track page", "Lyrics_PlainText", zeroedPage, 1, "Track"},
        {"the albums themselves", "NumberOfTracks", badPage, 2, "Album"},
    };
    // A damaged track or lookup table ends the run with code 1, damaged albums with code 2. Every
    // case must name the table and leave the earlier playlist byte for byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* mode : {"--overwrite", "--append"}) {
            // A fresh damaged copy is made for each mode, since damagedCopy rewrites damaged.mdb
            // from the good catalogue each time.
            const CliRun r = run(damagedCopy(c.column, c.damage), {mode});
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
            // The table message may come as a printed row or on stderr, so both are searched.
            const QString told = r.rows.join('\n') + r.err;
            EXPECT_TRUE(told.contains("Cannot read table " + QString(c.table) + " of")) << told.toStdString();
            EXPECT_FALSE(r.rows.join('\n').contains("tracks created in")) << told.toStdString();
            EXPECT_EQ(readFile(playlist()), written);
        }
    }
}

TEST_F(DamagedRuns, OddFilesAreRefusedWithoutWaitingAndProtectedOnesLeftAsTheyAre) {
    const QString fifo = dir.path() + "/fifo.mdb";
    // A FIFO named as the catalogue must be refused at once with code 2, not read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    CliRun r = run(fifo);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("is not a regular file")) << r.err.toStdString();

    QFile::remove(playlist());
    // A FIFO at the playlist's path is refused in both modes and names the playlist.
    ASSERT_EQ(::mkfifo(QFile::encodeName(playlist()).constData(), 0600), 0);
    for (const char* mode : {"--overwrite", "--append"}) {
        r = run(catalogue(), {mode});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(playlist() + " is not a regular file")) << r.err.toStdString();
    }
    QFile::remove(playlist());
    // A symbolic link to /dev/null at the playlist's name is refused, and it stays a link.
    ASSERT_TRUE(QFile::link("/dev/null", playlist()));
    r = run(catalogue(), {"--overwrite"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(QFileInfo(playlist()).isSymLink());

    QFile::remove(playlist());
    const QByteArray catalogueBefore = readFile(catalogue());
    for (const char* mode : {"--overwrite", "--append"}) {
        // Write permission is restored first so the file can be rewritten, then removed again to
        // leave the file read-only.
        QFile::setPermissions(playlist(), QFile::ReadOwner | QFile::WriteOwner);
        writeFile(playlist(), "other.mp3\r\n");
        QFile::setPermissions(playlist(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        r = run(catalogue(), {mode});
        // A read-only playlist fails with code 1 and the system's "Permission denied" text, and
        // its content stays unchanged.
        EXPECT_EQ(r.exitCode, 1) << mode;
        EXPECT_TRUE(r.err.contains(playlist() + ": Permission denied")) << r.err.toStdString();
        EXPECT_EQ(readFile(playlist()), QByteArray("other.mp3\r\n"));
    }
    // The catalogue is never written, and no extra file is left in the output folder; QDir::System
    // also lists FIFOs and links.
    EXPECT_EQ(readFile(catalogue()), catalogueBefore);
    EXPECT_EQ(QDir(out()).entryList(QDir::Files | QDir::System), QStringList({"all.m3u"}));
}

TEST_F(DamagedRuns, TabsAndLineBreaksInPrintedRowsAreEscaped) {
    // The folder name holds a real tab and a real newline.
    const QString folder = dir.path() + "/with\ttab and\nbreak";
    QDir().mkpath(folder);
    const CliRun r = runCli({"--database", catalogue(), "--action", "all-albums", "--folder", folder, "--name", "x",
                             "--path", "absolute"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Printed as backslash-t and backslash-n, so each printed row keeps exactly three tabs.
    const QString escaped = dir.path() + "/with\\ttab and\\nbreak/x.m3u";
    EXPECT_EQ(r.rows.filter("tracks created in\t" + escaped).size(), 1) << r.rows.join('\n').toStdString();
    for (const QString& row : r.rows) EXPECT_EQ(row.count('\t'), 3) << row.toStdString();
}

TEST_F(Runs, CommandLineIsZEMlistoItselfWithItsSettingsDataFolderAndLog) {
    // choices stored by the window: Unicode output and the log switched on
    f.dm.ProgramIni->WriteInteger("", "Encoding", 2);
    f.dm.ProgramIni->WriteBool("", "LogMode", true);
    // Logging in this process is off, so any new log text comes from the command line.
    f.dm.LogMode = false;
    const QString out = dir->path() + "/cli-identity";
    QDir().mkpath(out);
    // Only bytes written after this point are examined.
    const QByteArray logBefore = f.logBytes();
    const CliRun run = runCli({"--action", "selected-albums", "--folder", out, "--name", "ident"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(readFile(out + "/ident.m3u").startsWith("\xFF\xFE")) << "the stored encoding (Unicode) is used";
    const QString newLog = QString::fromUtf8(f.logBytes().mid(logBefore.size()));
    EXPECT_TRUE(newLog.contains("frmMain.btnStartClick")) << "the run logs into ZEMlisto's log";
    const QString dataFiles = f.home.documents() + "/ZEMdatafiles";
    // Only Temp and ZEMlisto exist under ZEMdatafiles. The command line creates no folder, result
    // folder or registry entry of its own.
    EXPECT_EQ(QDir(dataFiles).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"Temp", "ZEMlisto"}));
    EXPECT_FALSE(QFileInfo::exists(f.home.documents() + "/ZEMresultFiles/zemlisto-run"));
    EXPECT_FALSE(readFile(f.home.registryFile()).contains("zemlisto-run"));
}

TEST(CommandLine, NamesTheEditionItServes) {
    const struct {
        const char* path;
        const char* program;
    } cases[] = {
        {"/usr/bin/zemlisto-run", "ZEMlisto"},
        {"/usr/local/bin/zemlisto-runV", "ZEMlistoV"},
        {"C:/zem/zemlisto-runV.exe", "ZEMlistoV"},
        {"/opt/zemlisto-run-v", "ZEMlisto"},
    };
    // A trailing V on the base name, with or without .exe, selects ZEMlistoV, while
    // "zemlisto-run-v" does not.
    for (const auto& c : cases)
        EXPECT_EQ(CommandLineProgramName(c.path), QString(c.program)) << c.path;
}

TEST_F(Runs, CommandLineForTheVideoEditionKeepsItsHostVersionRule) {
    // A link named zemlisto-runV to the same binary makes it serve the V edition.
    const QString link = dir->path() + "/zemlisto-runV";
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(buildDir() + "/bin/zemlisto-run", link));
    QProcess p;
    p.start(link, {"--counts-only"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 2);
    // The V edition refuses the host's version with code 2, yet its ZEMlistoV data folder is still
    // created.
    EXPECT_TRUE(err.contains("Your CATraxx version (9.0.0.0) is not compatible with ZEMlistoV")) << err.toStdString();
    EXPECT_TRUE(QFileInfo(f.home.documents() + "/ZEMdatafiles/ZEMlistoV").isDir());
}

TEST_F(Runs, CommandLineRefusesASelectionTheWindowWouldHaveDisabled) {
    const struct {
        const char* selected;  // nullptr: the host's selection ("Album,1,2")
        const char* action;
        const char* message;
    } cases[] = {
        {"Playlist,1", "selected-albums", "The selection is of playlists: selected-albums needs a selection of albums."},
        {"", "selected-albums", "Nothing usable is selected: selected-albums needs a selection of albums"},
        {"Album", "selected-albums", "Nothing usable is selected"},
        {"Album,", "selected-albums", "Nothing usable is selected"},
        {"Track,3", "selected-albums", "Nothing usable is selected"},
        {"Album,99999", "selected-albums", "None of the selected albums is in the catalogue."},
        {nullptr, "selected-playlists", "The selection is of albums: selected-playlists needs a selection of playlists."},
    };
    const QString out = dir->path() + "/cli-refused";
    QDir().mkpath(out);
    // Cases with a selection bring their own --database and --selected; the null case uses the
    // host's "Album,1,2".
    for (const auto& c : cases) {
        QStringList args = {"--action", c.action, "--folder", out, "--name", "refused"};
        if (c.selected)
            args << "--database" << catalogue() << "--selected" << c.selected;
        const CliRun run = runCli(args);
        EXPECT_EQ(run.exitCode, 2) << c.action << " " << (c.selected ? c.selected : "(host)");
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_TRUE(run.rows.isEmpty()) << run.rows.join('|').toStdString();
    }
    // No refused case may create any file.
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList());
    // A fitting selection into the same folder succeeds, which shows the refusals came from the
    // selection.
    const CliRun fits = runCli({"--action", "selected-albums", "--folder", out, "--name", "fits", "--database",
                                catalogue(), "--selected", "Album,1"});
    EXPECT_EQ(fits.exitCode, 0) << fits.err.toStdString();
}

TEST_F(Runs, ClosingDuringARunStopsItBeforeTheDatabaseCloses) {
    form.radAllAlbums->setChecked(true);
    form.radAlbumFolder->setChecked(true);
    // The zero-delay timer fires from inside the run once it processes events. The close must
    // wait, with the database still open.
    QTimer::singleShot(0, &form, [this] {
        form.close();
        EXPECT_TRUE(form.isVisible()) << "the window waits for the run";
        EXPECT_TRUE(DM->CATdatabase) << "the database stays open while the run uses it";
    });
    form.btnStartClick();
    const QVector<Row> rows = gridRows(*form.STG);
    EXPECT_EQ(rows.first(), (Row{"", "Processing started", ""}));
    EXPECT_FALSE(rows.contains(Row{"", "Processing finished", ""}));
    // Fewer albums were read than exist, so the run stopped early.
    EXPECT_LT(form.slbProgress->Info(2).toInt(), allAlbumIds().size());
    // The close that was held back completes after the run returns, and only then is the database
    // closed.
    QTest::qWait(50);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(DM->CATdatabase);
}

TEST_F(Runs, ClosingDuringAPlaylistRunLeavesNoExportBehind) {
    const QString out = dir->path() + "/out-stopped";
    QDir().mkpath(out);
    form.ProgramOptions.LastSelectedFolder = out;
    form.radAllPlaylists->setChecked(true);
    form.edM3uFilename->setText("stopped");
    DialogAnswerer answers({"OK"});
    QTimer closeOnceRunning;
    // Checks on every event-loop turn until the run has begun, then closes the window exactly
    // once.
    QObject::connect(&closeOnceRunning, &QTimer::timeout, &form, [&] {
        if (!gridRows(*form.STG).contains(Row{"", "Processing started", ""}))
            return;
        closeOnceRunning.stop();
        form.close();
    });
    closeOnceRunning.start(0);
    form.btnStartClick();
    EXPECT_FALSE(gridRows(*form.STG).contains(Row{"", "Processing finished", ""}));
    // Fewer than the 5 generated playlists were read.
    EXPECT_LT(form.slbProgress->Info(3).toInt(), 5) << "not every playlist was read";
    EXPECT_EQ(QDir(f.dm.APPinformation.TempDir).entryList({"temporary*"}, QDir::Files), QStringList())
        << "exports asked for ahead are removed too";
}

TEST_F(Runs, AfterAMoveTheWindowKeepsItsPinnedSizeOnScreen) {
    form.PinnedHeight = 400;
    form.PinnedWidth = 600;
    // The window is moved partly off screen to the top left. WMExitSizeMove must place it at (10,
    // 10), restore the pinned 600 by 400 size, and store that position.
    form.move(-30, -20);
    form.resize(700, 500);
    form.WMExitSizeMove();
    EXPECT_EQ(form.pos(), QPoint(10, 10));
    EXPECT_EQ(form.size(), QSize(600, 400));
    EXPECT_EQ(f.dm.GlobalOptions.MainTop, 10);
    EXPECT_EQ(f.dm.GlobalOptions.MainLeft, 10);
    // The window starts 100 pixels from the right edge. The 600-wide window is pulled back so its
    // right edge meets the screen's, at x = width - 600.
    form.move(f.dm.APPinformation.ScreenWidth - 100, 50);
    form.WMExitSizeMove();
    EXPECT_EQ(form.x(), f.dm.APPinformation.ScreenWidth - 600) << "pulled back onto the screen";
}

namespace {
// Receives file URLs in place of the desktop, so a test sees what would have been opened.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};
}  // namespace

TEST_F(Runs, DoubleClicksOpenThePlaylistInTheEditorAndTheFolderInTheFileBrowser) {
    const QString editor = dir->path() + "/my editor.sh";
    const QString record = dir->path() + "/editor-args.txt";
    QFile script(editor);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script records its argument count and first argument. "1|/music/My Album/My Album.m3u"
    // shows the path with spaces arrived whole.
    script.write(QString("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record + "'\n").toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    f.dm.CATinformation.FavEditor = editor;

    form.AddResultRow({rkDefault, "m3u-file", "2 tracks created in", "/music/My Album/My Album.m3u", TRowPlace::PlaylistFile});
    form.AddResultRow({rkDefault, "audio", "2 audiofiles copied to", dir->path(), TRowPlace::AudioFolder});
    // a row is opened by what its place names, not by its action's text
    form.AddResultRow(rkDefault, "m3u-file", "not a place to open", "/music/My Album/My Album.m3u");
    form.STGDblClickCell(0, 2);
    QDeadlineTimer deadline(5000);
    // The editor runs as its own process. The test waits up to 5 seconds for its record, then
    // briefly for the write to finish.
    while (!QFile::exists(record) && !deadline.hasExpired())
        QTest::qWait(20);
    QTest::qWait(50);
    EXPECT_EQ(readFile(record), QByteArray("1|/music/My Album/My Album.m3u")) << "the path is one argument";

    UrlCatcher catcher;
    // The handler is installed only around the double-click, so other code keeps the default
    // handler.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    form.STGDblClickCell(1, 0);
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toLocalFile(), dir->path());

    // The host's default editor is a Windows program: the desktop opens the playlist.
    f.dm.CATinformation.FavEditor = "C:\\Windows\\Notepad.exe";
    const QString playlist = dir->path() + "/My Album.m3u";
    writeFile(playlist, "a.mp3\r\n");
    form.AddResultRow({rkDefault, "m3u-file", "1 tracks created in", playlist, TRowPlace::PlaylistFile});
    catcher.urls.clear();
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    // Row 2 was added without a place, so double-clicking it opens nothing despite its m3u-file
    // action.
    form.STGDblClickCell(2, 0);
    EXPECT_TRUE(catcher.urls.isEmpty()) << "the row naming nothing opens nothing";
    form.STGDblClickCell(3, 0);
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toLocalFile(), playlist);

    // An editor path that does not exist gives one error message for the playlist row.
    f.dm.CATinformation.FavEditor = dir->path() + "/no such editor";
    DialogAnswerer answers({"OK"});
    form.STGDblClickCell(0, 0);
    ASSERT_EQ(f.presenter->seen.size(), 1);
    EXPECT_EQ(f.presenter->seen[0].Markup, SmdMarkup(smdError, "Problem opening m3u-file!", "File not found"));
}

// The program itself, ended by the signals a desktop logout sends.
TEST(Program, TerminationSignalsCloseTheWindowWithItsCloseSteps) {
    QTemporaryDir catalogueDir;
    jet::CatalogueOptions options;
    options.seed = 5;
    options.albums = 3;
    options.playlists = 1;
    options.audioDir = (catalogueDir.path() + "/music").toStdString();
    const QString catalogue = catalogueDir.path() + "/cat.mdb";
    jet::generateCatalogue(catalogue.toStdString(), options);

    // Each signal gets its own settings, host and program instance. Each must end with a normal
    // exit and code 0 after the window's close steps.
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        DataModuleFixture f;
        f.dm.ProgramIni->WriteBool("", "CheckUpdates", false);
        f.dm.ProgramIni->WriteBool("", "LogMode", true);
        f.dm.ProgramIni->WriteString("", "LastM3uFilename", "kept name");
        const auto host = bus().startHost({"--database", catalogue});
        ASSERT_TRUE(host);

        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(buildDir() + "/bin/ZEMlisto");
        ASSERT_TRUE(program.waitForStarted(10000));
        QDeadlineTimer deadline(30000);
        // The program is ready once its show handler logs its exit; the test waits up to 30
        // seconds for that entry.
        while (!f.logEntries().contains("frmMain.FormShow - Exit") && !deadline.hasExpired())
            QTest::qWait(50);
        ASSERT_TRUE(f.logEntries().contains("frmMain.FormShow - Exit")) << f.logEntries().join('\n').toStdString();
        const QString hostTemp = f.dm.APPinformation.TmpServerDir;
        // A file is left in the host's temporary folder; closing must remove the folder along with
        // it.
        writeFile(hostTemp + "/picture.jpg", "left by the host");

        ::kill(program.processId(), sig);
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        const QStringList log = f.logEntries();
        EXPECT_TRUE(log.contains("frmMain.FormClose - Closed")) << log.join('\n').toStdString();
        EXPECT_TRUE(log.contains("TDM.DataModuleDestroy - Exit"));
        // The close steps save the window position, encoding and folder, and keep the stored file
        // name and log switch as they were.
        EXPECT_TRUE(f.dm.ProgramIni->ValueExists("WindowPosition", "frmMain.Top"));
        EXPECT_TRUE(f.dm.ProgramIni->ValueExists("WindowPosition", "frmMain.Left"));
        EXPECT_EQ(f.dm.ProgramIni->ReadInteger("", "Encoding", -1), 4);
        EXPECT_EQ(f.dm.ProgramIni->ReadString("", "LastM3uFilename", ""), "kept name");
        EXPECT_TRUE(f.dm.ProgramIni->ValueExists("", "LastSelectedFolder"));
        EXPECT_TRUE(f.dm.ProgramIni->ReadBool("", "LogMode", false));
        EXPECT_FALSE(QFileInfo::exists(hostTemp)) << "the host's temporary folder is removed";
        stopProcess(*host);
        PrivateBus::waitForNameGone("CATraxx.DataServer");
    }
}

#include "RunTest.moc"
