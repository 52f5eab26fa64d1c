#include "playlist/AudioCopier.h"

#include "platform/PathForms.h"
#include "platform/ShellFileOps.h"
#include "util/ZEMfunctions.h"

#include <QFileInfo>

#include <iterator>

namespace {
// Enough to keep the worker busy, few enough that a stopped run waits only
// for a moment.
constexpr size_t kQueued = 256;
// Copies are handed to the worker in groups, so the queue's lock is taken
// once a group rather than once a file.
constexpr size_t kHandedOver = 32;

// Whether a copy of the track keeps the name the folder is checked for: the
// name is the path's last part after a "/".
bool keepsName(const QString& trackPath, const QString& name) {
    const qsizetype cut = trackPath.size() - name.size() - 1;
    return !name.isEmpty() && cut >= 0 && trackPath.at(cut) == QLatin1Char('/');
}

}  // namespace

TAudioCopier::TAudioCopier(const QString& folder)
    : folder_(folder), folderPrefix_(platform::joinHostPath(folder, QString())), worker_([this] { work(); }) {}

TAudioCopier::~TAudioCopier() {
    handOver();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    work_.notify_one();
    worker_.join();
}

void TAudioCopier::Copy(const QString& trackPath) {
    pending_.push_back(trackPath);
    if (pending_.size() >= kHandedOver)
        handOver();
}

int TAudioCopier::Finish() {
    handOver();
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return queue_.empty() && !copying_; });
    return copied_;
}

void TAudioCopier::handOver() {
    if (pending_.empty())
        return;
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < kQueued; });
    const bool wasEmpty = queue_.empty();
    std::move(pending_.begin(), pending_.end(), std::back_inserter(queue_));
    pending_.clear();
    if (wasEmpty)
        work_.notify_one();
}

// Takes everything queued at once.
void TAudioCopier::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        if (queue_.empty())
            return;  // quitting, and everything asked for is done
        std::deque<QString> batch;
        batch.swap(queue_);
        copying_ = true;
        room_.notify_all();
        lock.unlock();
        int copied = 0;
        for (const QString& trackPath : batch)
            copied += copyOne(trackPath) ? 1 : 0;
        lock.lock();
        copied_ += copied;
        copying_ = false;
        room_.notify_all();
    }
}

bool TAudioCopier::copyOne(const QString& trackPath) {
    const QString name = platform::fileNamePart(trackPath);
    if (present_.contains(name))
        return false;
    // Most names are still free: the copy is tried first, and the name is
    // looked at only when it turns out to be taken. This holds when the copy
    // keeps the name the folder is checked for.
    if (keepsName(trackPath, name)) {
        if (const std::optional<int> result = platform::shellCopyToFreeName(trackPath, folderPrefix_ + name)) {
            if (*result != platform::ShellResult::Ok)
                return false;
            present_.insert(name);
            return true;
        }
    }
    bool copied = false;
    if (!QFileInfo(folderPrefix_ + name).isFile()) {
        try {
            copied = ShellCopyToFolder(trackPath, folderPrefix_).isEmpty();
        } catch (const std::exception&) {
            copied = false;
        }
        if (!copied)
            return false;
    }
    present_.insert(name);
    return copied;
}
