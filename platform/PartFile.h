#pragma once
// A file written under a name of its own beside its final name, and given the
// final name only once it is complete: a run killed half-way leaves no file
// half-written under the final name, only the part file.
//
// The part file of "dir/name" is "dir/.name.zemlisto-part" (a shorter name of
// the same kind where that would not fit the file-name limit), so it is known
// from its final name. It is held under an exclusive lock (flock) from its
// creation until it is renamed or removed; two writers of one name take
// turns, and a part file that nobody holds is a leftover of a killed run,
// which the next writer of that name removes before it starts its own.
//
// A file for a name that is still free is made without any name where the
// file system can (O_TMPFILE) and linked to its name when whole: nothing of
// it is left when the run is killed, and it costs one call more than writing
// in place.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <sys/types.h>

namespace platform {

// Takes the exclusive flock of an open file, waiting up to `wait` for
// another holder to let go; false with errno set (EWOULDBLOCK when it did not).
bool LockExclusiveWithin(int fd, std::chrono::milliseconds wait);

// The part file's name for a final name (both as the file system takes them).
QByteArray PartFileName(const QByteArray& target);

class TPartFile {
public:
    // Creates the part file for `target` with `mode` (less the creation
    // mask), waiting a while for another writer of the same name. On failure
    // Fd() is -1 and Error() the system's error number. A file `forFreeName`
    // is only ever committed without replacing (and may then have no name
    // until it is committed).
    TPartFile(const QByteArray& target, mode_t mode, bool forFreeName = false);
    // A part file that was not given its final name is removed.
    ~TPartFile();
    TPartFile(const TPartFile&) = delete;
    TPartFile& operator=(const TPartFile&) = delete;

    int Fd() const { return fd_; }
    int Error() const { return error_; }
    const QByteArray& Name() const { return name_; }

    // Closes the written file and gives it its final name: over an existing
    // file when `replace`, otherwise only while the name is free (EEXIST
    // when it is taken). 0, or the system's error number; on an error the part
    // file is removed.
    int Commit(bool replace);

private:
    int open(mode_t mode);
    int openUnnamed(mode_t mode);
    int commitUnnamed();
    void discard();

    QByteArray target_;
    QByteArray name_;
    int fd_ = -1;
    int lockFd_ = -1;  // the same file, opened again to hold its lock
    bool unnamed_ = false;  // made without a name, so nobody else can reach it
    int error_ = 0;
};

// An existing file held under the same exclusive lock while it is read and
// replaced, so that another writer of it (a part file of its name, or a
// second holder) waits for it. When the file was replaced while this one
// waited, the new file is the one held.
class TFileLock {
public:
    explicit TFileLock(const QByteArray& path);
    // Holds a file this process just made and opened, without waiting.
    explicit TFileLock(int fd);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    // Why it is not held: the system's error number, EWOULDBLOCK when
    // another holder kept it too long.
    int Error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// Removes the files in `folder` whose names match one of the patterns
// (wildcards as QDir takes them) and that nobody holds under a lock: what
// killed runs left of their own files.
void RemoveUnheldFiles(const QString& folder, const QStringList& patterns);

// Removes the part file of `target` when a killed writer left it (nobody
// holds it): for a file that is found to need no writing.
void RemoveUnheldPart(const QByteArray& target);

// Gives a file a name that is free, never writing over a file that took the
// name meanwhile: 0, EEXIST when the name is taken, or the system's error number.
int RenameToFreeName(const QByteArray& from, const QByteArray& to);

}  // namespace platform
