/*
 * Checks the helpers that split a host path into file name and folder, join a folder and a name,
 * trim trailing separators and pick a separator, each following the form the path is written in,
 * Windows or POSIX.
 */
#include "platform/PathForms.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

TEST(PathForms, SplitJoinAndTrimHostPathsByTheirOwnForm) {
    const struct {
        const char* path;
        const char* fileName;
        const char* folder;
    } parts[] = {
        {"D:\\Music\\Album\\01 Song.mp3", "01 Song.mp3", "D:\\Music\\Album"},
        {"/home/u/Music/cat.mdb", "cat.mdb", "/home/u/Music"},
        {"Rock\\Album/02.mp3", "02.mp3", "Rock\\Album"},
        {"C:x.mp3", "x.mp3", ""},
        {"plain.mp3", "plain.mp3", ""},
    };
    // Either separator ends the folder, so "Rock\\Album/02.mp3" splits at the slash, and "C:x.mp3"
    // keeps no folder, not even its drive.
    for (const auto& c : parts) {
        EXPECT_EQ(platform::fileNamePart(c.path), QString(c.fileName)) << c.path;
        EXPECT_EQ(platform::folderPart(c.path), QString(c.folder)) << c.path;
    }
    const struct {
        const char* folder;
        const char* name;
        const char* joined;
    } joins[] = {
        {"/out", "list.m3u", "/out/list.m3u"},
        {"/out/", "list.m3u", "/out/list.m3u"},
        {"D:\\Music\\Album", "Album.m3u", "D:\\Music\\Album\\Album.m3u"},
        {"\\\\server\\share\\", "x.m3u", "\\\\server\\share\\x.m3u"},
        {"", "x.m3u", "x.m3u"},
        {"/out", "", "/out/"},
    };
    // The join uses the folder's own separator, adds one only when the folder lacks it, and an
    // empty folder yields the bare name.
    for (const auto& c : joins)
        EXPECT_EQ(platform::joinHostPath(c.folder, c.name), QString(c.joined)) << c.folder << " + " << c.name;
    // Every trailing separator goes, but a lone root "/" is kept.
    EXPECT_EQ(platform::withoutTrailingSeparators("/music//"), "/music");
    EXPECT_EQ(platform::withoutTrailingSeparators("D:\\Images\\"), "D:\\Images");
    EXPECT_EQ(platform::withoutTrailingSeparators("/"), "/");
    EXPECT_EQ(platform::separatorFor("D:\\x"), QChar('\\'));
    EXPECT_EQ(platform::separatorFor("/x"), QChar('/'));
}
