// Names on the device: what FAT refuses is made safe the same way for the
// files and for the playlists' lines, checked against a real FAT32 image
// written and listed by mtools.
#include "sync/SyncNames.h"
#include "sync/SyncPlan.h"
#include "tests/support/TestEnv.h"
#include "tests/sync/SyncTestSupport.h"

#include <gtest/gtest.h>

using namespace zemtest;

namespace {

TTrackDetails track(const QString& artist, const QString& album, int number, const QString& title) {
    TTrackDetails t;
    t.AlbumArtist = artist;
    t.Album = album;
    t.TrackNo = number;
    t.Title = title;
    t.TrackID = 7;
    return t;
}

}  // namespace

TEST(SyncNames, WhatFatRefusesIsMadeSafeAndMtoolsTakesItExactly) {
    ScopedHome home;
    synctest::FatImage fat(home.path() + "/fat.img");
    const struct {
        QString raw;
        QString safe;
        bool mtoolsTakesRaw;  // mtools refuses or alters the raw name
    } cases[] = {
        {"a:b", "a_b", false},
        {"What?", "What_", false},
        {"\"Quoted\" <x> | y * z", "_Quoted_ _x_ _ y _ z", false},
        {"back\\slash", "back_slash", false},
        {"Trailing dots...", "Trailing dots", true},  // mtools keeps them; Windows drops them
        {"Trailing blank ", "Trailing blank", false},
        {"tab\there", "tab_here", false},
        {"CON", "_CON", true},      // mtools takes it; Windows and FAT drivers there do not
        {"nul.txt", "_nul.txt", true},
        {"COM1", "_COM1", true},
        {"Björk", "Björk", true},   // left as it is: FAT keeps Unicode long names
        {"...", "_", false},
        {"Console", "Console", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FatSafeName(c.raw), c.safe) << c.raw;
        EXPECT_TRUE(fat.TakesExactly("n/" + FatSafeName(c.raw))) << c.safe;
        if (!c.mtoolsTakesRaw) {
            EXPECT_FALSE(fat.TakesExactly("r/" + c.raw)) << "the case shows nothing when FAT takes it as it is: " << c.raw;
        }
    }
    EXPECT_EQ(FatSafeName("Été", true), "Ete") << "folded for readers that know only ASCII";
    EXPECT_EQ(FatSafeName("e\u0301t\u00e9"), "\u00e9t\u00e9") << "NFC";
}

TEST(SyncNames, TrackPathsFollowTheTemplateAndStayWithinTheLimits) {
    ScopedHome home;
    synctest::FatImage fat(home.path() + "/fat.img");
    TSyncNameRules rules;
    EXPECT_EQ(SyncTrackPath(kDefaultSyncTemplate, track("AC/DC", "Live: 1992?", 3, "T.N.T."), ".FLAC", rules),
              "AC_DC/Live_ 1992_/03 T.N.T.flac");
    EXPECT_EQ(SyncTrackPath("{album}/{title}", track("", "", -1, ""), ".mp3", rules), "Unknown album/7.mp3");
    EXPECT_EQ(SyncTrackPath(kDefaultSyncTemplate, track("{album}", "{title}", 1, "{artist}"), ".mp3", rules),
              "{album}/{title}/01 {artist}.mp3")
        << "a value that looks like a field stays as it is";

    const QString longTitle = QString("Ünïcödé ").repeated(60) + QString::fromUtf8("\xF0\x9F\x8E\xB5");
    for (int limit : {256, 128, 40}) {
        rules.MaxPathChars = limit;
        const QString path = SyncTrackPath(kDefaultSyncTemplate, track(QString("Artist ").repeated(50), "Album", 1, longTitle),
                                           ".mp3", rules);
        EXPECT_LE(path.size(), limit) << path;
        EXPECT_TRUE(path.endsWith(".mp3")) << path;
        for (const QString& part : path.split('/')) {
            EXPECT_LE(part.size(), 255);
            EXPECT_FALSE(part.endsWith(' ') || part.endsWith('.')) << part;
            EXPECT_FALSE(part.back().isHighSurrogate()) << "never half a character";
        }
        EXPECT_TRUE(fat.TakesExactly(path)) << path;
    }
}

TEST(SyncNames, CaseClashesAreKeptApartAndFoldersNamedOneWay) {
    TSyncNamer namer{TSyncNameRules()};
    const struct {
        QString wanted;
        QString source;
        QString given;
    } cases[] = {
        {"ABBA/Gold/01 Waterloo.mp3", "/m/1", "ABBA/Gold/01 Waterloo.mp3"},
        {"Abba/Gold/02 SOS.mp3", "/m/2", "ABBA/Gold/02 SOS.mp3"},          // one folder, named as first given
        {"abba/gold/01 waterloo.mp3", "/m/3", "ABBA/Gold/01 waterloo (2).mp3"},  // another file, same name but case
        {"ABBA/Gold/01 Waterloo.mp3", "/m/1", "ABBA/Gold/01 Waterloo.mp3"},  // the same source again
        {"ABBA/Gold/01 WATERLOO.mp3", "/m/4", "ABBA/Gold/01 WATERLOO (3).mp3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(namer.Assign(c.wanted, c.source), c.given) << c.wanted;
}

// A name at the 255-byte limit that clashes still fits with its " (2)":
// the name gives up whole characters (a surrogate pair, a letter with its
// combining mark) from its end, never bytes of one.
TEST(SyncNames, ASuffixForAClashFitsTheByteLimitWithoutCuttingACharacter) {
    const QString han = QString::fromUtf8("日");             // 3 bytes, 1 unit
    const QString note = QString::fromUtf8("🎵");           // 4 bytes, 2 units
    const QString dotted = QString::fromUtf8("q\u0307");    // 3 bytes, a letter and its mark
    const struct {
        QString stem;  // with ".mp3", 255 UTF-8 bytes
        QString kept;  // what stays of it before " (2).mp3"
    } cases[] = {
        {han.repeated(83) + "ab", han.repeated(82)},
        {note.repeated(62) + "abc", note.repeated(61)},
        {dotted.repeated(83) + "ab", dotted.repeated(82)},
        {QString("x").repeated(251), QString("x").repeated(247)},
    };
    for (const auto& c : cases) {
        ASSERT_EQ((c.stem + ".mp3").toUtf8().size(), 255) << c.stem;
        TSyncNamer namer{TSyncNameRules()};
        const QString wanted = c.stem + ".mp3";
        ASSERT_EQ(namer.Assign(wanted, "/m/1"), wanted);
        const QString name = namer.Assign(wanted, "/m/2");
        EXPECT_LE(name.toUtf8().size(), 255) << name;
        EXPECT_EQ(name, c.kept + " (2).mp3");
    }
}

TEST(SyncNames, PlaylistsOfOneNameAndTheirLinesStayApart) {
    ScopedHome home;
    writeFile(home.path() + "/a.mp3", "a");
    writeFile(home.path() + "/b.mp3", "b");
    const auto group = [](const QString& source) {
        TSyncTrack t{source, track("Various", "Greatest Hits", 1, "#1 Hit")};
        return TSyncGroup{"Greatest Hits", 1, "Various", {t}};
    };
    TSyncOptions options;
    options.Target = home.path() + "/device";
    const TSyncPlan plan = MakeSyncPlan({group(home.path() + "/a.mp3"), group(home.path() + "/b.mp3")}, TSyncManifest(), options);
    ASSERT_EQ(plan.Playlists.size(), 2);
    EXPECT_EQ(plan.Playlists[0].Path, "Greatest Hits.m3u8");
    EXPECT_EQ(plan.Playlists[1].Path, "Greatest Hits (2).m3u8");
    EXPECT_EQ(plan.Playlists[0].Document.Entries[0].Line, "Various/Greatest Hits/01 #1 Hit.mp3");
    EXPECT_EQ(plan.Playlists[1].Document.Entries[0].Line, "Various/Greatest Hits/01 #1 Hit (2).mp3");
    EXPECT_EQ(SyncPlaylistLine("#1/x.mp3"), "./#1/x.mp3") << "never read as a comment";
}
