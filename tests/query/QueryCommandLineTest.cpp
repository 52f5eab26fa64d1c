// zemlisto-run's query playlists on generated catalogues: the same bytes as
// an album run of the same tracks in every format and path form, the order
// asked for, one playlist per group, saved queries, and --watch writing again
// only the playlists whose tracks changed when the catalogue file is replaced.
#include "tests/support/TestEnv.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zemtest;

namespace {

// Fixture for the zemlisto-run tests: each test gets its own temporary directory with a six-album
// catalogue already generated into it. home_ is declared before dir_, so it is constructed first
// and destroyed after the directory.
class QueryCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // The catalogue is written inside dir_, so generation must not start if the temporary
        // directory could not be created.
        ASSERT_TRUE(dir_.isValid());
        generate(catalogue(), 6);
    }
    // The seed stays fixed, so a given album count always yields the same catalogue. The watch
    // test depends on this when it regenerates with eight albums and expects the first six to
    // match the originals.
    void generate(const QString& path, int albums) const {
        jet::CatalogueOptions options;
        options.seed = 4242;
        options.albums = albums;
        options.audioDir = (dir_.path() + "/music").toStdString();
        jet::generateCatalogue(path.toStdString(), options);
    }
    QString catalogue() const { return dir_.path() + "/cat.mdb"; }
    // mkpath also succeeds when the folder already exists, so calling this again with the same
    // name returns the same folder. The group test reuses "alone" that way.
    QString folder(const QString& name) const {
        QDir().mkpath(dir_.path() + "/" + name);
        return dir_.path() + "/" + name;
    }
    // Every call through run names the fixture catalogue. The "--saved list" check in the
    // saved-query test calls runCommandLine directly, so it passes no database.
    CliResult run(const QStringList& args) const { return runCommandLine(QStringList{"--database", catalogue()} + args); }

    ScopedHome home_;
    QTemporaryDir dir_;
};

// One format and path-form combination, plus the extension the written playlist is expected to
// have. extm3u still ends in ".m3u".
struct Output {
    const char* format;
    const char* path;
    const char* extension;
};

TEST_F(QueryCommandLine, SameBytesAsAnAlbumRunOfTheSameTracks) {
    const QList<Output> outputs = {{"m3u", "absolute", ".m3u"},     {"extm3u", "absolute", ".m3u"},
                                   {"m3u8", "from-playlist", ".m3u8"}, {"pls", "absolute", ".pls"},
                                   {"xspf", "from-playlist", ".xspf"}, {"m3u", "relative", ".m3u"}};
    int n = 0;
    for (const Output& o : outputs) {
        // Both declarators read n before it is incremented, in declaration order. So albums0 pairs
        // with query0, albums1 with query1, and so on, and every combination gets fresh folders.
        const QString albums = folder(QString("albums%1").arg(n)), query = folder(QString("query%1").arg(n++));
        const QStringList common = {"--name", "Same", "--format", o.format, "--path", o.path};
        // The selection "Album,2,3,5" and the query "album.id 2..3 or album.id = 5" are meant to
        // pick the same three albums. The playlist and file listing must then match byte for byte.
        const CliResult albumRun =
            run(QStringList{"--action", "selected-albums", "--selected", "Album,2,3,5", "--folder", albums} + common);
        ASSERT_EQ(albumRun.exitCode, 0) << albumRun.err.toStdString();
        const CliResult queryRun = run(QStringList{"--query", "album.id 2..3 or album.id = 5", "--folder", query} + common);
        ASSERT_EQ(queryRun.exitCode, 0) << queryRun.err.toStdString();
        const QByteArray expected = readFile(albums + "/Same" + o.extension);
        // Requiring more than 20 lines stops two empty or near-empty playlists from passing the
        // equality check trivially.
        EXPECT_GT(expected.count('\n'), 20) << o.format;
        EXPECT_EQ(readFile(query + "/Same" + o.extension), expected) << o.format << " " << o.path;
        // Bare names copy the audio files beside the playlist, as the album run does.
        EXPECT_EQ(QDir(query).entryList(QDir::Files), QDir(albums).entryList(QDir::Files)) << o.format << " " << o.path;
    }
}

// Orders by descending track length and reads each <duration> value back, in document order, from
// the XSPF output.
TEST_F(QueryCommandLine, OrderedByAnyField) {
    const QString out = folder("ordered");
    const CliResult r = run({"--query", "track.length > 0", "--order", "track.length desc", "--folder", out, "--name",
                             "Longest", "--format", "xspf", "--path", "absolute"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString text = QString::fromUtf8(readFile(out + "/Longest.xspf"));
    static const QRegularExpression duration("<duration>(\\d+)</duration>");
    QList<int> lengths;
    for (auto m = duration.globalMatch(text); m.hasNext();) lengths << m.next().captured(1).toInt();
    ASSERT_GT(lengths.size(), 40);
    // The check reads the list through reverse iterators, so forward order must be non-increasing.
    // For example, 300,250,250,100 reversed is 100,250,250,300, which is sorted, and ties are
    // allowed.
    EXPECT_TRUE(std::is_sorted(lengths.rbegin(), lengths.rend()));
    // is_sorted would also accept a list whose lengths are all equal, so the first and last values
    // must differ.
    EXPECT_NE(lengths.front(), lengths.back());
}

TEST_F(QueryCommandLine, OnePlaylistPerGroupNamedFromTheValue) {
    const QString groups = folder("groups");
    const CliResult r = run({"--query", "not track.live", "--group-by", "album.decade", "--folder", groups, "--name",
                             "Decade", "--path", "absolute"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList files = QDir(groups).entryList(QDir::Files);
    ASSERT_GE(files.size(), 2);
    for (const QString& file : files) {
        // No --format is given, so each group file is expected to be an .m3u named "<name> -
        // <decade>s". For example, "Decade - 1970s.m3u" captures "1970".
        static const QRegularExpression name("^Decade - (\\d{3}0)s\\.m3u$");
        const auto m = name.match(file);
        ASSERT_TRUE(m.hasMatch()) << file.toStdString();
        // Each group holds what the query for its value alone finds.
        const QString alone = folder("alone");
        const QString decade = m.captured(1);
        const CliResult single = run({"--query", "not track.live and album.decade = " + decade, "--folder", alone,
                                      "--name", file.chopped(4), "--path", "absolute"});
        ASSERT_EQ(single.exitCode, 0) << single.err.toStdString();
        EXPECT_EQ(readFile(groups + "/" + file), readFile(alone + "/" + file)) << file.toStdString();
    }
}

TEST_F(QueryCommandLine, WrongQueriesWriteNothingAndSayWhere) {
    const QString out = folder("wrong");
    // Three bad queries: valid text followed by trailing statement text, a range whose bounds are
    // reversed, and 500 unclosed opening parentheses.
    for (const QString& q : {QString("album.title = \"x\"; DROP TABLE Track"), QString("album.year 1970..1960"),
                             QString("(").repeated(500) + "track.live"}) {
        const CliResult r = run({"--query", q, "--folder", out, "--name", "x"});
        EXPECT_EQ(r.exitCode, 2) << q.toStdString();
        // stderr must contain "column N: message", then a line echoing the query, then a line of
        // spaces ending in a caret under the position.
        EXPECT_TRUE(r.err.contains(QRegularExpression("column \\d+: .*\n.*\n *\\^"))) << r.err.toStdString();
    }
    // None of the failing runs may leave any file behind in the output folder.
    EXPECT_TRUE(QDir(out).isEmpty());
    // A query combined with --action is rejected, and so is a single query run without --name.
    EXPECT_NE(run({"--query", "track.live", "--action", "all-albums", "--folder", out, "--name", "x"}).exitCode, 0);
    EXPECT_NE(run({"--query", "track.live", "--folder", out}).exitCode, 0);  // one playlist needs its name
}

TEST_F(QueryCommandLine, SavedQueriesByNameOrAll) {
    const QString out = folder("saved");
    ASSERT_EQ(run({"--query", "album.id 1..2", "--save", "First two", "--folder", out}).exitCode, 0);
    ASSERT_EQ(run({"--query", "track.bonus or track.demo", "--save", "Extras", "--order", "track.title"}).exitCode, 0);
    const CliResult list = runCommandLine({"--saved", "list"});
    // A "--saved list" row holds, separated by tabs: name, query, order, two empty fields, then
    // folder. Extras comes first although it was saved second.
    EXPECT_EQ(list.out, "Extras\ttrack.bonus or track.demo\ttrack.title\t\t\nFirst two\talbum.id 1..2\t\t\t" + out + "\n");
    // A saved query without a folder needs one from the command line.
    EXPECT_EQ(run({"--saved", "extras"}).exitCode, 2);
    ASSERT_EQ(run({"--saved", "first two"}).exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(out + "/First two.m3u"));
    const QString all = folder("all");
    // "all" runs every saved query. Both playlists land in the command-line folder, including
    // First two, whose saved folder is elsewhere.
    ASSERT_EQ(run({"--saved", "all", "--folder", all}).exitCode, 0);
    EXPECT_EQ(QDir(all).entryList({"*.m3u"}, QDir::Files), (QStringList{"Extras.m3u", "First two.m3u"}));
    EXPECT_EQ(run({"--saved", "nothing like it", "--folder", all}).exitCode, 2);
}

// A file rewritten in place gets a new modification time, and one replaced by rename gets a new
// inode. So an equal Stamp means the file was left alone.
struct Stamp {
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const Stamp& o) const {
        return inode == o.inode && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

Stamp stampOf(const QString& path) {
    struct stat st {};
    // If stat fails, EXPECT_EQ records a failure but the test continues, and the zero-initialised
    // stat gives a stamp with inode 0.
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return {st.st_ino, st.st_mtim};
}

// Polls every 20 ms for up to ms (60 seconds by default), then checks once more, so a condition
// that became true during the final sleep still counts. Callers that block inside done() stretch
// the real wait beyond ms.
bool waitFor(const std::function<bool()>& done, int ms = 60000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (done())
            return true;
        QThread::msleep(20);
    }
    return done();
}

// A query playlist of one album's tracks has the album's cover as the album
// run gives it (the same bytes, the same picture beside it); of several
// albums, none; written again unchanged, neither is touched.
TEST_F(QueryCommandLine, OneAlbumsTracksGetItsCover) {
    const QList<Output> outputs = {{"extm3u", "absolute", ".m3u"}, {"m3u8", "from-playlist", ".m3u8"},
                                   {"xspf", "from-playlist", ".xspf"}};
    int n = 0;
    for (const Output& o : outputs) {
        const QStringList common = {"--name", "Cover", "--format", o.format, "--path", o.path};
        // The first album whose run names a cover.
        QString albums, expectedCover;
        int album = 0;
        // Tries albums 1 to 6 until a run writes a picture named "Cover.*" beside the playlist.
        // The playlist itself, "Cover" plus the extension, is skipped. albums and album are left
        // pointing at that run.
        for (int id = 1; id <= 6 && expectedCover.isEmpty(); ++id) {
            albums = folder(QString("albums%1-%2").arg(n).arg(id));
            const CliResult r =
                run(QStringList{"--action", "selected-albums", "--selected", QString("Album,%1").arg(id), "--folder", albums} +
                    common);
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            for (const QString& file : QDir(albums).entryList(QDir::Files))
                if (file.startsWith("Cover.") && file != QString("Cover") + o.extension)
                    expectedCover = file, album = id;
        }
        ASSERT_FALSE(expectedCover.isEmpty()) << o.format;
        const QByteArray expected = readFile(albums + "/Cover" + o.extension);
        // The cover must be referenced inside the playlist, not just copied next to it.
        ASSERT_TRUE(expected.contains(expectedCover.toUtf8())) << o.format;

        const QString query = folder(QString("query%1").arg(n++));
        const QStringList args = QStringList{"--query", QString("album.id = %1 and track.length > 0").arg(album),
                                             "--folder", query} + common;
        ASSERT_EQ(run(args).exitCode, 0);
        EXPECT_EQ(readFile(query + "/Cover" + o.extension), expected) << o.format;
        EXPECT_EQ(readFile(query + "/" + expectedCover), readFile(albums + "/" + expectedCover)) << o.format;
        const Stamp playlist = stampOf(query + "/Cover" + o.extension), cover = stampOf(query + "/" + expectedCover);
        // Running the identical query again must report "unchanged" and leave both the playlist's
        // and the picture's inode and modification time as they were.
        const CliResult again = run(args);
        EXPECT_TRUE(again.out.contains("unchanged")) << again.out.toStdString();
        EXPECT_TRUE(stampOf(query + "/Cover" + o.extension) == playlist) << o.format;
        EXPECT_TRUE(stampOf(query + "/" + expectedCover) == cover) << o.format;

        // Tracks of two albums: no cover.
        const QString mixed = folder(QString("mixed%1").arg(n));
        // album % 6 + 1 always picks a different album in 1..6. For example, album 6 pairs with 1,
        // and album 2 pairs with 3.
        ASSERT_EQ(run(QStringList{"--query", QString("album.id = %1 or album.id = %2").arg(album).arg(album % 6 + 1),
                                  "--folder", mixed} + common)
                      .exitCode,
                  0);
        EXPECT_EQ(QDir(mixed).entryList(QDir::Files).filter(QRegularExpression("^Cover\\.(jpg|png|gif|bmp)$")),
                  QStringList())
            << o.format;
        EXPECT_FALSE(readFile(mixed + "/Cover" + o.extension).contains(expectedCover.toUtf8())) << o.format;
    }
}

TEST_F(QueryCommandLine, WatchWritesAgainOnlyWhatChanged) {
    const QString out = folder("watched");
    ASSERT_EQ(run({"--query", "album.id <= 3", "--save", "Early", "--folder", out}).exitCode, 0);
    // Late is grouped by decade, so it can write several files into the same folder as Early.
    ASSERT_EQ(run({"--query", "album.id >= 5", "--save", "Late", "--folder", out, "--group-by", "album.decade"})
                  .exitCode, 0);
    QProcess watcher;
    // The binary is started directly, not through runCommandLine, so it keeps running in the
    // background while the catalogue is replaced.
    watcher.start(buildDir() + "/bin/zemlisto-run",
                  {"--database", catalogue(), "--saved", "all", "--watch", "--watch-interval", "50", "--path", "absolute"});
    QString err;
    // The folder is read as soon as "Watching" appears on stderr, so this relies on that message
    // following the first round of writing.
    ASSERT_TRUE(waitFor([&] {
        watcher.waitForReadyRead(10);
        err += QString::fromUtf8(watcher.readAllStandardError());
        return err.contains("Watching");
    })) << err.toStdString();
    const QStringList before = QDir(out).entryList(QDir::Files);
    ASSERT_TRUE(before.contains("Early.m3u"));
    std::map<QString, Stamp> stamps;
    std::map<QString, QByteArray> bytes;
    for (const QString& f : before) {
        stamps[f] = stampOf(out + "/" + f);
        bytes[f] = readFile(out + "/" + f);
    }
    // Output from the first round is discarded, so rows only collects lines produced after the
    // catalogue changes.
    watcher.readAllStandardOutput();

    // The same catalogue with two albums more: the first six stay as they were.
    generate(dir_.path() + "/next.mdb", 8);
    ASSERT_TRUE(QFile::remove(catalogue()));
    ASSERT_TRUE(QFile::rename(dir_.path() + "/next.mdb", catalogue()));
    QString rows;
    ASSERT_TRUE(waitFor([&] {
        watcher.waitForReadyRead(10);
        rows += QString::fromUtf8(watcher.readAllStandardOutput());
        // Waits until the output names at least as many files in the folder as existed before, and
        // names Early.m3u among them.
        return rows.count("\t" + out + "/") >= int(before.size()) && rows.contains("Early.m3u");
    })) << rows.toStdString();
    watcher.terminate();
    watcher.waitForFinished();

    int changed = 0;
    for (const QString& f : QDir(out).entryList(QDir::Files)) {
        const bool existed = stamps.count(f) > 0;
        const bool same = existed && readFile(out + "/" + f) == bytes[f];
        // A playlist whose bytes stay is not touched; every other one is new or written again.
        if (same) {
            EXPECT_EQ(stampOf(out + "/" + f), stamps[f]) << f.toStdString();
        } else {
            ++changed;
        }
        if (f == "Early.m3u") {
            EXPECT_TRUE(same);
        }
    }
    // Albums 7 and 8 match Late's "album.id >= 5", so at least one file must be new or rewritten.
    EXPECT_GE(changed, 1) << rows.toStdString();
    // Early covers albums 1 to 3, which the regenerated catalogue keeps, so it is reported with
    // the "unchanged:" status and its path.
    EXPECT_TRUE(rows.contains("unchanged:\t" + out + "/Early.m3u")) << rows.toStdString();
}

}  // namespace
