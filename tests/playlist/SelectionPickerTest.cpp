// Choosing a selection from the catalogue without a window: the lists read
// from a generated catalogue, the search, the limit and the selection text.
#include "catalogue/ZEMsql.h"
#include "playlist/Selection.h"
#include "playlist/SelectionPicker.h"
#include "tests/dao/JetTestSupport.h"
#include "tests/support/TestEnv.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace zemtest;

namespace {

// The IDs are out of order, two titles carry accents, and one album has no year. "1969" is album
// 9's year and album 12's title, so a search can hit either column.
std::vector<TCatalogueItem> sampleAlbums() {
    return {
        {9, "Abbey Road", "The Beatles", "1969"},
        {10, "Let It Be", "The Beatles", "1970"},
        {100, "Café Tacvba", "Café Tacuba", "1992"},
        {7, "Über Alles", "Dead Kennedys", ""},
        {12, "1969 Live", "Various", "2001"},
    };
}

// Any kind other than Albums gets the two playlists, IDs 3 and 5, in that order.
TSelectionPicker samplePicker() {
    return TSelectionPicker([](TPickKind kind) {
        if (kind == TPickKind::Albums)
            return sampleAlbums();
        return std::vector<TCatalogueItem>{{3, "Road trip", "", ""}, {5, "Sunday", "", ""}};
    });
}

// Reads the ID column row by row as the picker shows it, so the list follows the current filter
// and sort.
QList<int> shownIDs(TSelectionPicker& picker) {
    QList<int> ids;
    for (int r = 0; r < picker.Shown().rowCount(); ++r)
        ids << picker.Shown().index(r, TPickerItems::ID).data().toInt();
    return ids;
}

}  // namespace

// Album items must come in strictly rising ID order and carry the title, artist and year that
// LoadAlbum gives for the same ID.
TEST(CatalogueItems, AlbumsAreListedAsTheLoaderReadsThemAndPlaylistsAsTheFileHoldsThem) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/cat.mdb";
    jet::CatalogueOptions options;
    options.seed = 17;
    options.albums = 40;
    options.playlists = 14;
    jet::generateCatalogue(file.toStdString(), options);
    DAOLocalEngine engine;
    const std::unique_ptr<DAODatabase> db = engine.OpenDatabase(file);

    const std::vector<TCatalogueItem> albums = ReadAlbumItems(*db);
    ASSERT_EQ(albums.size(), 40u);
    int credited = 0;
    for (size_t i = 0; i < albums.size(); ++i) {
        const TCatalogueItem& item = albums[i];
        SCOPED_TRACE(item.ID);
        if (i > 0) {
            // A strict less-than also rules out a duplicate ID.
            EXPECT_LT(albums[i - 1].ID, item.ID);
        }
        TAlbumItem loaded;
        ASSERT_TRUE(LoadAlbum(*db, item.ID, loaded, TCatalogueFolders{}));
        EXPECT_EQ(item.Title, loaded.Title());
        EXPECT_EQ(item.Artist, loaded.Artist());
        EXPECT_EQ(item.Year, loaded.Released());
        // Counts artist texts that join several names. The check after the loop needs at least
        // one, so the catalogue really has albums credited to more than one artist.
        credited += item.Artist.contains(" feat. ") || item.Artist.contains(" with ") ? 1 : 0;
    }
    EXPECT_GT(credited, 0) << "the catalogue has albums with more than one artist";

    const jettest::Exported exported = jettest::mdbExport(file.toStdString(), "Playlist");
    // Position of the named column in the export header, used to pick cells out of each exported
    // row.
    const auto column = [&](const char* name) {
        return size_t(std::find(exported.header.begin(), exported.header.end(), name) - exported.header.begin());
    };
    std::vector<std::pair<int, QString>> expected;
    for (const auto& row : exported.rows)
        if (std::stoi(row[column("PlaylistType")]) < 2)
            expected.emplace_back(std::stoi(row[column("PlaylistID")]), QString::fromStdString(row[column("Name")]));
    std::sort(expected.begin(), expected.end());
    std::vector<std::pair<int, QString>> listed;
    for (const TCatalogueItem& item : ReadPlaylistItems(*db)) {
        listed.emplace_back(item.ID, item.Title);
        EXPECT_TRUE(item.Artist.isEmpty() && item.Year.isEmpty());
    }
    EXPECT_EQ(listed, expected);
    EXPECT_FALSE(listed.empty());
    // Fewer items than exported rows shows that some rows of type 2 or above exist and were
    // dropped.
    EXPECT_LT(listed.size(), exported.rows.size()) << "playlists of other types are left out";
}

TEST(SelectionPicker, SearchFindsEveryWordInAnyColumnIgnoringCase) {
    TSelectionPicker picker = samplePicker();
    // An empty host selection starts on albums with nothing chosen.
    picker.StartFrom("");
    const struct {
        const char* text;
        QList<int> ids;  // in the items' order
    } cases[] = {
        {"", {9, 10, 100, 7, 12}},
        {"beatles", {9, 10}},
        {"BEATLES  road", {9}},
        {"1969", {9, 12}},          // a year and a title
        {"10", {10, 100}},          // IDs
        {"café", {100}},
        {"CAFÉ tacuba", {100}},
        {"über", {7}},
        {"beatles 1992", {}},       // every word must match
        {"road\nthe", {9}},         // words are split at any white space
        {"kennedys dead", {7}},     // in any order
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each search replaces the last one rather than narrowing it. "10" matches album 10 and
        // album 100 because IDs match as text: "100" contains "10", while neither album's other
        // columns do.
        picker.Search(QString::fromUtf8(c.text));
        EXPECT_EQ(shownIDs(picker), c.ids);
    }
}

TEST(SelectionPicker, ChoicesSurviveTheSearchAndSortAndBecomeTheSelectionText) {
    TSelectionPicker picker = samplePicker();
    picker.StartFrom("");
    TPickerItems& items = picker.Items();
    EXPECT_EQ(picker.SelectionText(), "");
    picker.Search("beatles");
    ASSERT_EQ(picker.Shown().rowCount(), 2);
    // The "beatles" filter shows 9 then 10 in the items' order, so shown row 1 is Let It Be, ID
    // 10.
    const QModelIndex letItBe = picker.Shown().index(1, TPickerItems::Title);
    EXPECT_TRUE(picker.Shown().setData(letItBe, Qt::Checked, Qt::CheckStateRole));
    picker.Search("café");
    // Under the "café" filter the only shown row is ID 100.
    EXPECT_TRUE(picker.Shown().setData(picker.Shown().index(0, TPickerItems::Title), Qt::Checked, Qt::CheckStateRole));
    picker.Search("");
    EXPECT_EQ(items.ChosenCount(), 2);
    // Choices made under different filters stay on the items. The text is the kind followed by the
    // chosen IDs in item order, not in the order they were checked.
    EXPECT_EQ(picker.SelectionText(), "Album,10,100") << "in the items' order";

    // Sorted as text, descending would start with "9". Sorted as numbers it starts with 100.
    picker.Shown().sort(TPickerItems::ID, Qt::DescendingOrder);
    EXPECT_EQ(shownIDs(picker), QList<int>({100, 12, 10, 9, 7})) << "IDs sort as numbers";
    // The check state follows the item, so the top row, ID 100, is still checked after the sort.
    EXPECT_EQ(picker.Shown().index(0, TPickerItems::Title).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);

    // Switching kind clears every choice.
    picker.ShowKind(TPickKind::Playlists);
    EXPECT_EQ(items.ChosenCount(), 0) << "a selection is of one kind";
    EXPECT_EQ(items.headerData(TPickerItems::ID, Qt::Horizontal).toString(), "Playlist ID");
    // SetChosen takes row numbers, not IDs: row 1 of the playlists is ID 5.
    items.SetChosen({1}, true);
    EXPECT_EQ(picker.SelectionText(), "Playlist,5");
}

// Row r holds ID r + 1, which is what the ID checks at the end rely on.
TEST(SelectionPicker, NoMoreThanTwoHundredItemsCanBeChosen) {
    std::vector<TCatalogueItem> many;
    for (int id = 1; id <= 250; ++id)
        many.push_back({id, QString("Album %1").arg(id), "Artist", "2000"});
    TSelectionPicker picker([&](TPickKind) { return many; });
    picker.StartFrom("");
    TPickerItems& items = picker.Items();
    int refusals = 0;
    QObject::connect(&items, &TPickerItems::LimitReached, [&] { ++refusals; });

    QList<int> all;
    for (int r = 0; r < 250; ++r)
        all << r;
    // Asking for all 250 rows chooses rows 0 to 199, returns false and emits LimitReached once for
    // the whole call, not once per refused row.
    EXPECT_FALSE(items.SetChosen(all, true));
    EXPECT_EQ(items.ChosenCount(), kMaxSelectedItems);
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(items.IsChosen(199));
    EXPECT_FALSE(items.IsChosen(200));
    // With the selection full, checking a further row fails and emits LimitReached again.
    EXPECT_FALSE(items.setData(items.index(240, TPickerItems::Title), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(refusals, 2);

    // Unchoosing row 0 (ID 1) frees one place, so row 240 (ID 241) can be checked and the count is
    // back at the limit.
    EXPECT_TRUE(items.SetChosen({0}, false));
    EXPECT_TRUE(items.setData(items.index(240, TPickerItems::Title), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(items.ChosenCount(), kMaxSelectedItems);

    // the text the host gets is one the start-up reads back whole
    THostSelection selection;
    // BuildSelectionList reads the picker's text as the host would; a selection at the limit must
    // come back with no warning.
    selection.SelectionList = BuildSelectionList(picker.SelectionText(), selection);
    EXPECT_TRUE(TakeSelectionWarning(selection).isEmpty());
    EXPECT_EQ(selection.SelectedType, "Album");
    EXPECT_EQ(selection.SelectedCount, kMaxSelectedItems);
    // In item order the list holds IDs 2 to 200 and then 241, so it ends ",200,241)".
    EXPECT_TRUE(selection.SelectionList.endsWith(",200,241)")) << selection.SelectionList.right(20).toStdString();
}

TEST(SelectionPicker, StartsFromTheHostsSelection) {
    const struct {
        const char* selectedRecords;
        TPickKind kind;
        QList<int> chosen;
    } cases[] = {
        {"Album,10,7", TPickKind::Albums, {10, 7}},  // in the items' order
        {"Playlist,5", TPickKind::Playlists, {5}},
        {"Album,10,999", TPickKind::Albums, {10}},  // not in the catalogue
        {"Track,1", TPickKind::Albums, {}},
        {"Album,x", TPickKind::Albums, {}},
        {"", TPickKind::Albums, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selectedRecords);
        TSelectionPicker picker = samplePicker();
        // IDs the catalogue lacks, such as 999, are dropped. A kind other than Album or Playlist,
        // or an unreadable ID, leaves albums shown with nothing chosen.
        picker.StartFrom(c.selectedRecords);
        EXPECT_EQ(picker.Items().Kind(), c.kind);
        EXPECT_EQ(picker.Items().ChosenIDs(), c.chosen);
    }
    // 201 IDs is one more than the limit.
    QString tooMany = "Album";
    for (int id = 1; id <= 201; ++id)
        tooMany += "," + QString::number(id);
    TSelectionPicker picker = samplePicker();
    picker.StartFrom(tooMany);
    EXPECT_EQ(picker.Items().ChosenCount(), 0) << "a selection over the limit counts as none, as at start-up";
}
