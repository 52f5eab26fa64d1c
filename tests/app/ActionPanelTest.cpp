/*
 * Tests the main window's action choices against a generated catalogue and a started host.
 * CatalogueFacts reads the expected IDs and mark counts straight from the catalogue file with
 * mdbtools, independent of the program. Each case starts the host with a "--selected" value and
 * runs the window's start-up through startWith. It then checks the six radio labels, which action
 * and folder choice are checked, what is enabled, and any message shown. The catalogue is made
 * once per suite. Every host is stopped, and its bus name waited out, before the next one starts.
 */
#include "app/uFrmMain.h"
#include "tests/app/AppTestSupport.h"
#include "tests/dao/JetTestSupport.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zemtest;

namespace {

// The catalogue's IDs and marks as mdbtools reads them.
struct CatalogueFacts {
    // Columns are found by header name, so the export's column order does not matter.
    explicit CatalogueFacts(const QString& file) {
        const auto albums = jettest::mdbExport(file.toStdString(), "Album");
        const size_t albumId = columnOf(albums, "AlbumID"), albumMarked = columnOf(albums, "Marked");
        for (const auto& row : albums.rows) {
            albumIds << QString::fromStdString(row[albumId]).toInt();
            // A row counts as marked only when its Marked field is exactly "1".
            markedAlbums += row[albumMarked] == "1" ? 1 : 0;
        }
        const auto playlists = jettest::mdbExport(file.toStdString(), "Playlist");
        const size_t id = columnOf(playlists, "PlaylistID"), type = columnOf(playlists, "PlaylistType"),
                     marked = columnOf(playlists, "Marked");
        for (const auto& row : playlists.rows) {
            // Playlists of type 2 or above are skipped. The test expects "All playlists" to count
            // only the rest.
            if (std::stoi(row[type]) >= 2)
                continue;
            listedPlaylistIds << QString::fromStdString(row[id]).toInt();
            markedPlaylists += row[marked] == "1" ? 1 : 0;
        }
    }
    static size_t columnOf(const jettest::Exported& e, const std::string& name) {
        // A name that is not in the header gives header.size(), one past the last column.
        return size_t(std::find(e.header.begin(), e.header.end(), name) - e.header.begin());
    }
    QList<int> albumIds, listedPlaylistIds;
    int markedAlbums = 0, markedPlaylists = 0;
};

struct ActionPanel : ::testing::Test {
    static void SetUpTestSuite() {
        catalogueDir = new QTemporaryDir;
        jet::CatalogueOptions options;
        // The seed and album count are fixed, but the expected counts are still read back from the
        // file through CatalogueFacts.
        options.seed = 7;
        options.albums = 12;
        jet::generateCatalogue(catalogue().toStdString(), options);
    }
    static void TearDownTestSuite() { delete catalogueDir; }
    static QString catalogue() { return catalogueDir->path() + "/cat.mdb"; }
    void TearDown() override {
        if (host)
            stopProcess(*host);
        // The next host may start only after the previous one's bus name is gone.
        PrivateBus::waitForNameGone("CATraxx.DataServer");
    }
    // Starts the host with a selection and runs the window's start-up.
    void startWith(const QString& selected, DataModuleFixture& f, TFrmMain& form) {
        // The ASSERTs in this helper return only from startWith; the test body carries on after a
        // failure.
        host = bus().startHost({"--database", catalogue(), "--selected", selected});
        ASSERT_TRUE(host);
        ASSERT_TRUE(form.CheckSingleInstance());
        form.FormCreate();
        ASSERT_FALSE(f.dm.EarlyExit) << f.dm.ErrorText1.toStdString() << " / " << f.dm.ErrorText2.toStdString();
    }
    static inline QTemporaryDir* catalogueDir = nullptr;
    std::unique_ptr<QProcess> host;
};

}  // namespace

TEST_F(ActionPanel, CountsAndInitialChoiceFollowTheHostSelection) {
    const CatalogueFacts facts(catalogue());
    ASSERT_GE(facts.albumIds.size(), 3);
    ASSERT_GE(facts.listedPlaylistIds.size(), 1);
    // Builds "Album,1,...,201": 201 IDs, one more than the 200 the message allows.
    QString tooMany = "Album";
    for (int i = 1; i <= 201; ++i)
        tooMany += "," + QString::number(i);
    // 999999 is not among the 12 generated albums, so only two of the three IDs count as selected.
    const QString someAlbums = QString("Album,%1,%2,999999").arg(facts.albumIds[0]).arg(facts.albumIds[2]);
    // The space after the comma is part of the case: the one ID must still be counted.
    const QString onePlaylist = QString("Playlist, %1").arg(facts.listedPlaylistIds[0]);
    // With no usable selection, the start choice is marked albums if any are marked, else marked
    // playlists if any, else all albums.
    const TAction markedOrAll = facts.markedAlbums ? TAction::MarkedAlbums
                                : facts.markedPlaylists ? TAction::MarkedPlaylists : TAction::AllAlbums;
    const struct {
        QString selected;
        int selectedAlbums;
        int selectedPlaylists;
        TAction initial;
        QString message;
    } cases[] = {
        {someAlbums, 2, 0, TAction::SelectedAlbums, ""},
        {onePlaylist, 0, 1, TAction::SelectedPlaylists, ""},
        {"", 0, 0, markedOrAll, ""},
        {"Track,1,2", 0, 0, markedOrAll, "The selected items are not albums or playlists!"},
        {"Album,1);DELETE", 0, 0, markedOrAll, "The selected items are not albums or playlists!"},
        {tooMany, 0, 0, markedOrAll, "The selected items (201) exeeds the maximum of 200!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected.left(30).toStdString());
        DataModuleFixture f;
        TFrmMain form;
        // "Continue" answers the information message that the refused cases show.
        DialogAnswerer answers({"Continue"});
        startWith(c.selected, f, form);
        if (c.message.isEmpty()) {
            // seen holds every message of this start, so an accepted selection must have shown
            // none.
            EXPECT_TRUE(f.presenter->seen.isEmpty());
        } else {
            ASSERT_EQ(f.presenter->seen.size(), 1);
            EXPECT_EQ(f.presenter->seen[0].Markup, SmdMarkup(smdInformation, c.message, ""));
        }
        EXPECT_EQ(form.radAllAlbums->text(), QString("All albums (%1)").arg(facts.albumIds.size()));
        EXPECT_EQ(form.radMarkedAlbums->text(), QString("Marked albums (%1)").arg(facts.markedAlbums));
        EXPECT_EQ(form.radSelectedAlbums->text(), QString("Selected albums (%1)").arg(c.selectedAlbums));
        EXPECT_EQ(form.radAllPlaylists->text(), QString("All playlists (%1)").arg(facts.listedPlaylistIds.size()));
        EXPECT_EQ(form.radmarkedPlaylists->text(), QString("Marked playlists (%1)").arg(facts.markedPlaylists));
        EXPECT_EQ(form.radSelectedPlaylists->text(), QString("Selected playlists (%1)").arg(c.selectedPlaylists));
        // A "Selected ..." choice is enabled only when its count is above zero.
        EXPECT_EQ(form.radSelectedAlbums->isEnabled(), c.selectedAlbums > 0);
        EXPECT_EQ(form.radSelectedPlaylists->isEnabled(), c.selectedPlaylists > 0);
        EXPECT_TRUE(form.ActionRadio(c.initial)->isChecked());
        const bool playlist = IsPlaylistAction(c.initial);
        // A playlist action checks the selected-folder choice and enables the m3u name; an album
        // action checks the album-folder choice.
        EXPECT_EQ(form.radSelectedFolder->isChecked(), playlist);
        EXPECT_EQ(form.radAlbumFolder->isChecked(), !playlist);
        EXPECT_EQ(form.edM3uFilename->isEnabled(), playlist);
        form.FormClose();
        // Each case gets a host of its own, so this one is stopped and its name waited out inside
        // the loop.
        stopProcess(*host);
        PrivateBus::waitForNameGone("CATraxx.DataServer");
    }
}

TEST_F(ActionPanel, AlbumFolderIsRefusedWhilePlaylistsAreChosen) {
    DataModuleFixture f;
    TFrmMain form;
    DialogAnswerer answers({"Continue"});
    startWith("", f, form);
    // The screenshot is taken right after start-up, before any choice is changed.
    form.grab().save(buildDir() + "/screenshots/main-started.png");
    form.radAllPlaylists->setChecked(true);
    EXPECT_TRUE(form.radSelectedFolder->isChecked());
    EXPECT_TRUE(form.edM3uFilename->isEnabled());
    // Asking for the album folder while playlists are chosen shows one information message and
    // keeps the selected-folder choice.
    form.radAlbumFolder->setChecked(true);
    ASSERT_EQ(f.presenter->seen.size(), 1);
    EXPECT_EQ(f.presenter->seen[0].Markup, SmdMarkup(smdInformation, "Not allowed when playlists are selected!", ""));
    EXPECT_TRUE(form.radSelectedFolder->isChecked());
    // Going back to albums does not move the folder choice. Only after that is the album folder
    // accepted, with no new message and the m3u name disabled.
    form.radAllAlbums->setChecked(true);
    EXPECT_TRUE(form.radSelectedFolder->isChecked()) << "an album choice leaves the folder choice alone";
    form.radAlbumFolder->setChecked(true);
    EXPECT_FALSE(form.edM3uFilename->isEnabled());
    EXPECT_EQ(f.presenter->seen.size(), 1);
    // Typing the m3u name updates the program options at once, with no other step.
    form.edM3uFilename->setText("party");
    EXPECT_EQ(form.ProgramOptions.Lastm3uFilename, "party");
    // Entry 2 of the encoding box maps to TOutputEncoding::Unicode.
    form.cbEncoding->setCurrentIndex(2);
    EXPECT_EQ(form.OutputEncoding, TOutputEncoding::Unicode);
    form.FormClose();
}
