#pragma once
// Copies audio files into one folder on a thread of its own, in the order
// they were asked for, while the run goes on reading the catalogue.

#include "playlist/StringSet.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct TAudioCopyFailure {
    QString source;
    QString reason;
};

class TAudioCopier {
public:
    // With `asciiNames` the copies get their names folded to ASCII (é -> e),
    // as the playlist's lines name them for readers that know no other characters.
    explicit TAudioCopier(const QString& folder, bool asciiNames = false);
    ~TAudioCopier();
    TAudioCopier(const TAudioCopier&) = delete;
    TAudioCopier& operator=(const TAudioCopier&) = delete;

    const QString& Folder() const { return folder_; }
    bool AsciiNames() const { return asciiNames_; }
    // Queues the copy of a track's file into the folder, unless a file of its
    // name, in any letter case, is already there when its turn comes. Only a
    // regular file (or a link to one) is copied. Waits while many are queued.
    void Copy(const QString& trackPath);
    // Waits for every queued copy; the number of files copied so far.
    int Finish();
    // After Finish: the number of distinct sources that were no regular file.
    int NotFound() const { return notFound_; }
    // After Finish: the copies that failed, each with the reason.
    const std::vector<TAudioCopyFailure>& Failures() const { return failures_; }

private:
    enum class Outcome { Copied, NotCopied, NotFound, Failed };
    void handOver();
    void work();
    Outcome copyOne(const QString& trackPath);
    Outcome copyUnderName(const QString& trackPath, const QString& name);
    Outcome failed(const QString& trackPath, const QString& reason);
    void listFolder();

    const QString folder_;
    const QString folderPrefix_;  // the folder with its separator, for the names in it
    const bool asciiNames_;
    std::vector<QString> pending_;  // asked for, not yet queued; the caller's thread only
    std::mutex mutex_;
    std::condition_variable work_;  // something queued, or quitting
    std::condition_variable room_;  // room in the queue, or a batch done
    std::deque<QString> queue_;
    bool copying_ = false;
    bool quit_ = false;
    int copied_ = 0;
    int notFound_ = 0;
    std::vector<TAudioCopyFailure> failures_;  // under the mutex
    // Names the folder is known to hold, case-folded: on the host's file
    // system a name differing only in case is the same file. Sources found
    // missing, case-folded. Only the worker touches them.
    TStringSet present_;
    TStringSet missing_;
    std::vector<TAudioCopyFailure> batchFailures_;
    bool listed_ = false;
    std::thread worker_;
};
