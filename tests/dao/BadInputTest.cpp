// Files that are no catalogue, or a damaged one: always a DAOException that
// says what is wrong, never a crash or a wait without end.
#include "dao/DAO.h"
#include "tests/dao/JetTestSupport.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace jettest;

namespace {

// Returns the DAOException's message, or an empty string when the open succeeds. The engine is
// built inside the try block, so a throw from its constructor is caught too.
QString openFailure(const QString& path) {
    try {
        DAOLocalEngine engine;
        engine.OpenDatabase(path);
    } catch (const DAOException& e) {
        return e.message();
    }
    return {};
}

// Opens the file as an unprivileged user (when the tests run as root, which
// reads every file) and hands back the failure text. That user runs a copy of
// the reader in `readerFolder`: the build tree may lie below a folder it
// cannot enter.
QString openFailureAsOtherUser(const QString& path, const QString& readerFolder) {
    // Not running as root, the current user already lacks read permission, so the open is tried in
    // this process.
    if (geteuid() != 0) return openFailure(path);
    const QString reader = readerFolder + "/zem-jetread";
    // The old copy is removed first, because QFile::copy does not overwrite an existing file.
    QFile::remove(reader);
    if (!QFile::copy(QString::fromStdString(buildProgram("dao/zem-jetread")), reader)) return "cannot copy the reader";
    // Other users may read and run the copy, which the child needs once it has dropped to user
    // 65534.
    QFile::setPermissions(reader, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The group is changed first: once the user ID is dropped, setgid would no longer be
        // allowed. _exit skips the parent's exit handlers, which the forked child still holds.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        // Points the child's engine at the copied reader, which the unprivileged user can reach.
        qputenv("ZEM_JETREAD", QFile::encodeName(reader));
        const QByteArray message = openFailure(path).toUtf8();
        if (write(fds[1], message.constData(), size_t(message.size())) < 0) _exit(4);
        _exit(0);
    }
    // The parent closes its write end so that read sees end of file once the child exits.
    close(fds[1]);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return QString::fromStdString(got);
}

class BadInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir();
        // Others may only pass through the folder, not list it, which is enough for the
        // unprivileged user to reach files inside by path.
        QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
        good_ = (dir_->path() + "/good.mdb").toStdString();
        jet::CatalogueOptions o;
        o.seed = 11;
        o.albums = 3;
        jet::generateCatalogue(good_, o);
    }
    static void TearDownTestSuite() { delete dir_; }
    static std::string file(const std::string& name) { return (dir_->path() + "/").toStdString() + name; }
    static QTemporaryDir* dir_;
    static std::string good_;
};
QTemporaryDir* BadInput::dir_ = nullptr;
std::string BadInput::good_;

TEST_F(BadInput, EachGivesAClearMessage) {
    const std::string good = readAll(good_);
    // More than five 4096-byte pages are needed, so that the damaged page and the cuts below fall
    // inside the file.
    ASSERT_GT(good.size(), size_t(5 * 4096));
    std::string wrongVersion = good;
    wrongVersion[0x14] = 0x09;
    std::string badCatalogue = good;
    // Overwrites every byte of the third page, from 8192 to 12287, which is expected to be
    // reported as a damaged catalogue.
    for (size_t i = 2 * 4096; i < 3 * 4096; ++i) badCatalogue[i] = char(0xA5);
    struct Case {
        const char* name;
        std::string bytes;  // written to the file; "<dir>" makes a folder, "<none>" no file
        const char* says;
    } cases[] = {
        {"missing.mdb", "<none>", "Could not find file"},
        {"folder.mdb", "<dir>", "is a folder"},
        {"empty.mdb", "", "is empty"},
        {"text.mdb", "Title,Artist\nBlue,Miles\n", "is not a Jet or Access database file"},
        {"short-header.mdb", good.substr(0, 100), "truncated"},
        {"cut-in-page.mdb", good.substr(0, 3 * 4096 + 1000), "truncated"},
        {"cut-at-page.mdb", good.substr(0, good.size() / 4096 / 2 * 4096), "truncated"},
        {"version.mdb", wrongVersion, "not a Jet or Access database"},
        {"catalogue.mdb", badCatalogue, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(c.name);
        if (c.bytes == "<dir>") QDir().mkpath(QString::fromStdString(path));
        else if (c.bytes != "<none>") writeAll(path, c.bytes);
        const QString message = openFailure(QString::fromStdString(path));
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
        // Every message must also name the file it is about.
        EXPECT_TRUE(message.contains(QString::fromStdString(path))) << message.toStdString();
    }
    EXPECT_EQ(openFailure(""), "Could not find file ''.");
}

TEST_F(BadInput, UnreadableFileIsReportedAsSuch) {
    const std::string path = file("locked.mdb");
    writeAll(path, readAll(good_));
    // The owner may only write, so a user other than root cannot read the file.
    QFile::setPermissions(QString::fromStdString(path), QFile::WriteOwner);
    const QString message = openFailureAsOtherUser(QString::fromStdString(path), dir_->path());
    EXPECT_TRUE(message.contains("No permission to read")) << message.toStdString();
}

TEST_F(BadInput, AFifoOrDeviceIsRefusedWithoutWaiting) {
    const std::string fifo = file("fifo.mdb");
    // Opening a FIFO for reading would block until a writer appears, so refusing it quickly shows
    // that the file type is checked first.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        const QString message = openFailure(QString::fromStdString(path));
        EXPECT_TRUE(message.contains("is not a regular file")) << message.toStdString();
    }
}

TEST_F(BadInput, AMissingReaderIsToldFromOneThatCannotBeRun) {
    const std::string notRunnable = file("zem-jetread");
    writeAll(notRunnable, readAll(buildProgram("dao/zem-jetread")));
    QFile::setPermissions(QString::fromStdString(notRunnable), QFile::ReadOwner | QFile::WriteOwner);
    // The variable is saved and restored below, so later tests in the same process use the right
    // reader.
    const QByteArray saved = qgetenv("ZEM_JETREAD");
    const struct {
        std::string reader;
        QString says;
    } cases[] = {
        {"/nonexistent/zem-jetread", "The database engine is not installed: its reader program zem-jetread was not found."},
        {notRunnable, "The database engine cannot run its reader program " + QString::fromStdString(notRunnable) +
                          ": Permission denied."},
    };
    for (const auto& c : cases) {
        qputenv("ZEM_JETREAD", QByteArray::fromStdString(c.reader));
        try {
            DAOLocalEngine engine;
            // Reached only if the constructor does not throw.
            ADD_FAILURE() << "an engine without its reader";
        } catch (const DAOException& e) {
            EXPECT_EQ(e.message(), c.says);
        }
    }
    if (saved.isNull()) qunsetenv("ZEM_JETREAD");
    else qputenv("ZEM_JETREAD", saved);
}

TEST_F(BadInput, TheFileIsNeverWritten) {
    const std::string before = readAll(good_);
    {
        DAOLocalEngine engine;
        auto db = engine.OpenDatabase(QString::fromStdString(good_), true, false);
        // Every table is read, then the file is compared byte for byte with its earlier contents.
        for (const QString& t : db->TableNames()) db->OpenRecordset("SELECT * FROM [" + t + "]");
    }
    EXPECT_EQ(readAll(good_), before);
}

// Truncations and flipped bytes of a generated catalogue. Every case either
// opens and answers or fails with a DAOException; a crash or a hang of the
// reader must come back as such an exception too.
TEST_F(BadInput, FuzzedCataloguesNeverCrashOrHang) {
    const std::string good = readAll(good_);
    const std::string path = file("fuzz.mdb");
    // Bounds how long the reader may sit idle, so a hung reader ends as an exception instead of a
    // wait.
    qputenv("ZEM_JETREAD_IDLE_TIMEOUT_MS", "5000");
    // A fixed seed repeats the same cases on every run.
    std::mt19937_64 random(20240611);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    const int maxCases = 2000;
    int opened = 0, refused = 0, readerStopped = 0, cases = 0;
    for (; cases < maxCases && std::chrono::steady_clock::now() < deadline; ++cases) {
        std::string bytes = good;
        // Every fourth case truncates the file to a random length shorter than the original. The
        // other cases flip 1 to 16 bytes.
        if (cases % 4 == 0) {
            bytes.resize(random() % good.size());
        } else {
            const int flips = 1 + int(random() % 16);
            for (int f = 0; f < flips; ++f) {
                // Half the flips hit the structure: header, catalogue and definition pages.
                const size_t span = f % 2 ? good.size() : std::min(good.size(), size_t(64 * 4096));
                // XOR with a value from 1 to 255 is never zero, so each flip changes its byte.
                bytes[random() % span] ^= char(1 + random() % 255);
            }
        }
        writeAll(path, bytes);
        try {
            DAOLocalEngine engine;
            auto db = engine.OpenDatabase(QString::fromStdString(path));
            ++opened;
            // Queries that read the album count, a track with its genre and audio file joins, and
            // an album image, so damaged data pages are read as well as the header.
            db->OpenRecordset("SELECT COUNT(*) AS [Count] FROM Album;");
            db->OpenRecordset("SELECT Track.*, Genre.Genre, AudioFileLink.Folder, AudioFileLink.Filename FROM (Track "
                              "LEFT JOIN Genre ON Track.PrimaryGenreID = Genre.GenreID) LEFT JOIN AudioFileLink ON "
                              "Track.TrackID = AudioFileLink.TrackID WHERE (Track.TrackID)=1");
            db->OpenRecordset("SELECT * FROM AlbumImage WHERE (((AlbumImage.AlbumID)=1) AND ((AlbumImage.Index)=1));");
        } catch (const DAOException& e) {
            ++refused;
            EXPECT_FALSE(e.message().isEmpty());
            // Counts the cases where the reader itself was stopped by a signal and reported as an
            // exception.
            if (e.message().contains("stopped on signal")) ++readerStopped;
        }
    }
    qunsetenv("ZEM_JETREAD_IDLE_TIMEOUT_MS");
    std::printf("fuzz: %d cases, %d opened, %d refused (the reader itself failed on %d)\n", cases, opened, refused,
                readerStopped);
    // The time cap only keeps a slow machine from waiting for ever; the floor
    // is far below what even a sanitizer build on a loaded machine reaches.
    EXPECT_GE(cases, 200);
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
