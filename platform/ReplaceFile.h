#pragma once
// Reading a whole file, and writing one so that its old contents are never
// lost half-way.

#include <QByteArray>
#include <QString>

#include <functional>

// Replaces a file's contents through a part file beside it (PartFile.h),
// keeping its mode and, where the process may, its owner and group; the old
// contents stay whole when writing fails or the process is killed. A new
// file is made the same way, so it is whole or absent. A file with other
// hard links is written in place; a file that already holds the bytes is
// left as it is. A link is followed. Anything
// that is not a regular file, and a file without write permission, is
// refused. False with the reason otherwise.
bool ReplaceFileContents(const QString& path, const QByteArray& bytes, QString& error);

// The bytes of a file to write, made as they are written: `size` of them,
// handed in order and in pieces to `write`, which returns false to stop
// (then `produce` returns false). `produce` may be asked more than once and
// gives the same bytes each time.
struct TFileBytes {
    qint64 size = 0;
    std::function<bool(const std::function<bool(QByteArrayView piece)>& write)> produce;
};

// As above, for contents too large to hold at once.
bool ReplaceFileContents(const QString& path, const TFileBytes& bytes, QString& error);

// Writes the bytes over a file's contents from its start and then cuts it to
// their length; created when missing. For a short-lived file: cutting it
// first would make ext4 flush it to disk on close. False with the reason.
bool WriteOverFile(const QString& path, const QByteArray& bytes, QString& error);

// The whole contents of a file; false with the reason when it cannot be read.
bool ReadFileContents(const QString& path, QByteArray& bytes, QString& error);

// The contents of a regular file of at most maxBytes, opened without
// blocking: a FIFO, a device or a folder is refused, never waited on or read
// without end. False with the reason otherwise.
bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString& error);

// Gives an existing file a second name (a hard link). False, with nothing
// changed, where that cannot be done: the name is taken, the names lie on two
// file systems, or the file system has no links.
bool AddFileName(const QString& existing, const QString& newName);

// Whether the file has other names (hard links) beside this one.
bool HasOtherNames(const QString& path);
