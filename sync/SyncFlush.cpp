#include "sync/SyncFlush.h"

#include <QFile>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int openFolder(const QString& folder) {
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// syncfs reports a write error anywhere on the file system since `fd` was opened.
int syncFileSystem(int fd) {
    if (fd < 0)
        return EBADF;
    return ::syncfs(fd) == 0 ? 0 : errno;
}

}  // namespace

int TPartBatch::MaxFiles() {
    static const int most = [] {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return kMaxFiles;
        // A quarter of what may be open, for two each: the rest stays the program's.
        return int(std::clamp<rlim_t>(limit.rlim_cur / 8, 1, kMaxFiles));
    }();
    return most;
}

TPartBatch::TPartBatch(const QString& target) : deviceFd_(openFolder(target)) {}

TPartBatch::~TPartBatch() {
    parts_.clear();  // parts not committed are removed
    if (deviceFd_ >= 0)
        ::close(deviceFd_);
}

void TPartBatch::Add(std::unique_ptr<platform::TPartFile> part, bool replace, qint64 bytes) {
    assert(part && part->Fd() >= 0 && "only a part file that was written joins a batch");
    parts_.push_back({std::move(part), replace});
    bytes_ += bytes;
}

int TPartBatch::flushDevice() const { return syncFileSystem(deviceFd_); }

std::vector<int> TPartBatch::Commit() {
    std::vector<int> codes(parts_.size(), 0);
    if (parts_.empty())
        return codes;
    // One flush for the bytes of all; when it fails, each file's own flush
    // tells which of them did not reach the device.
    if (flushDevice() != 0)
        for (size_t i = 0; i < parts_.size(); ++i)
            codes[i] = ::fdatasync(parts_[i].file->Fd()) == 0 ? 0 : errno;
    for (size_t i = 0; i < parts_.size(); ++i)
        if (codes[i] == 0)
            codes[i] = parts_[i].file->Commit(parts_[i].replace);
    parts_.clear();
    bytes_ = 0;
    return codes;
}

int FlushFileSystem(const QString& folder) {
    const int fd = openFolder(folder);
    const int code = syncFileSystem(fd);
    if (fd >= 0)
        ::close(fd);
    return code;
}
