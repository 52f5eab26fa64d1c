// Playlist files checked as each reader reads them: every line a reader
// would lose is named with its reason, lines that reach their file are not;
// the README's reader table is the rules table.
#include "playlist/PlaylistCheck.h"
#include "playlist/PlaylistOutput.h"
#include "tests/playlist/RecordingReporter.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zemtest;

namespace {

// A music folder with names readers stumble over.
class Music {
public:
    Music() {
        for (const char* name : {"A/b.mp3", "A/é.mp3", "A/#c.mp3", "A/d%41.mp3", "A/e f.mp3", "A/notes.txt", "top.mp3"})
            writeFile(root() + "/" + QString::fromUtf8(name), "audio");
    }
    QString root() const { return dir_.path() + "/music"; }
    QString outside() const { return dir_.path() + "/playlists"; }

private:
    QTemporaryDir dir_;
};

QList<int> failingLines(const TPlaylistCheck& check) {
    QList<int> lines;
    for (const TCheckedLine& line : check.Failures) lines << line.LineNo;
    return lines;
}

QByteArray utf16(const QString& text) {
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text) bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}

}  // namespace

TEST(ReaderCheck, EachReaderLosesTheLinesItsRulesSay) {
    Music m;
    const QByteArray a = (m.root() + "/A/").toUtf8();  // full paths into the album
    const QByteArray longName = QByteArray(260, 'x') + ".mp3";
    const struct {
        const char* reader;
        const char* file;  // "A/..." in the music folder, else outside it
        QByteArray bytes;
        QList<int> failing;
        const char* firstReason;  // a part of the first failure's reason
    } cases[] = {
        // MPD, playlist in the music folder: the mark costs line 1, lines start from the playlist,
        // ANSI and "\" name no song, full paths only inside the music folder.
        {"mpd", "A/p.m3u",
         "\xEF\xBB\xBF" "b.mp3\n#c.mp3\n./#c.mp3\n../top.mp3\nA/b.mp3\n" + a + "e f.mp3 \n\xE9.mp3\nsub\\b.mp3\n/elsewhere/x.mp3\n",
         {1, 5, 7, 8, 9}, "byte-order mark"},
        {"mpd", "A/p.m3u", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:1,b\nb.mp3\n", {}, ""},
        // A stored playlist: lines from the music folder, none above it; file:// inside the music folder.
        {"mpd", "s.m3u", "A/b.mp3\nb.mp3\n../music/top.mp3\n" + a + "#c.mp3\nfile://" + a + "b.mp3\nfile:///x/b.mp3\n",
         {2, 3, 6}, "no file"},
        {"mpd", "s.m3u8", "A/b.mp3\n", {1}, "does not read .m3u8"},
        {"mpd", "A/p.xspf",
         "<?xml version=\"1.0\"?>\n<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>\n"
         "<track><location>file://" + a + "e%20f.mp3</location></track>\n<track><location>b.mp3</location></track>\n"
         "<track><location>file://" + a + "b.mp3</location></track>\n</trackList></playlist>\n",
         {3}, "encoded XSPF location"},
        {"vlc", "A/p.m3u", a + "#c.mp3\r\n" + a + "d%41.mp3\r\nfile://" + a + "%23c.mp3\r\n" + a + "b.mp3\r\n\xE9.mp3\r\nb.mp3?\r\n",
         {1, 2, 6}, "\"#\""},
        {"mpv", "A/p.xspf", "<?xml version=\"1.0\"?><playlist><trackList><track><location>b.mp3</location></track></trackList></playlist>",
         {1}, "does not read .xspf"},
        {"mpv", "A/p.m3u", utf16(QString::fromUtf8("é.mp3\n../top.mp3\n")), {}, ""},
        {"mpv", "A/p.m3u", "\xE9.mp3\n#c.mp3\n", {1}, "encoding"},
        {"audacious", "A/p.m3u", utf16("b.mp3\n"), {1}, "UTF-16"},
        // Audacious decodes each line on its own, mark or not: the ANSI line and the UTF-8 one both hold.
        {"audacious", "A/p.m3u8", "\xEF\xBB\xBF" "b.mp3\n\xE9.mp3\n" + QString::fromUtf8("é.mp3\nb.mp3 \n  e f.mp3\n").toUtf8(), {4}, "blank"},
        {"jellyfin", "A/p.m3u8", "b.mp3 \nb.mp3\n", {1}, "blank"},
        {"navidrome", "A/p.m3u", "notes.txt\nb.mp3\n\xE9.mp3\n", {1, 3}, "extension"},
        {"rockbox", "A/p.m3u", "x/" + longName + "\nb.mp3\n", {1, 2}, "bytes"},
        {"rockbox", "A/p.m3u", QString::fromUtf8("é.mp3\n").toUtf8(), {1}, "encoding"},
        {"rockbox", "A/p.m3u", "\xEF\xBB\xBF" + QString::fromUtf8("é.mp3\r\n..\\top.mp3\r\n").toUtf8(), {}, ""},
        {"android", "A/p.m3u8", a + "b.mp3\nb.mp3\n", {1}, "full path"},
        {"windows", "A/p.m3u", "D:\\Music\\x.mp3\r\n..\\A\\b.mp3\r\n\xE9.mp3\r\n", {}, ""},
        {"kodi", "A/p.pls", "[playlist]\nFile1=smb://nas/music/x.mp3\nFile2=..\\top.mp3\nFile3=gone.mp3\nNumberOfEntries=3\n", {4}, "no file"},
    };
    for (const auto& c : cases) {
        const QString where = QString::fromUtf8(c.file).startsWith("A/") ? m.root() : m.outside();
        const QString file = where + "/" + QString::fromUtf8(c.file);
        writeFile(file, c.bytes);
        const TPlaylistCheck check = CheckPlaylistFile(file, *ReaderRulesFor(c.reader), {m.root()});
        const std::string label = std::string(c.reader) + " " + c.file + ": " + c.bytes.left(60).toStdString();
        EXPECT_TRUE(check.Error.isEmpty()) << label;
        EXPECT_EQ(failingLines(check), c.failing) << label;
        EXPECT_EQ(check.Reached + check.Failures.size(), check.LinesRead) << label;
        if (!check.Failures.isEmpty()) {
            EXPECT_TRUE(check.Failures.first().Reason.contains(QString::fromUtf8(c.firstReason))) << label << " -> "
                                                                                                  << check.Failures.first().Reason.toStdString();
        }
        QFile::remove(file);
    }
}

TEST(ReaderCheck, AFileThatCannotBeReadIsSaid) {
    const TPlaylistCheck check = CheckPlaylistFile("/nonexistent/x.m3u", *ReaderRulesFor("mpv"), {});
    EXPECT_FALSE(check.Error.isEmpty());
    EXPECT_FALSE(check.Passes());
}

// The README's reader table is made from the rules: it says nothing they do not.
TEST(ReaderCheck, TheReadmeTableIsTheRulesTable) {
    const QString readme = QString::fromUtf8(readFile(QStringLiteral(ZEM_SOURCE_DIR "/README.md")));
    const QString start = "<!-- reader table: zemlisto-run --check list -->\n";
    const QString end = "<!-- end of reader table -->";
    const qsizetype from = readme.indexOf(start);
    ASSERT_GE(from, 0);
    const qsizetype to = readme.indexOf(end, from);
    ASSERT_GT(to, from);
    EXPECT_EQ(readme.mid(from + start.size(), to - from - start.size()), ReaderTableMarkdown());
    for (const char* word : {"mpd", "mpv", "vlc", "audacious", "navidrome", "jellyfin", "kodi", "rockbox", "android", "windows"})
        EXPECT_TRUE(ReaderRulesFor(word).has_value()) << word;
}

// The notice of lines that name no file counts the lines as the file holds
// them: in ANSI a letter outside Windows-1252 is "?" there.
TEST(ReaderCheck, TheMissingLinesNoticeCountsTheLinesAsWritten) {
    Music m;
    writeFile(m.root() + "/A/日本.mp3", "audio");
    for (const TOutputEncoding encoding : {TOutputEncoding::Ansi, TOutputEncoding::Utf8}) {
        RecordingReporter reporter;
        TPlaylistOutput out(reporter);
        out.Encoding = encoding;
        out.SelectedFolder = m.outside();
        QDir().mkpath(m.outside());
        reporter.answerAppend = false;
        out.OpenPlaylistFile("list");
        for (const char* name : {"A/日本.mp3", "A/é.mp3", "A/b.mp3"}) out.AddTrack(m.root() + "/" + QString::fromUtf8(name), false, nullptr);
        out.SavePlaylistFile();
        out.ReportMissingLines();
        const QList<ResultRow> expected =
            encoding == TOutputEncoding::Ansi
                ? QList<ResultRow>{{2, "m3u-file", "1 lines name no file on this computer", out.M3UFileName}}
                : QList<ResultRow>{};
        EXPECT_EQ(reporter.rows, expected);
        out.ReleaseTrackList();
    }
}

// Only a copy gets a folded name: with album folders nothing is copied, and
// the line names the file as it is.
TEST(ReaderCheck, AsciiFoldingFollowsTheCopiesOnly) {
    TPlaylistChoices car;
    car.PathStyle = TPathStyle::BareNames;
    car.AsciiFold = true;
    for (const QString& folder : {QString("/stick"), QString()}) {
        RecordingReporter reporter;
        TPlaylistOutput out(reporter);
        out.Choices = car;
        out.SelectedFolder = folder;
        const bool copies = out.AddTrack(QString::fromUtf8("/music/A/Été.mp3"), false, nullptr);
        EXPECT_TRUE(copies);
        EXPECT_EQ(out.TrackList.at(0), folder.isEmpty() ? QString::fromUtf8("Été.mp3") : QString("Ete.mp3"));
    }
}
