#include "platform/PartFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cassert>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

const QByteArray kPartSuffix = ".zemlisto-part";
// Another writer of the same name holds its part file only while it writes
// that one file; one that holds it far longer is stuck.
constexpr auto kLockWait = std::chrono::milliseconds(60'000);
// A part file that changes hands (removed as a leftover by one writer while
// another opens it) is tried again; this many times is already far-fetched.
constexpr int kOpenAttempts = 64;

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool lockExclusive(int fd) { return LockExclusiveWithin(fd, kLockWait); }

// A part file is never a link; an appended file may be one, and then the
// file it names is the one replaced.
bool stillNamed(int fd, const QByteArray& name, bool followLink = false) {
    struct stat held {}, named {};
    const int looked = followLink ? ::stat(name.constData(), &named) : ::lstat(name.constData(), &named);
    return ::fstat(fd, &held) == 0 && looked == 0 && sameFile(held, named);
}

// Removes a file of ours that nobody holds under its lock: what a killed run
// left. Waits up to `wait` for a holder to let go. True when the name is
// free of it afterwards (removed, or gone meanwhile); false with errno set
// when it is held, or is not a regular file (never removed then).
bool removeUnheld(const QByteArray& name, std::chrono::milliseconds wait) {
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool free = regular && LockExclusiveWithin(fd, wait);
    const int code = regular ? errno : EEXIST;
    if (free && stillNamed(fd, name))
        ::unlink(name.constData());
    ::close(fd);
    errno = code;
    return free;
}

}  // namespace

bool LockExclusiveWithin(int fd, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

QByteArray PartFileName(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    const QByteArray name = target.mid(slash + 1);
    QByteArray part = '.' + name + kPartSuffix;
    if (part.size() > NAME_MAX)
        part = ".zemlisto-" + QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex().left(16) + kPartSuffix;
    assert(part.size() <= NAME_MAX);
    return folder + part;
}

TPartFile::TPartFile(const QByteArray& target, mode_t mode, bool forFreeName)
    : target_(target), name_(PartFileName(target)) {
    fd_ = forFreeName ? openUnnamed(mode) : -1;
    if (fd_ < 0)
        fd_ = open(mode);
}

// Where the file system has no unnamed files (FAT, some network and FUSE
// ones), or /proc is not there to link one by: -1, and the part name is used.
int TPartFile::openUnnamed(mode_t mode) {
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    if (!linkable)
        return -1;
    const qsizetype slash = target_.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target_.left(slash);
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    unnamed_ = fd >= 0;
    return fd;
}

int TPartFile::commitUnnamed() {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
    int code = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target_.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    // Only a file just made has the name, so a late write error takes it back.
    if (::close(fd_) != 0 && errno != EINTR && code == 0) {
        code = errno;
        ::unlink(target_.constData());
    }
    fd_ = -1;
    return code;
}

TPartFile::~TPartFile() { discard(); }

// Created anew, so it gets the creation mask of the moment and nobody
// else's contents; a leftover at the name goes first. The lock is held on a
// second open of the file, so the file can be closed (and a late write error
// seen) before it gets its final name, while still held.
int TPartFile::open(mode_t mode) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const int fd = ::open(name_.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno != EEXIST || !removeUnheld(name_, kLockWait)) {
                error_ = errno;
                return -1;
            }
            continue;
        }
        lockFd_ = ::open(name_.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        const bool locked = lockFd_ >= 0 && lockExclusive(lockFd_);
        // Another writer may have taken it for a leftover between its
        // creation and the lock: then it is no longer ours.
        if (locked && stillNamed(fd, name_))
            return fd;
        error_ = errno;
        ::close(fd);
        if (lockFd_ >= 0)
            ::close(lockFd_);
        lockFd_ = -1;
        if (!locked)
            return -1;
    }
    error_ = EBUSY;
    return -1;
}

void TPartFile::discard() {
    if (unnamed_ && fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (lockFd_ < 0)
        return;
    // Still held, so still ours: nobody removes or renames a held part file.
    ::unlink(name_.constData());
    if (fd_ >= 0)
        ::close(fd_);
    ::close(lockFd_);
    fd_ = -1;
    lockFd_ = -1;
}

int TPartFile::Commit(bool replace) {
    if (unnamed_) {
        assert(fd_ >= 0 && !replace && "an unnamed file is committed once, to a free name");
        return commitUnnamed();
    }
    assert(fd_ >= 0 && lockFd_ >= 0 && "a part file is committed once, after it was opened");
    const int closed = ::close(fd_);
    fd_ = -1;
    int code = closed == 0 || errno == EINTR ? 0 : errno;
    if (code == 0)
        code = replace ? (::rename(name_.constData(), target_.constData()) == 0 ? 0 : errno)
                       : RenameToFreeName(name_, target_);
    if (code != 0) {
        discard();
        return code;
    }
    ::close(lockFd_);
    lockFd_ = -1;
    return 0;
}

TFileLock::TFileLock(const QByteArray& path) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            error_ = errno;
            return;
        }
        if (!lockExclusive(fd)) {
            error_ = errno;
            ::close(fd);
            return;
        }
        if (stillNamed(fd, path, true)) {
            fd_ = fd;
            return;
        }
        ::close(fd);  // replaced while this one waited: the new file is held next
    }
    error_ = EBUSY;
}

TFileLock::TFileLock(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        return;
    }
    error_ = errno;
    ::close(fd);
}

TFileLock::~TFileLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

void RemoveUnheldFiles(const QString& folder, const QStringList& patterns) {
    const QStringList names = QDir(folder).entryList(patterns, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        removeUnheld(QFile::encodeName(QDir(folder).filePath(name)), std::chrono::milliseconds(0));
}

void RemoveUnheldPart(const QByteArray& target) {
    const QByteArray part = PartFileName(target);
    struct stat st {};
    if (::lstat(part.constData(), &st) == 0)
        removeUnheld(part, std::chrono::milliseconds(0));
}

int RenameToFreeName(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot rename without replacing: a second name,
    // which is never made over a taken one, and then the first name goes.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    // Nor links (FAT): the name is looked at just before the rename.
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

}  // namespace platform
