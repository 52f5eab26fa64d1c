// zemlisto-run against other writers and typed names: an append waits for a
// run that holds the playlist and keeps its lines, and a typed name never
// takes the playlist out of the chosen folder.
#include "platform/PartFile.h"
#include "platform/ReplaceFile.h"
#include "tests/support/TestEnv.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace zemtest;

namespace {

// Generates a three-album catalogue with a fixed seed in the scoped home and returns the path of
// its file.
QString generate(const ScopedHome& home) {
    const QString cat = home.path() + "/cat.mdb";
    jet::CatalogueOptions options;
    options.seed = 41;
    options.albums = 3;
    jet::generateCatalogue(cat.toStdString(), options);
    return cat;
}

// Returns a playlist's lines without a leading UTF-8 byte order mark, so the first line compares
// equal. It splits on CRLF only and skips empty parts, so the final line end adds no empty line.
QStringList lines(const QString& file) {
    QByteArray bytes = readFile(file);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes).split("\r\n", Qt::SkipEmptyParts);
}

}  // namespace

// The test holds the playlist as another run would between reading and
// replacing it; the append waits, then reads what that run wrote.
TEST(CommandLineSafety, AnAppendWaitsForTheRunHoldingThePlaylistAndKeepsItsLines) {
    ScopedHome home;
    const QString cat = generate(home);
    const QString out = home.path() + "/out";
    QDir().mkpath(out);
    const QStringList common = {"--database", cat, "--folder", out, "--name", "All", "--path", "absolute"};
    // The first run overwrites All.m3u with albums 2 and 3; those lines are the baseline that the
    // append must keep.
    ASSERT_EQ(runCommandLine(QStringList{"--action", "selected-albums", "--selected", "Album,2,3", "--overwrite"} + common).exitCode, 0);
    const QString file = out + "/All.m3u";
    const QStringList before = lines(file);
    ASSERT_FALSE(before.isEmpty());

    // The test takes the playlist's lock itself. It checks that the lock is held before the append
    // starts, because otherwise the wait below would prove nothing.
    auto held = std::make_unique<platform::TFileLock>(QFile::encodeName(file));
    ASSERT_TRUE(held->Held());
    QProcess append;
    append.start(buildDir() + "/bin/zemlisto-run",
                 QStringList{"--action", "selected-albums", "--selected", "Album,1", "--append"} + common);
    ASSERT_TRUE(append.waitForStarted());
    // A false result means the child was still running after 1.5 seconds, that is, it was blocked
    // by the held playlist.
    EXPECT_FALSE(append.waitForFinished(1500)) << "the append waits while the playlist is held";
    QString error;
    // While the lock is still held, the file is replaced with the baseline plus one foreign line,
    // using a byte order mark and CRLF, just as another run would write it.
    ASSERT_TRUE(ReplaceFileContents(file, "\xEF\xBB\xBF" + (before + QStringList{"/elsewhere/other run.mp3"}).join("\r\n").toUtf8() + "\r\n",
                                    error));
    // Releasing the lock lets the append continue. It must read the file as it was replaced, not
    // as it was before it began waiting.
    held.reset();
    ASSERT_TRUE(append.waitForFinished(60000));
    EXPECT_EQ(append.exitCode(), 0) << append.readAllStandardError().constData();
    const QStringList after = lines(file);
    EXPECT_EQ(after.mid(0, before.size() + 1), before + QStringList{"/elsewhere/other run.mp3"});
    EXPECT_GT(after.size(), before.size() + 1) << "album 1's lines are appended";
}

TEST(CommandLineSafety, ATypedNameIsAFileNameInTheChosenFolder) {
    ScopedHome home;
    const QString cat = generate(home);
    const QString out = home.path() + "/a/b/out";
    QDir().mkpath(out);
    const struct {
        QString name;
        QString file;
    } cases[] = {
        {"../x", ".._x.m3u"},
        {"../../y", ".._.._y.m3u"},
        {"..\\z", ".._z.m3u"},
        {"..", "__.m3u"},
        {QString(251, QChar('n')), QString(251, QChar('n')) + ".m3u"},
    };
    for (const auto& c : cases) {
        // Each name is run three times: the first run creates the file, the second replaces it,
        // and the third appends to it. All three runs must exit 0.
        for (const char* mode : {"--overwrite", "--overwrite", "--append"}) {  // made, replaced, appended to
            const CliResult r = runCommandLine({"--action", "all-albums", "--database", cat, "--folder", out, "--name", c.name,
                                                "--path", "absolute", mode});
            EXPECT_EQ(r.exitCode, 0) << c.name.toStdString() << r.out.toStdString() << r.err.toStdString();
        }
        EXPECT_TRUE(QFile::exists(out + "/" + c.file)) << c.file.toStdString();
    }
    // Exactly one entry per case, hidden entries included: no name was merged with another and no
    // extra file stayed beside the playlists.
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), int(std::size(cases)));
    // The parent folders hold only the path down to "out", so no name produced a file above the
    // chosen folder.
    EXPECT_EQ(QDir(home.path() + "/a/b").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"out"}));
    EXPECT_EQ(QDir(home.path() + "/a").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"b"}));
}
