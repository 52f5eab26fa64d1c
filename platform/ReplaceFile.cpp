#include "platform/ReplaceFile.h"

#include "platform/PartFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

bool writeAll(int fd, QByteArrayView bytes) {
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            written += n;
    }
    return true;
}

// Reads an open file to its end, or to one byte beyond maxBytes, so that a
// file larger than the bound (or grown past it since its size was read) shows;
// false with errno set when a read fails.
bool readToEnd(int fd, qint64 expectedSize, QByteArray& bytes,
               qint64 maxBytes = std::numeric_limits<qint64>::max() / 4) {
    const qint64 limit = maxBytes + 1;
    bytes.resize(qsizetype(std::min<qint64>(std::max<qint64>(expectedSize + 1, 4096), limit)));
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got >= limit)
                break;
            bytes.resize(qsizetype(std::min<qint64>(qint64(bytes.size()) * 2, limit)));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n == 0)
            break;
        if (n > 0)
            got += n;
        else if (errno != EINTR)
            return false;
    }
    bytes.truncate(got);
    return true;
}

// The error of a failed write stays in errno. Bytes not of the size they
// were announced as are a fault of the caller: an error, not a file.
bool writeAll(int fd, const TFileBytes& bytes) {
    qint64 written = 0;
    int code = 0;
    const bool done = bytes.produce([&](QByteArrayView piece) {
        written += piece.size();
        if (written <= bytes.size && writeAll(fd, piece))
            return true;
        code = written <= bytes.size ? errno : 0;
        return false;
    });
    if (done && written == bytes.size)
        return true;
    assert(code != 0 && "bytes of another size than announced");
    errno = code != 0 ? code : EIO;
    return false;
}

// Reads exactly as many bytes as the buffer holds; false at the file's end
// first or when a read fails.
bool readExactly(int fd, char* buffer, qsizetype size) {
    for (qsizetype got = 0; got < size;) {
        const ssize_t n = ::read(fd, buffer + got, size_t(size - got));
        if (n == 0 || (n < 0 && errno != EINTR))
            return false;
        if (n > 0)
            got += n;
    }
    return true;
}

// Whether the open file holds exactly these bytes to its end, read a piece at a time.
bool readsAs(int fd, const TFileBytes& bytes) {
    QByteArray current;
    const bool same = bytes.produce([&](QByteArrayView piece) {
        current.resize(piece.size());
        return readExactly(fd, current.data(), piece.size()) && QByteArrayView(current) == piece;
    });
    char beyond = 0;
    return same && !readExactly(fd, &beyond, 1);
}

// Whether the file already holds exactly these bytes (a run made again over
// an unchanged catalogue): then there is nothing to write.
bool holdsExactly(const QByteArray& targetName, const TFileBytes& bytes) {
    const int fd = ::open(targetName.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == bytes.size && readsAs(fd, bytes);
    ::close(fd);
    return same;
}

enum class NewFile { Written, Exists, Failed };

// A file that does not exist yet is written whole first (PartFile.h) and
// then given its name, only while that is still free: a run killed half-way
// leaves no half playlist under its name.
NewFile writeNewFile(const QByteArray& targetName, const TFileBytes& bytes, QString& error) {
    platform::TPartFile part(targetName, 0666, true);
    int code = part.Fd() < 0 ? part.Error() : writeAll(part.Fd(), bytes) ? 0 : errno;
    if (code == 0)
        code = part.Commit(false);
    if (code == EEXIST)
        return NewFile::Exists;
    if (code == 0)
        return NewFile::Written;
    error = systemError(code);
    return NewFile::Failed;
}

// Gives the new file the old one's owner and group where this process may
// (a run as root on a user's file). Otherwise it stays this process's own.
// The mode is set afterwards: a change of owner clears the set-ID bits.
void keepOwner(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) == 0)
        return;
    if (::fchown(fd, uid_t(-1), old.st_gid) == 0)
        return;
}

// Written beside the old file and renamed over it, so a failed write never
// costs the lines of the file being replaced.
bool replaceExistingFile(const QByteArray& targetName, const struct stat& old, const TFileBytes& bytes,
                         QString& error) {
    platform::TPartFile part(targetName, S_IRUSR | S_IWUSR);
    int code = part.Fd() < 0 ? part.Error() : 0;
    if (code == 0) {
        keepOwner(part.Fd(), old);
        if (::fchmod(part.Fd(), old.st_mode & 07777) != 0 || !writeAll(part.Fd(), bytes))
            code = errno;
    }
    if (code == 0)
        code = part.Commit(true);
    if (code != 0)
        error = systemError(code);
    return code == 0;
}

// A file with other names (hard links) is written in place, so every name
// sees the new contents. Its space is taken first: a full disk then fails
// before a byte of the old contents is overwritten.
bool writeInPlace(const QByteArray& targetName, const TFileBytes& bytes, QString& error) {
    const int fd = ::open(targetName.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = systemError(errno);
        return false;
    }
    int code = bytes.size == 0 ? 0 : ::posix_fallocate(fd, 0, off_t(bytes.size));
    if (code == 0 && !(writeAll(fd, bytes) && ::ftruncate(fd, off_t(bytes.size)) == 0))
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code != 0)
        error = systemError(code);
    return code == 0;
}

// A file without any write permission is taken as protected even where this
// process could write it (as root): replacing it by a rename would only need
// the folder's permission.
bool writableFile(const QByteArray& targetName, const struct stat& st) {
    return ::access(targetName.constData(), W_OK) == 0 && (st.st_mode & 0222) != 0;
}

}  // namespace

bool ReplaceFileContents(const QString& path, const QByteArray& bytes, QString& error) {
    return ReplaceFileContents(path, TFileBytes{bytes.size(), [&bytes](const auto& write) { return write(bytes); }}, error);
}

bool ReplaceFileContents(const QString& path, const TFileBytes& bytes, QString& error) {
    // Nothing of that name yet (the usual case of a first run): made for the
    // free name, which is looked at first so a replacement is not written twice.
    struct stat seen {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &seen) != 0) {
        switch (writeNewFile(name, bytes, error)) {
        case NewFile::Written: return true;
        case NewFile::Failed: return false;
        case NewFile::Exists: break;
        }
    }
    // A link is followed, so the file it points to is the one replaced.
    QFileInfo info(path);
    const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
    const QByteArray targetName = QFile::encodeName(target);
    struct stat old {};
    if (::stat(targetName.constData(), &old) != 0 || !S_ISREG(old.st_mode)) {
        error = QStringLiteral("Not a regular file");
        return false;
    }
    if (holdsExactly(targetName, bytes)) {
        platform::RemoveUnheldPart(targetName);  // a killed run's, which wrote other bytes
        return true;
    }
    if (!writableFile(targetName, old)) {
        error = systemError(EACCES);
        return false;
    }
    if (old.st_nlink > 1)
        return writeInPlace(targetName, bytes, error);
    return replaceExistingFile(targetName, old, bytes, error);
}

bool WriteOverFile(const QString& path, const QByteArray& bytes, QString& error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = systemError(errno);
        return false;
    }
    int code = writeAll(fd, QByteArrayView(bytes)) && ::ftruncate(fd, bytes.size()) == 0 ? 0 : errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code != 0)
        error = systemError(code);
    return code == 0;
}

bool ReadFileContents(const QString& path, QByteArray& bytes, QString& error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = systemError(errno);
        return false;
    }
    struct stat st {};
    int code = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (code == 0 && !readToEnd(fd, st.st_size, bytes))
        code = errno;
    ::close(fd);
    if (code != 0)
        error = systemError(code);
    return code == 0;
}

bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString& error) {
    bytes.clear();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = systemError(errno);
        return false;
    }
    struct stat st {};
    int code = ::fstat(fd, &st) != 0 ? errno : 0;
    if (code == 0 && !S_ISREG(st.st_mode))
        code = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    if (code == 0 && st.st_size > maxBytes)
        code = EFBIG;
    if (code == 0 && !readToEnd(fd, st.st_size, bytes, maxBytes))
        code = errno;
    if (code == 0 && bytes.size() > maxBytes)
        code = EFBIG;
    ::close(fd);
    if (code != 0)
        bytes.clear();
    if (code != 0)
        error = systemError(code);
    return code == 0;
}

bool AddFileName(const QString& existing, const QString& newName) {
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(newName).constData()) == 0;
}

bool HasOtherNames(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
}
