#pragma once
// Files given their names on the device a batch at a time: each file is
// written whole under a part file, the bytes of the whole batch are flushed
// to the device at once, then every file gets its name. A file still has its
// name only once its bytes are on the device (a pulled stick keeps the old
// file or the new one), but a batch costs one flush of the device instead of
// one a file. The names reach the device with the next flush: the sync
// flushes once more (FlushFileSystem) before its manifest says the files are
// there.

#include "platform/PartFile.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class TPartBatch {
public:
    // How many part files (and bytes) a batch holds before it is committed;
    // fewer files where the process may hold few open files (a part file
    // takes two while it waits).
    static constexpr int kMaxFiles = 256;
    static constexpr qint64 kMaxBytes = qint64(64) << 20;
    static int MaxFiles();

    // The device is the file system that holds `target`.
    explicit TPartBatch(const QString& target);
    ~TPartBatch();
    TPartBatch(const TPartBatch&) = delete;
    TPartBatch& operator=(const TPartBatch&) = delete;

    // A written part file of `bytes`, to be named over an existing file when `replace`.
    void Add(std::unique_ptr<platform::TPartFile> part, bool replace, qint64 bytes);
    int Size() const { return int(parts_.size()); }
    bool Full() const { return Size() >= MaxFiles() || bytes_ >= kMaxBytes; }

    // Flushes and names every file added since the last commit; for each,
    // in the order added, 0 or the system's error number (a file with an
    // error is not named).
    std::vector<int> Commit();

private:
    int flushDevice() const;

    struct Part {
        std::unique_ptr<platform::TPartFile> file;
        bool replace;
    };
    std::vector<Part> parts_;
    qint64 bytes_ = 0;
    int deviceFd_ = -1;  // the target folder, open for syncfs
};

// Flushes everything written to the file system that holds `folder`: 0 or
// the system's error number (a write that failed on the way to the device).
int FlushFileSystem(const QString& folder);
