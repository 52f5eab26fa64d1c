#include "platform/ShellFileOps.h"

#include "platform/PathForms.h"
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

int copyInto(const fs::path& src, const fs::path& dest) {
    std::error_code ec;
    if (fs::exists(dest, ec) && fs::equivalent(src, dest, ec))
        return ShellResult::SameFile;
    if (fs::is_directory(src, ec)) {
        fs::copy(src, dest, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        return codeForError(ec);
    }
    fs::copy_file(src, dest, fs::copy_options::overwrite_existing, ec);
    return codeForError(ec);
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

// The common case of a run, kept to a few system calls: a regular file
// copied to a name that is free in an existing folder. Anything else (a
// missing source, a folder, a name already taken, a missing folder) is left
// to the general path, which tells those apart.
std::optional<int> copyToFreeName(const fs::path& src, const fs::path& dest) {
    // Without blocking: a FIFO is refused below, never waited on.
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return std::nullopt;
    }
    // The copy gets the source's permissions. When the creation mask leaves
    // them as they are, they are given at creation; otherwise the copy is
    // made private and its mode set afterwards.
    const mode_t mode = st.st_mode & 07777;
    const bool modeAtCreation = (mode & 07000) == 0 && (mode & fileCreationMask()) == 0;
    const int out = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           modeAtCreation ? mode : mode_t(S_IRUSR | S_IWUSR));
    if (out < 0) {
        ::close(in);
        return std::nullopt;
    }
    int code = (modeAtCreation || ::fchmod(out, mode) == 0) && copyContents(in, out) ? 0 : errno;
    if (::close(out) != 0 && code == 0)
        code = errno;
    ::close(in);
    if (code != 0)
        ::unlink(dest.c_str());  // no half copy stays behind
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
