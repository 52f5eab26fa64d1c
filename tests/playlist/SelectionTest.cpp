/*
 * Checks three things. First, how the host's selection text becomes a parenthesised ID list while
 * the type and count are written into THostSelection. Second, which action is offered first from
 * six counts. Third, how an action's caption reads.
 */
#include "playlist/Selection.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

TEST(BuildSelectionList, TurnsTheHostSelectionIntoAnIdList) {
    QString twoHundred = "Album";
    for (int i = 1; i <= 200; ++i)
        twoHundred += "," + QString::number(i);
    // list is "Error" for refused text and "" for no IDs or too many. count is the number of
    // entries after the type, so "Album,1,2);DROP TABLE Album;--" counts 2 and "Album," counts 1.
    const struct {
        QString text;
        QString list;
        QString type;
        int count;
    } cases[] = {
        {"Album,12,15,33", "(12,15,33)", "Album", 3},
        {"Playlist, 7", "(7)", "Playlist", 1},
        {" Album ,1", "(1)", "Album", 1},
        {"Track,1,2", "Error", "Track", 0},
        {"album,1", "Error", "album", 0},
        {"Album,1,2);DROP TABLE Album;--", "Error", "Album", 2},
        {"Album,1 OR 1=1", "Error", "Album", 1},
        {"Album,-4", "Error", "Album", 1},
        {"Album,99999999999", "Error", "Album", 1},
        {"Album", "", "Album", 0},
        {"Album,", "Error", "Album", 1},
        {twoHundred, "(" + twoHundred.mid(6) + ")", "Album", 200},
        {twoHundred + ",201", "", "Album", 201},
    };
    for (const auto& c : cases) {
        THostSelection s;
        EXPECT_EQ(BuildSelectionList(c.text, s), c.list) << c.text.left(40).toStdString();
        EXPECT_EQ(s.SelectedType, c.type) << c.text.left(40).toStdString();
        EXPECT_EQ(s.SelectedCount, c.count) << c.text.left(40).toStdString();
    }
}

// Empty text returns "" and leaves the type and count untouched, whereas "Album" alone sets the
// count to 0.
TEST(BuildSelectionList, NothingSelectedKeepsThePreviousTypeAndCount) {
    THostSelection s;
    s.SelectedType = "Album";
    s.SelectedCount = 3;
    EXPECT_EQ(BuildSelectionList("", s), "");
    EXPECT_EQ(s.SelectedType, "Album");
    EXPECT_EQ(s.SelectedCount, 3);
}

TEST(InitialChoice, PrefersSelectedThenMarkedThenAll) {
    auto counts = [](std::array<int, 6> c) {
        TActionCounts a;
        a.counts = c;
        return a;
    };
    // order of the array: all, marked, selected albums; all, marked, selected playlists
    EXPECT_EQ(InitialChoice(counts({5, 2, 1, 4, 1, 0})), TAction::SelectedAlbums);
    EXPECT_EQ(InitialChoice(counts({5, 2, 0, 4, 1, 3})), TAction::SelectedPlaylists);
    EXPECT_EQ(InitialChoice(counts({5, 2, 0, 4, 1, 0})), TAction::MarkedAlbums);
    EXPECT_EQ(InitialChoice(counts({5, 0, 0, 4, 1, 0})), TAction::MarkedPlaylists);
    EXPECT_EQ(InitialChoice(counts({5, 0, 0, 4, 0, 0})), TAction::AllAlbums);
    EXPECT_EQ(InitialChoice(counts({0, 0, 0, 4, 0, 0})), TAction::AllPlaylists);
    EXPECT_FALSE(InitialChoice(counts({0, 0, 0, 0, 0, 0})).has_value());
    EXPECT_EQ(ActionCaption(TAction::SelectedAlbums, 3), "Selected albums (3)");
    EXPECT_EQ(ActionCaption(TAction::AllPlaylists, 12), "All playlists (12)");
}
