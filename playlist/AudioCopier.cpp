#include "playlist/AudioCopier.h"

#include "platform/PathForms.h"
#include "platform/ShellFileOps.h"
#include "playlist/PlaylistNames.h"
#include "util/ZEMfunctions.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>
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

// Only regular files are copied: a folder would be copied whole, and a FIFO
// or device would block the worker or never end. A relative path is never
// looked up in the working folder.
bool isRegularSource(const QString& trackPath) {
    return !platform::isWindowsFormPath(trackPath) && QDir::isAbsolutePath(trackPath) &&
           QFileInfo(trackPath).isFile();
}

// The shell's own texts for its codes, the system's for any other.
QString copyFailureText(int code) {
    switch (code) {
    case platform::ShellResult::FileNotFound:
    case platform::ShellResult::PathNotFound:
    case platform::ShellResult::AccessDenied:
    case platform::ShellResult::SameFile: return FileOpErrorText(code, false);
    default: return QString::fromLocal8Bit(std::strerror(code));
    }
}

}  // namespace

TAudioCopier::TAudioCopier(const QString& folder, bool asciiNames)
    : folder_(folder), folderPrefix_(platform::joinHostPath(folder, QString())), asciiNames_(asciiNames),
      worker_([this] { work(); }) {}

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
        int notFound = 0;
        for (const QString& trackPath : batch) {
            const Outcome outcome = copyOne(trackPath);
            copied += outcome == Outcome::Copied ? 1 : 0;
            notFound += outcome == Outcome::NotFound ? 1 : 0;
        }
        lock.lock();
        std::move(batchFailures_.begin(), batchFailures_.end(), std::back_inserter(failures_));
        batchFailures_.clear();
        copied_ += copied;
        notFound_ += notFound;
        copying_ = false;
        room_.notify_all();
    }
}

void TAudioCopier::listFolder() {
    listed_ = true;
    const QStringList names = QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        present_.insert(name.toCaseFolded());
}

TAudioCopier::Outcome TAudioCopier::failed(const QString& trackPath, const QString& reason) {
    batchFailures_.push_back({trackPath, reason});
    return Outcome::Failed;
}

// A copy under a name of its own (its ASCII form).
TAudioCopier::Outcome TAudioCopier::copyUnderName(const QString& trackPath, const QString& name) {
    const QString target = folderPrefix_ + name;
    if (QFileInfo(target).isFile()) {
        present_.insert(name.toCaseFolded());
        return Outcome::NotCopied;
    }
    const int result = platform::shellCopy(trackPath, target);
    if (result != platform::ShellResult::Ok)
        return failed(trackPath, copyFailureText(result));
    present_.insert(name.toCaseFolded());
    return Outcome::Copied;
}

TAudioCopier::Outcome TAudioCopier::copyOne(const QString& trackPath) {
    if (!listed_)
        listFolder();
    const QString sourceName = platform::fileNamePart(trackPath);
    const QString name = asciiNames_ ? AsciiFolded(sourceName) : sourceName;
    const QString key = name.toCaseFolded();
    if (present_.contains(key))
        return Outcome::NotCopied;
    if (!isRegularSource(trackPath))
        return missing_.insert(trackPath.toCaseFolded()) ? Outcome::NotFound : Outcome::NotCopied;
    if (name != sourceName)
        return copyUnderName(trackPath, name);
    // Most names are still free: the copy is tried first, and the name is
    // looked at only when it turns out to be taken. This holds when the copy
    // keeps the name the folder is checked for.
    if (keepsName(trackPath, name)) {
        if (const std::optional<int> result = platform::shellCopyToFreeName(trackPath, folderPrefix_ + name)) {
            if (*result != platform::ShellResult::Ok)
                return failed(trackPath, copyFailureText(*result));
            present_.insert(key);
            return Outcome::Copied;
        }
    }
    if (QFileInfo(folderPrefix_ + name).isFile()) {
        present_.insert(key);
        return Outcome::NotCopied;
    }
    const int result = platform::shellCopy(trackPath, folderPrefix_);
    if (result != platform::ShellResult::Ok)
        return failed(trackPath, copyFailureText(result));
    present_.insert(key);
    return Outcome::Copied;
}
