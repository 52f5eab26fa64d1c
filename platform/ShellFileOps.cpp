#include "platform/ShellFileOps.h"

#include "platform/PathForms.h"
#include "platform/PartFile.h"
#include "platform/SystemInfo.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

fs::path toFsPath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

int codeForError(const std::error_code& ec) {
    switch (ec.value()) {
    case 0:
        return ShellResult::Ok;
    case ENOENT:
        return ShellResult::FileNotFound;
    case ENOTDIR:
    case EEXIST:  // a file stands where a folder is needed
        return ShellResult::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return ShellResult::AccessDenied;
    default:
        return ec.value();
    }
}

// Why a path that does not exist is missing: its file or its folder.
int missingCode(const fs::path& p) {
    std::error_code ec;
    const fs::path parent = p.parent_path();
    if (parent.empty() || fs::is_directory(parent, ec))
        return ShellResult::FileNotFound;
    return ShellResult::PathNotFound;
}

fs::path withoutTrailingSlashes(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return toFsPath(path);
}

bool existsNoFollow(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

bool copyContents(int in, int out) {
    for (;;) {
        const ssize_t n = ::sendfile(out, in, nullptr, 1 << 30);
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// A regular file copied whole first (PartFile.h) and then given the
// target's name: a copy killed half-way never stands under the name as if it
// were whole. Without `replace` the name must still be free at the end (EEXIST).
// The copy gets the source's permissions. 0 or the system's error number.
int copyThroughPart(int in, const struct stat& source, const fs::path& dest, bool replace) {
    const mode_t mode = source.st_mode & 07777;
    // When the creation mask leaves the permissions as they are, they are
    // given at creation; otherwise the copy is made private and its mode set
    // afterwards.
    const bool modeAtCreation = (mode & 07000) == 0 && (mode & fileCreationMask()) == 0;
    TPartFile part(QByteArray(dest.c_str()), modeAtCreation ? mode : mode_t(S_IRUSR | S_IWUSR), !replace);
    if (part.Fd() < 0)
        return part.Error();
    if (!(modeAtCreation || ::fchmod(part.Fd(), mode) == 0) || !copyContents(in, part.Fd()))
        return errno;
    return part.Commit(replace);
}

// Opened without blocking: a FIFO is refused, never waited on. -1 when the
// source is no regular file that can be opened.
int openRegularSource(const fs::path& src, struct stat& st) {
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return -1;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return -1;
    }
    return in;
}

int copyInto(const fs::path& src, const fs::path& dest) {
    std::error_code ec;
    if (fs::exists(dest, ec) && fs::equivalent(src, dest, ec))
        return ShellResult::SameFile;
    if (fs::is_directory(src, ec)) {
        fs::copy(src, dest, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        return codeForError(ec);
    }
    struct stat st {};
    const int in = openRegularSource(src, st);
    if (in < 0) {
        fs::copy_file(src, dest, fs::copy_options::overwrite_existing, ec);  // tells why, as the shell would
        return codeForError(ec);
    }
    const int code = copyThroughPart(in, st, dest, true);
    ::close(in);
    return codeForError(std::error_code(code, std::generic_category()));
}

// The common case of a run, kept to a few system calls: a regular file
// copied to a name that is free in an existing folder. Anything else (a
// missing source, a folder, a name already taken, a missing folder) is left
// to the general path, which tells those apart.
std::optional<int> copyToFreeName(const fs::path& src, const fs::path& dest) {
    struct stat st {};
    const int in = openRegularSource(src, st);
    if (in < 0)
        return std::nullopt;
    const int code = copyThroughPart(in, st, dest, false);
    ::close(in);
    if (code == EEXIST || code == ENOENT)
        return std::nullopt;  // taken meanwhile, or no folder
    return codeForError(std::error_code(code, std::generic_category()));
}

bool isCopyablePath(const QString& path) { return !path.isEmpty() && !isWindowsFormPath(path); }

}  // namespace

std::optional<int> shellCopyToFreeName(const QString& source, const QString& dest) {
    if (!isCopyablePath(source) || !isCopyablePath(dest))
        return std::nullopt;
    return copyToFreeName(toFsPath(source), toFsPath(dest));
}

int shellCopy(const QString& source, const QString& target) {
    if (!isCopyablePath(source) || !isCopyablePath(target))
        return source.isEmpty() ? ShellResult::FileNotFound : ShellResult::PathNotFound;
    const fs::path src = withoutTrailingSlashes(source);
    if (target.endsWith(QLatin1Char('/'))) {
        if (const auto copied = copyToFreeName(src, withoutTrailingSlashes(target) / src.filename()))
            return *copied;
    }
    if (!existsNoFollow(src))
        return missingCode(src);
    std::error_code ec;
    const fs::path targetPath = withoutTrailingSlashes(target);
    const bool targetIsFolder = target.endsWith(QLatin1Char('/')) || fs::is_directory(targetPath, ec);
    const fs::path folder = targetIsFolder ? targetPath : targetPath.parent_path();
    const fs::path dest = targetIsFolder ? targetPath / src.filename() : targetPath;
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            return codeForError(ec);
    }
    return copyInto(src, dest);
}

int shellDelete(const QString& path) {
    if (path.isEmpty() || isWindowsFormPath(path))
        return path.isEmpty() ? ShellResult::FileNotFound : ShellResult::PathNotFound;
    const fs::path p = withoutTrailingSlashes(path);
    std::error_code ec;
    if (fs::weakly_canonical(fs::absolute(p, ec), ec) == fs::path("/"))
        return ShellResult::AccessDenied;  // never empty the whole file system
    if (!existsNoFollow(p))
        return missingCode(p);
    fs::remove_all(p, ec);
    return codeForError(ec);
}

}  // namespace platform
