#pragma once
// Carries out a sync plan on the target: the sync's own files that are no
// longer wanted go first (and the folders they leave empty), then the new
// and changed files are written, a group at a time, then the playlists.
//
// Every file gets its name only when whole (a part file beside it, or a
// file without a name, as platform/PartFile.h makes them), and is flushed to
// the device before that (a batch of files at once, sync/SyncFlush.h), so a sync that is stopped, killed or cut off by a
// pulled device leaves each file as it was or complete. The manifest is
// replaced whole before each group (its files recorded as pending) and after
// it, so it never claims a file the sync did not write, and the next sync
// carries on where this one stopped.

#include "playlist/RunReporter.h"
#include "sync/SyncPlan.h"

#include <QSet>

#include <memory>
#include <vector>

namespace platform {
class TPartFile;
}
class TPartBatch;

struct TSyncResult {
    int Copied = 0;
    int Removed = 0;
    int PlaylistsWritten = 0;
    int Failed = 0;
    bool Stopped = false;   // the user asked it to stop
    bool Aborted = false;   // a failure that ends the sync (a full device, the manifest)
};

class TSyncExecutor {
public:
    TSyncExecutor(const TSyncOptions& options, TRunReporter& reporter) : options_(options), reporter_(reporter) {}

    // Carries out the plan; the plan must fit (Fits()). Rows for each failure.
    TSyncResult Run(TSyncPlan& plan);

private:
    QString full(const QString& path) const;
    bool saveManifest(TSyncManifest& manifest);
    void removeFiles(TSyncPlan& plan, QList<TSyncFile>& files);
    bool removeOne(const TSyncFile& file, TSyncManifest& manifest);
    void removeEmptyFolders(const QString& path);
    bool writeFiles(TSyncPlan& plan);
    bool writePlaylists(TSyncPlan& plan);
    // A part file for `target` holding the source's bytes (or `bytes`), not
    // yet flushed or named; nullptr with the system's error number in `code`.
    std::unique_ptr<platform::TPartFile> copyToPart(const QString& source, const QString& target, bool replace, int& code);
    std::unique_ptr<platform::TPartFile> bytesToPart(const QByteArray& bytes, const QString& target, bool replace, int& code);
    // Flushes and names a batch's files, and records each as written or not.
    void nameBatch(TPartBatch& batch, QList<const TSyncFile*>& files, TSyncManifest& manifest);
    bool flushNames();
    void finishPlaylist(TSyncManifest& manifest, const TSyncFile& playlist, int code);
    void record(TSyncManifest& manifest, const TSyncFile& file);
    void keepAsItWas(TSyncManifest& manifest, const TSyncFile& file);
    void finishOne(TSyncManifest& manifest, const TSyncFile& file, int code);
    void countDone(const TSyncFile& file);
    void convertFiles(TSyncManifest& manifest, const QList<const TSyncFile*>& files);
    void dropUnwrittenLines(TSyncFile& playlist) const;
    void showProgress();
    void failed(const QString& what, const QString& path, int code);

    const TSyncOptions& options_;
    TRunReporter& reporter_;
    TSyncResult result_;
    qint64 bytesTotal_ = 0;
    qint64 bytesDone_ = 0;
    int filesTotal_ = 0;
    int filesDone_ = 0;
    qint64 startMs_ = 0;
    QSet<QString> notWritten_;  // new files that could not be written
    QByteArray lastSaved_;      // the manifest's bytes on the device
};

// Whether an error number means the device is full (or gone): the sync ends.
bool EndsSync(int code);
