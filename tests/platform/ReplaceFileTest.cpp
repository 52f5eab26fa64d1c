#include "platform/ReplaceFile.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zemtest;

namespace {

class ReplaceFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(ReplaceFile, NewFilesGetTheCreationMaskAndUnchangedFilesAreLeftAlone) {
    const QString path = dir.path() + "/a.m3u";
    const mode_t mask = ::umask(027);
    QString error;
    ASSERT_TRUE(ReplaceFileContents(path, "one\r\n", error)) << error.toStdString();
    ::umask(mask);
    EXPECT_EQ(readFile(path), QByteArray("one\r\n"));
    struct stat first {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &first), 0);
    EXPECT_EQ(first.st_mode & 0777, 0640u);

    ASSERT_TRUE(ReplaceFileContents(path, "one\r\n", error));
    struct stat same {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &same), 0);
    EXPECT_EQ(same.st_ino, first.st_ino) << "the same bytes are not written again";

    for (const QByteArray& changed : {QByteArray("one\r\ntwo\r\n"), QByteArray("ONE\r\n"), QByteArray()}) {
        ASSERT_TRUE(ReplaceFileContents(path, changed, error));
        EXPECT_EQ(readFile(path), changed);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System), QStringList({"a.m3u"}));
}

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
    writeFile(dir.path() + "/empty.m3u", QByteArray());
    for (const auto& c : cases) {
        if (!c.contents.isEmpty())
            writeFile(c.path, c.contents);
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
    ASSERT_TRUE(ReadFileContents("/proc/self/status", status, error)) << error.toStdString();
    EXPECT_TRUE(status.contains("Umask:"));
}

}  // namespace
