/*
 * Tests the file helpers in a fresh temporary directory per test. ReplaceFileContents writes
 * nothing when the bytes already match, which keeps the inode, and otherwise makes the file hold
 * exactly the new bytes. It keeps mode, owner and group, and writes through a symlink. A file with
 * other hard links is written in place. Read-only files and targets that are not regular files are
 * refused with a fixed error text, and no temporary file is left behind. Contents can be whole
 * bytes or a TFileBytes that declares a size and then yields pieces. WriteOverFile truncates to
 * the new length, and ReadFileContents reads to end of file.
 */
#include "platform/ReplaceFile.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zemtest;

namespace {

// Each test gets a directory that QTemporaryDir deletes with its contents when the fixture is
// destroyed.
class ReplaceFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(ReplaceFile, NewFilesGetTheCreationMaskAndUnchangedFilesAreLeftAlone) {
    const QString path = dir.path() + "/a.m3u";
    // umask returns the previous mask, which is restored right after the first write, so only that
    // creation runs under 027. Under it the new file must get 0640.
    const mode_t mask = ::umask(027);
    QString error;
    ASSERT_TRUE(ReplaceFileContents(path, "one\r\n", error)) << error.toStdString();
    ::umask(mask);
    EXPECT_EQ(readFile(path), QByteArray("one\r\n"));
    struct stat first {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &first), 0);
    EXPECT_EQ(first.st_mode & 0777, 0640u);

    // Writing the same bytes again must keep the inode, which shows the file was neither rewritten
    // into a new file nor renamed over.
    ASSERT_TRUE(ReplaceFileContents(path, "one\r\n", error));
    struct stat same {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &same), 0);
    EXPECT_EQ(same.st_ino, first.st_ino) << "the same bytes are not written again";

    // Covers a longer, a same-length but different, and an empty contents; the empty one checks
    // truncation to zero bytes.
    for (const QByteArray& changed : {QByteArray("one\r\ntwo\r\n"), QByteArray("ONE\r\n"), QByteArray()}) {
        ASSERT_TRUE(ReplaceFileContents(path, changed, error));
        EXPECT_EQ(readFile(path), changed);
    }
    // QDir::System also lists FIFOs, sockets and broken links, so a leftover of any kind would
    // break the comparison.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System), QStringList({"a.m3u"}));
}

// Contents too large to hold are made a piece at a time, as they are
// compared with the old file and as they are written.
TEST_F(ReplaceFile, ContentsMadeInPiecesAreComparedAndWrittenWhole) {
    // Builds a TFileBytes from the joined size and a producer that passes each piece to write,
    // stopping with false at the first failed write. For example, {"one\r\n", big, "two\r\n"}
    // declares 5 + 200000 + 5 = 200010 bytes.
    auto inPieces = [](const QByteArrayList& pieces) {
        return TFileBytes{pieces.join().size(), [pieces](const auto& write) {
                              for (const QByteArray& piece : pieces)
                                  if (!write(QByteArrayView(piece)))
                                      return false;
                              return true;
                          }};
    };
    auto inode = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_ino;
    };
    const QString path = dir.path() + "/pieces.m3u";
    const QByteArray big(200000, 'x');
    QString error;
    ASSERT_TRUE(ReplaceFileContents(path, inPieces({"one\r\n", big, "two\r\n"}), error)) << error.toStdString();
    EXPECT_EQ(readFile(path), "one\r\n" + big + "two\r\n");
    const ino_t first = inode(path);
    // These are the same 200010 bytes split at other boundaries, so the comparison with the old
    // file must work across pieces rather than piece by piece.
    ASSERT_TRUE(ReplaceFileContents(path, inPieces({"one\r\n" + big, "two", "\r\n"}), error));
    EXPECT_EQ(inode(path), first) << "the same bytes in other pieces are not written again";
    // Each change must be detected and written in full: a byte differing in the last or first
    // piece, fewer or more bytes, zero pieces, and empty pieces around one byte.
    const struct {
        const char* label;
        QByteArrayList pieces;
    } changes[] = {
        {"a byte of the last piece", {"one\r\n", big, "twO\r\n"}},
        {"a byte of the first piece", {"One\r\n", big, "twO\r\n"}},
        {"shorter", {"one\r\n", big}},
        {"longer", {"one\r\n", big, big}},
        {"nothing", {}},
        {"empty pieces", {"", "a", ""}},
    };
    for (const auto& c : changes) {
        ASSERT_TRUE(ReplaceFileContents(path, inPieces(c.pieces), error)) << c.label << ": " << error.toStdString();
        EXPECT_EQ(readFile(path), c.pieces.join()) << c.label;
    }
    // With a second hard link the write must go into the existing inode, so the other name sees
    // the new bytes and the directory holds only the two names.
    const QString other = dir.path() + "/other-name.m3u";
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    ASSERT_TRUE(ReplaceFileContents(path, inPieces({"in ", "place\r\n"}), error)) << error.toStdString();
    EXPECT_EQ(readFile(other), QByteArray("in place\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System), QStringList({"other-name.m3u", "pieces.m3u"}));
}

// The target is reached through a symlink. The link must stay a link, the real file must get the
// bytes, and the real file's 0640 mode (owner read/write, group read) must survive. A missing
// parent folder then fails with a reason.
TEST_F(ReplaceFile, ReplacingAFileKeepsItsPermissionsAndFollowsALink) {
    const QString real = dir.path() + "/real.m3u";
    const QString link = dir.path() + "/link.m3u";
    writeFile(real, "old\r\n");
    QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    ASSERT_TRUE(QFile::link(real, link));
    QString error;
    ASSERT_TRUE(ReplaceFileContents(link, "new\r\n", error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(real), QByteArray("new\r\n"));
    const auto permissions = QFile::permissions(real);
    EXPECT_TRUE(permissions.testFlag(QFileDevice::ReadGroup));
    EXPECT_FALSE(permissions.testFlag(QFileDevice::WriteGroup));
    EXPECT_FALSE(permissions.testFlag(QFileDevice::ReadOther)) << "the old file's mode, not a default one";
    EXPECT_FALSE(ReplaceFileContents(dir.path() + "/missing/x.m3u", "x", error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System), QStringList({"link.m3u", "real.m3u"}))
        << "no temporary file is left";
}

// What the user protected or put there stays as it is: a read-only file (even
// for root, who could write it), anything that is not a regular file (a FIFO
// is refused without waiting for a reader).
TEST_F(ReplaceFile, ProtectedFilesAndOtherThingsAtTheNameAreRefused) {
    const QString readOnly = dir.path() + "/read-only.m3u";
    writeFile(readOnly, "old\r\n");
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QString fifo = dir.path() + "/fifo.m3u";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString device = dir.path() + "/device.m3u";
    ASSERT_TRUE(QFile::link("/dev/null", device));
    const QString dangling = dir.path() + "/dangling.m3u";
    ASSERT_TRUE(QFile::link(dir.path() + "/nowhere", dangling));
    const QString folder = dir.path() + "/folder.m3u";
    ASSERT_TRUE(QDir().mkdir(folder));
    // A read-only file must fail with "Permission denied". A FIFO, a symlink to /dev/null, a
    // dangling symlink and a folder must each fail with "Not a regular file".
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {readOnly, "Permission denied"}, {fifo, "Not a regular file"},     {device, "Not a regular file"},
        {dangling, "Not a regular file"}, {folder, "Not a regular file"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(ReplaceFileContents(c.path, "new\r\n", error)) << c.path.toStdString();
        EXPECT_EQ(error, c.reason) << c.path.toStdString();
    }
    EXPECT_EQ(readFile(readOnly), QByteArray("old\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(readOnly).constData(), &st), 0);
    // The refusal must leave the read-only file's mode at exactly 0444, with no bits added.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_TRUE(QFileInfo(device).isSymLink());
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    QString error;
    // Equal contents succeed even on a read-only file, because the comparison happens before any
    // write.
    EXPECT_TRUE(ReplaceFileContents(readOnly, "old\r\n", error)) << "unchanged contents need no write";
}

// The old contents are longer than the new, so the in-place write must also truncate. The inode
// stays the same and the link count stays 2.
TEST_F(ReplaceFile, AFileWithOtherLinksIsWrittenInPlaceSoEveryNameSeesIt) {
    const QString path = dir.path() + "/list.m3u";
    const QString other = dir.path() + "/other-name.m3u";
    writeFile(path, "a much longer old list\r\n");
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    QString error;
    ASSERT_TRUE(ReplaceFileContents(path, "new\r\n", error)) << error.toStdString();
    EXPECT_EQ(readFile(other), QByteArray("new\r\n"));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
}

// Runs only as root, which alone can chown the file to uid and gid 65534. Replacing it must keep
// that owner, group and mode 0640.
TEST_F(ReplaceFile, ReplacingAnotherUsersFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    const QString path = dir.path() + "/users.m3u";
    writeFile(path, "old\r\n");
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    QString error;
    ASSERT_TRUE(ReplaceFileContents(path, "new\r\n", error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(path), QByteArray("new\r\n"));
}

// The first write is 21 bytes and the second 7, so the file must end up holding only the 7 bytes
// with no tail left from the first write.
TEST_F(ReplaceFile, WritingOverCutsTheOldContentsToTheNewLength) {
    const QString path = dir.path() + "/export.m3u";
    QString error;
    ASSERT_TRUE(WriteOverFile(path, "a long first export\r\n", error)) << error.toStdString();
    ASSERT_TRUE(WriteOverFile(path, "short\r\n", error)) << error.toStdString();
    EXPECT_EQ(readFile(path), QByteArray("short\r\n"));
    EXPECT_FALSE(WriteOverFile(dir.path() + "/missing/x.m3u", "x", error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ReplaceFile, ReadingGivesTheWholeFileOrTheReason) {
    // A digit is placed every 97th byte (offset 0 gets '0', 97 gets '7', 194 gets '4'), so a
    // dropped or repeated chunk changes the bytes read.
    QByteArray big(100000, 'a');
    for (int i = 0; i < big.size(); i += 97)
        big[i] = char('0' + i % 10);
    const struct {
        const char* label;
        QString path;
        QByteArray contents;  // written first unless empty
        bool readable;
    } cases[] = {
        {"empty file", dir.path() + "/empty.m3u", QByteArray(), true},
        {"large file", dir.path() + "/big.m3u", big, true},
        {"missing file", dir.path() + "/missing.m3u", QByteArray(), false},
        {"folder", dir.path(), QByteArray(), false},
    };
    // Written before the loop because the loop writes only non-empty contents, and this file must
    // exist while being empty.
    writeFile(dir.path() + "/empty.m3u", QByteArray());
    for (const auto& c : cases) {
        if (!c.contents.isEmpty())
            writeFile(c.path, c.contents);
        // Starting from "stale" proves a successful read replaces the buffer, which for the empty
        // file must leave it empty.
        QByteArray bytes("stale");
        QString error;
        EXPECT_EQ(ReadFileContents(c.path, bytes, error), c.readable) << c.label;
        if (c.readable)
            EXPECT_EQ(bytes, c.contents) << c.label;
        else
            EXPECT_FALSE(error.isEmpty()) << c.label;
    }
    // A file whose size the system reports as 0 is still read to its end.
    QByteArray status;
    QString error;
    // "Umask:" is a line of this file on Linux, so finding it proves the read went past the
    // reported size of 0.
    ASSERT_TRUE(ReadFileContents("/proc/self/status", status, error)) << error.toStdString();
    EXPECT_TRUE(status.contains("Umask:"));
}

}  // namespace
