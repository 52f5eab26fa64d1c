/*
 * Checks that a default-constructed TAlbumItem and TTrackItem start with zero, empty and false
 * values. It also checks that each setter tried is read back unchanged by its getter, while a
 * property that was not set, such as Genre or Title, stays empty. The track test also copies the
 * record, to show the copy carries the audio path that was set.
 */
#include "catalogue/ZEM_classes.h"

#include <gtest/gtest.h>

TEST(TAlbumItem, FreshRecordIsEmptyAndPropertiesHoldWhatIsSet) {
    TAlbumItem album;
    EXPECT_EQ(album.AlbumID(), 0);
    EXPECT_EQ(album.Title(), "");
    EXPECT_EQ(album.Labelx(), "");
    EXPECT_EQ(album.Compilation(), "");
    EXPECT_EQ(album.ImageType(), 0);
    EXPECT_EQ(album.ImageSize(), 0);
    EXPECT_FALSE(album.Custom33());
    EXPECT_FALSE(album.SkipImage());
    EXPECT_FALSE(album.CompilationBool());
    EXPECT_EQ(album.ErrorMsg(), "");

    album.SetAlbumID(17);
    album.SetTitle("Abbey Road");
    album.SetLabelx("Apple");
    album.SetSkipImage(true);
    album.SetPlayingTime(2832);
    EXPECT_EQ(album.AlbumID(), 17);
    EXPECT_EQ(album.Title(), "Abbey Road");
    EXPECT_EQ(album.Labelx(), "Apple");
    EXPECT_TRUE(album.SkipImage());
    EXPECT_EQ(album.PlayingTime(), 2832);
    EXPECT_EQ(album.Genre(), "");
}

TEST(TTrackItem, FreshRecordIsEmptyAndPropertiesHoldWhatIsSet) {
    TTrackItem track;
    EXPECT_EQ(track.TrackID(), 0);
    EXPECT_EQ(track.AudioFilename(), "");
    EXPECT_EQ(track.BPM_str(), "");
    EXPECT_EQ(track.DiscCount(), 0);
    EXPECT_FALSE(track.Live());
    EXPECT_FALSE(track.SplitArtists());
    EXPECT_FALSE(track.SkipLookups());
    EXPECT_FALSE(track.Track2Digits());

    // A raw string keeps the backslashes of a Windows path literally, and the getter must hand the
    // same text back.
    track.SetAudioFilename(R"(C:\Music\01.mp3)");
    track.SetBPM(120);
    track.SetHidden(true);
    track.SetTotalSep("/");
    EXPECT_EQ(track.AudioFilename(), R"(C:\Music\01.mp3)");
    EXPECT_EQ(track.BPM(), 120);
    EXPECT_TRUE(track.Hidden());
    EXPECT_EQ(track.TotalSep(), "/");
    EXPECT_EQ(track.Title(), "");

    const TTrackItem copy = track;
    EXPECT_EQ(copy.AudioFilename(), track.AudioFilename());
}
