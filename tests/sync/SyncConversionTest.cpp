// Conversion where the device cannot play a source: real audio made by
// ffmpeg, converted by the sync through ffmpeg, read back by ffprobe, named
// by the playlists with the new extension, reused while the source stays.
#include "sync/DeviceSync.h"
#include "tests/playlist/RecordingReporter.h"
#include "tests/support/TestEnv.h"
#include "tests/sync/SyncTestSupport.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace zemtest;

namespace {

// Waits up to a minute for the program; a non-zero exit fails the test with its stderr, and the
// trimmed stdout is returned.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << program << " " << args.join(' ') << ": " << QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A second of a tone in the codec's own container.
QString makeAudio(const QString& path, const QString& codec) {
    QDir().mkpath(QFileInfo(path).path());
    // The lavfi sine source gives a 440 Hz tone lasting one second; ffmpeg picks the container
    // from the path's extension.
    run("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", codec, path});
    return path;
}

// What ffprobe decodes of a file: its codec and length.
QString probe(const QString& path) {
    // csv=p=0 prints only the codec name of each stream, so a file with one audio stream yields a
    // single word such as "mp3".
    return run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", path});
}

TSyncTrack track(const QString& source, int number, const QString& title) {
    TSyncTrack t;
    t.Source = source;
    // TrackID and TrackNo both take the number, so each track is distinct and the file name starts
    // "01", "02", "03".
    t.Details.TrackID = number;
    t.Details.TrackNo = number;
    t.Details.Title = title;
    t.Details.Album = "Tones";
    t.Details.AlbumArtist = "Sine";
    t.Details.Seconds = 1;
    return t;
}

}  // namespace

TEST(SyncConversion, WhatTheDeviceCannotPlayIsConvertedAndNamedSoByThePlaylists) {
    ScopedHome home;
    const QString flac = makeAudio(home.path() + "/src/one.flac", "flac");
    const QString mp3 = makeAudio(home.path() + "/src/two.mp3", "libmp3lame");
    // A .flac file that is not audio makes the conversion fail for track 3.
    writeFile(home.path() + "/src/broken.flac", "not audio at all");
    const QList<TSyncGroup> groups{
        {"Tones", 1, "Sine", {track(flac, 1, "One"), track(mp3, 2, "Two"), track(home.path() + "/src/broken.flac", 3, "Broken")}}};

    TSyncOptions options;
    options.Target = home.path() + "/device";
    // The device plays only .mp3, so both FLAC sources need converting to MP3; the MP3 source is
    // copied as it is.
    options.Plays = {".mp3"};
    options.Convert = {"mp3", 128};
    RecordingReporter reporter;
    TSyncOutcome outcome = synctest::SyncOnce(groups, options, reporter);
    EXPECT_EQ(outcome.Plan.Conversions(), 2);
    EXPECT_EQ(outcome.Result.Copied, 2) << "the tone converted, the MP3 copied";
    // The target path is album artist, album, then a two-digit track number and the title.
    EXPECT_EQ(probe(options.Target + "/Sine/Tones/01 One.mp3"), "mp3");
    EXPECT_EQ(readFile(options.Target + "/Sine/Tones/02 Two.mp3"), readFile(mp3));
    EXPECT_FALSE(QFileInfo::exists(options.Target + "/Sine/Tones/03 Broken.mp3")) << "nothing of a failed conversion";
    EXPECT_TRUE(std::any_of(reporter.rows.cbegin(), reporter.rows.cend(), [](const ResultRow& r) {
        return r.kind == rkError && r.result == "Not converted: ffmpeg could not convert it (the log says which file)";
    }));
    const QStringList lines = synctest::PlaylistLines(options.Target + "/Tones.m3u8");
    EXPECT_EQ(lines, (QStringList{"Sine/Tones/01 One.mp3", "Sine/Tones/02 Two.mp3"}))
        << "the playlist names what the device holds (the broken one once it converts)";

    // Unchanged sources: the converted file is reused.
    outcome = synctest::SyncOnce(groups, options, reporter);
    // Second run: the converted tone and the copied MP3 are kept; only the broken file is planned
    // for conversion again.
    EXPECT_EQ(outcome.Plan.Count(TSyncStep::Keep), 2);
    EXPECT_EQ(outcome.Plan.Conversions(), 1) << "only the one that failed is tried again";

    // Opus only: lossy is not made lossy again unless asked for.
    options.Plays = {".opus"};
    options.Convert = {"opus", 0};
    outcome = synctest::SyncOnce(groups, options, reporter);
    EXPECT_EQ(outcome.Plan.NotPlayable, QStringList{mp3});
    EXPECT_EQ(probe(options.Target + "/Sine/Tones/01 One.opus"), "opus");
    EXPECT_FALSE(QFileInfo::exists(options.Target + "/Sine/Tones/01 One.mp3")) << "the sync's own MP3 is no longer wanted";
    EXPECT_FALSE(QFileInfo::exists(options.Target + "/Sine/Tones/02 Two.mp3"));
    // Allowing lossy to lossy makes the next run convert the MP3 source to Opus too, and the
    // playlist then names both Opus files.
    options.LossyToLossy = true;
    outcome = synctest::SyncOnce(groups, options, reporter);
    EXPECT_EQ(probe(options.Target + "/Sine/Tones/02 Two.opus"), "opus");
    EXPECT_EQ(synctest::PlaylistLines(options.Target + "/Tones.m3u8"),
              (QStringList{"Sine/Tones/01 One.opus", "Sine/Tones/02 Two.opus"}));
}
