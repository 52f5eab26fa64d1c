// The query window under the offscreen platform: the count as the user types
// (and where a half-typed query is wrong), saved queries, writing a query's
// playlists, the entry beside the six actions, and saved query playlists
// written again when the catalogue file is replaced.
#include "app/uFrmMain.h"
#include "app/uFrmQuery.h"
#include "tests/app/AppTestSupport.h"
#include "tests/dao/JetTestSupport.h"
#include "tests/query/RowTextReporter.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <set>

using namespace zemtest;

namespace {

// Runs the event loop in 10 ms steps until done holds or the time is up. It then checks done once
// more, so a condition met on the last step still counts. The tests wait this way because the
// label changes some time after the typing.
bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QTest::qWait(10);
    return done();
}

// The tracks of the albums of one genre, counted from mdb-export's rows.
int tracksOfGenre(const std::string& file, const std::string& genre, bool liveOnly) {
    // The expected counts are worked out from the exported tables, apart from the query code:
    // genre name to GenreID, GenreID to albums by PrimaryGenreID, then albums to their tracks.
    const jettest::Exported genres = jettest::mdbExport(file, "Genre"), albums = jettest::mdbExport(file, "Album"),
                            tracks = jettest::mdbExport(file, "Track");
    const auto column = [](const jettest::Exported& e, const std::string& name) {
        return size_t(std::find(e.header.begin(), e.header.end(), name) - e.header.begin());
    };
    std::string id;
    for (const auto& row : genres.rows)
        if (row[column(genres, "Genre")] == genre)
            id = row[column(genres, "GenreID")];
    std::set<std::string> inGenre;
    for (const auto& row : albums.rows)
        if (row[column(albums, "PrimaryGenreID")] == id)
            inGenre.insert(row[column(albums, "AlbumID")]);
    int n = 0;
    for (const auto& row : tracks.rows)
        n += inGenre.count(row[column(tracks, "AlbumID")]) && (!liveOnly || row[column(tracks, "Live")] == "1");
    return n;
}

// Each test gets a fresh 40-album catalogue in its own temporary folder, generated with a fixed
// seed, and the data module is opened on it.
class QueryWindow : public ::testing::Test {
protected:
    void SetUp() override {
        generate(catalogue(), 40);
        f.dm.CATinformation.DBname = catalogue();  // as the host names it
        ASSERT_TRUE(f.dm.OpenDatabase(catalogue()));
    }
    void generate(const QString& path, int albums) {
        jet::CatalogueOptions options;
        options.seed = 77;
        options.albums = albums;
        options.audioDir = (dir.path() + "/music").toStdString();
        jet::generateCatalogue(path.toStdString(), options);
    }
    QString catalogue() const { return dir.path() + "/cat.mdb"; }
    // A window runner that does the work at once, on the calling thread, with the fixture's
    // reporter, and always reports that it ran. The reporter's rows can therefore be read right
    // after a click.
    TWindowRun recorded() {
        return [this](const std::function<void(TRunReporter&)>& work) {
            work(reporter);
            return true;
        };
    }
    DataModuleFixture f;
    QTemporaryDir dir;
    RowTextReporter reporter;
};

TEST_F(QueryWindow, CountsAsTheUserTypes) {
    TQueryEditor editor(f.dm);
    TFrmQuery form(editor, recorded());
    form.show();
    QTest::keyClicks(form.edQuery, "album.genre = \"Ja");
    ASSERT_TRUE(waitFor([&] { return form.lblCount->text().startsWith("Column"); }));
    // The label gives a one-based column: the unclosed quote at index 14 shows as Column 15.
    EXPECT_EQ(form.lblCount->text(), "Column 15: this text has no closing \"");
    QTest::keyClicks(form.edQuery, "zz\"");
    const int jazz = tracksOfGenre(catalogue().toStdString(), "Jazz", false);
    ASSERT_GT(jazz, 0);
    ASSERT_TRUE(waitFor([&] { return form.lblCount->text().endsWith("match"); })) << form.lblCount->text().toStdString();
    // The count shown must equal the one worked out from the exported tables.
    EXPECT_EQ(form.lblCount->text(), QString("%1 tracks match").arg(jazz));
    QTest::keyClicks(form.edQuery, " and track.live");
    const int live = tracksOfGenre(catalogue().toStdString(), "Jazz", true);
    ASSERT_TRUE(waitFor([&] { return form.lblCount->text() != QString("%1 tracks match").arg(jazz); }));
    // Exactly one match takes the singular wording.
    EXPECT_EQ(form.lblCount->text(), live == 1 ? QString("1 track matches") : QString("%1 tracks match").arg(live));
    QDir().mkpath(buildDir() + "/screenshots");
    form.grab().save(buildDir() + "/screenshots/query-window.png");
}

// The place of the error, as the query box marks it: the parser's place,
// kept inside the text.
TEST(QueryErrorSpan, ThePlaceTheParserNamesInsideTheText) {
    struct Case {
        const char* query;
        TQueryEditor::Span span;
    };
    // Spans are {start, length} in characters. The unknown field album.yeer spans its whole name,
    // {0, 10}; the stray word andd spans {18, 4}. A value missing at the end marks the last
    // character, index 12 of a 13-character text. A right query gives {0, 0}.
    const Case cases[] = {
        {"album.genre = \"Ja", {14, 1}},            // the quote that opens a text never closed
        {"album.yeer = 1960", {0, 10}},             // the unknown field
        {"album.year = 1960 andd track.live", {18, 4}},
        {"album.genre =", {12, 1}},                 // the value missing at the end: the last character
        {"album.genre = \"Jazz\"", {0, 0}},        // right: nothing
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.query);
        TQueryEditor::Count count;
        const query::ParseResult parsed = query::Parse(text);
        // Only a failed parse fills in the error place; otherwise the count keeps its defaults,
        // which ErrorSpan must turn into an empty span.
        if (!parsed.ok()) {
            count.errorPosition = parsed.error.position;
            count.errorLength = parsed.error.length;
        }
        const TQueryEditor::Span span = TQueryEditor::ErrorSpan(text, count);
        EXPECT_EQ(span.start, c.span.start) << c.query;
        EXPECT_EQ(span.length, c.span.length) << c.query;
    }
}

// Pixels of the mark's background in the query box.
int markedPixels(QLineEdit* edit) {
    const QImage image = edit->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == QColor(0xFF, 0xC8, 0xC8);
    return n;
}

TEST_F(QueryWindow, MarksThePlaceOfTheErrorInTheQueryBox) {
    TQueryEditor editor(f.dm);
    TFrmQuery form(editor, recorded());
    form.show();
    QTest::keyClicks(form.edQuery, "album.year = 1960 andd track.live");
    ASSERT_TRUE(waitFor([&] { return form.lblCount->text().startsWith("Column"); }));
    EXPECT_EQ(form.ErrorMark, (TQueryEditor::Span{18, 4}));
    // More than 40 such pixels shows the mark is painted in the box, not only held in ErrorMark.
    EXPECT_GT(markedPixels(form.edQuery), 40);
    // The text typed so far is still there and typing goes on after it.
    EXPECT_FALSE(form.edQuery->hasSelectedText());
    EXPECT_EQ(form.edQuery->cursorPosition(), form.edQuery->text().size());
    QDir().mkpath(buildDir() + "/screenshots");
    form.grab().save(buildDir() + "/screenshots/query-window-error.png");
    // Put right, the mark goes.
    form.edQuery->setCursorPosition(22);
    QTest::keyClick(form.edQuery, Qt::Key_Backspace);
    ASSERT_TRUE(waitFor([&] { return form.lblCount->text().endsWith("match"); })) << form.lblCount->text().toStdString();
    EXPECT_EQ(form.edQuery->text(), "album.year = 1960 and track.live");
    EXPECT_EQ(form.ErrorMark.length, 0);
    EXPECT_EQ(markedPixels(form.edQuery), 0);
}

// ChooseFolder is replaced so that no folder dialog opens and every playlist goes into out.
TEST_F(QueryWindow, SavesQueriesAndWritesTheirPlaylists) {
    TQueryEditor editor(f.dm);
    TFrmQuery form(editor, recorded());
    const QString out = dir.path() + "/out";
    QDir().mkpath(out);
    form.ChooseFolder = [&](const QString&) { return out; };
    form.BareNames = false;
    form.edQuery->setText("album.genre = \"Jazz\"");
    form.edName->setText("Jazz");
    QTest::mouseClick(form.btnSave, Qt::LeftButton);
    ASSERT_EQ(editor.Saved().size(), 1);
    // The saved entry holds the name and the query, with the other three fields left empty.
    EXPECT_EQ(editor.Saved().front(), (TSavedQuery{"Jazz", "album.genre = \"Jazz\"", "", "", ""}));
    EXPECT_EQ(form.cbSaved->currentText(), "Jazz");
    QTest::mouseClick(form.btnWrite, Qt::LeftButton);
    const QByteArray written = readFile(out + "/Jazz.m3u");
    // The playlist has one newline-ended line for each matching track.
    EXPECT_EQ(written.count('\n'), tracksOfGenre(catalogue().toStdString(), "Jazz", false));
    // The reporter row is accepted with either a tab or a space between the message and the path.
    EXPECT_TRUE(reporter.rows.join('\n').contains("tracks created in\t" + out + "/Jazz.m3u") ||
                reporter.rows.join('\n').contains("tracks created in " + out + "/Jazz.m3u"))
        << reporter.rows.join('\n').toStdString();
    // A saved query comes back with everything it was saved with.
    form.edQuery->clear();
    form.edName->clear();
    form.cbSaved->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice, so
    // the test emits it as a pick from the list would.
    emit form.cbSaved->activated(0);
    EXPECT_EQ(form.edQuery->text(), "album.genre = \"Jazz\"");
    EXPECT_EQ(form.edName->text(), "Jazz");
    QTest::mouseClick(form.btnDelete, Qt::LeftButton);
    // Delete removes the chosen saved query, leaving none.
    EXPECT_TRUE(editor.Saved().isEmpty());
}

TEST_F(QueryWindow, SavedQueryPlaylistsFollowTheCatalogueWhenAsked) {
    TQueryEditor editor(f.dm);
    const QString out = dir.path() + "/fresh";
    QDir().mkpath(out);
    // The fifth field is the folder this saved query's playlist is written to.
    ASSERT_TRUE(editor.Save({"Late", "album.id > 40", "", "", out}));
    editor.SetKeepsFresh(true);
    TQueryFreshness fresh([this] { return &f.dm; }, recorded(), [] { return false; },
                          [] { return TOutputEncoding::Utf8; }, nullptr);
    // A 20 ms poll means the 200 ms wait covers about ten checks, during which an unchanged file
    // must lead to no playlist.
    fresh.Poll.setInterval(20);
    QTest::qWait(200);
    EXPECT_FALSE(QFileInfo::exists(out + "/Late.m3u"));  // nothing changed yet
    // The new 44-album catalogue is generated under another name and then moved over the old file,
    // so the catalogue path changes its content at one stroke.
    generate(dir.path() + "/next.mdb", 44);
    ASSERT_TRUE(QFile::remove(catalogue()));
    ASSERT_TRUE(QFile::rename(dir.path() + "/next.mdb", catalogue()));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(out + "/Late.m3u"); }));
    EXPECT_GT(readFile(out + "/Late.m3u").count('\n'), 10);
}

TEST_F(QueryWindow, TheEntrySitsBesideTheSixActions) {
    TFrmMain form;
    // The entry is found among the action panel's children by its object name.
    auto* entry = form.paAction->findChild<QToolButton*>("btnQuery");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QString("Query\u2026"));
    // The entry may overlap no radio button and must lie inside the panel.
    for (QRadioButton* radio : form.paAction->findChildren<QRadioButton*>())
        EXPECT_FALSE(entry->geometry().intersects(radio->geometry())) << radio->objectName().toStdString();
    EXPECT_TRUE(form.paAction->rect().contains(entry->geometry()));
    form.show();
    QDir().mkpath(buildDir() + "/screenshots");
    form.grab().save(buildDir() + "/screenshots/main-window-query-entry.png");
}

}  // namespace
