/*
 * Runs a sync to a device from start to end and reports on it. Unless it is a dry run, it first
 * takes an exclusive lock on the target folder. It then reads the catalogue groups and the
 * target's manifest, makes a plan and reports it. When the plan fits, it hands the plan to the
 * executor and adds a totals row. ApplyProfileToSync fills the options from a target profile
 * beforehand, and ReportSyncPlan also serves dry runs on their own.
 */
#include "sync/DeviceSync.h"

#include "platform/PartFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <fcntl.h>
#include <unistd.h>

const QString kDefaultSyncProfile = QStringLiteral("Phone");

namespace {
// Car stereos and Rockbox builds often refuse longer paths than this.
constexpr int kStickPathChars = 128;
const QString kAction = QStringLiteral("sync");

// Held for the whole of a sync that writes: a second sync onto the same
// device would plan against a manifest the first is about to replace. The
// lock is on the target folder itself, so it leaves nothing on the device and
// goes with the process. A target folder not there yet is made to be locked;
// the folders made for it go again when the sync leaves them empty.
class TDeviceLock {
public:
    // The loop walks up from the target and collects each folder that does not exist yet, deepest
    // first. It stops at the first existing ancestor or at the root, whose parent path is itself.
    // For example, with /media/stick present and Music/Albums under it absent, made_ gets
    // /media/stick/Music/Albums and then /media/stick/Music.
    explicit TDeviceLock(const QString& target) {
        for (QString folder = target; !QFileInfo::exists(folder) && QFileInfo(folder).path() != folder;
             folder = QFileInfo(folder).path())
            made_ << folder;
        QDir().mkpath(target);
        fd_ = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A zero timeout means the lock is tried once and not waited for, so a running sync
        // elsewhere shows up at once as a refusal.
        held_ = fd_ >= 0 && platform::LockExclusiveWithin(fd_, std::chrono::milliseconds(0));
    }
    ~TDeviceLock() {
        // Removal runs deepest first, and rmdir only takes empty folders, so a folder the sync
        // filled stays. Folders are removed only when the lock was held.
        if (held_)
            for (const QString& folder : std::as_const(made_)) QDir().rmdir(folder);
        if (fd_ >= 0)
            ::close(fd_);
    }
    TDeviceLock(const TDeviceLock&) = delete;
    TDeviceLock& operator=(const TDeviceLock&) = delete;
    // True only when another process holds the device; a folder that cannot
    // be made or opened is left to the sync's own errors.
    bool Refused() const { return fd_ >= 0 && !held_; }

private:
    QStringList made_;  // deepest first
    int fd_ = -1;
    bool held_ = false;
};

QString stepName(TSyncStep step) {
    switch (step) {
    case TSyncStep::Copy: return QStringLiteral("Copy");
    case TSyncStep::Replace: return QStringLiteral("Replace");
    case TSyncStep::Keep: return QStringLiteral("Keep");
    case TSyncStep::Found: return QStringLiteral("Found there");
    case TSyncStep::Remove: return QStringLiteral("Remove");
    }
    // Reached only for a value outside the listed steps, which gets an empty name.
    return QString();
}

}  // namespace

void ApplyProfileToSync(const TTargetProfile& profile, TSyncOptions& options) {
    options.Format = profile.Choices.Format;
    // A profile without an encoding syncs in UTF-8, and a byte order mark is kept only for M3U
    // playlists.
    options.Encoding = profile.Encoding.value_or(TOutputEncoding::Utf8);
    options.ByteOrderMark = profile.Choices.ByteOrderMark && options.Format == TPlaylistFormat::M3u;
    options.LineEnd = profile.Choices.LineEnd;
    options.Names.AsciiFold = profile.Choices.AsciiFold;
    // A stick's player (a car stereo, Rockbox on an old player) reads few formats.
    if (profile.Choices.PathStyle == TPathStyle::BareNames && profile.Choices.WindowsSafeNames) {
        // The smaller limit wins: 255 becomes 128, while an existing 100 stays 100.
        options.Names.MaxPathChars = std::min(options.Names.MaxPathChars, kStickPathChars);
        options.Plays = QStringList{".mp3", ".wma", ".wav"};
        options.Convert = {QStringLiteral("mp3"), 0};
    }
}

void ReportSyncPlan(const TSyncPlan& plan, const TSyncOptions& options, bool eachFile, TRunReporter& reporter) {
    const QDir top(options.Target);
    if (eachFile) {
        // Only steps that change the device get a row; Keep and Found files are left out.
        for (const QList<TSyncFile>* files : {&plan.Files, &plan.Playlists})
            for (const TSyncFile& f : *files)
                if (f.Step == TSyncStep::Copy || f.Step == TSyncStep::Replace || f.Step == TSyncStep::Remove)
                    reporter.AddResultRow(rkDefault, kAction, stepName(f.Step), top.filePath(f.Path));
    }
    for (const QString& path : plan.LeftChanged)
        reporter.AddResultRow(rkNotice, kAction, QStringLiteral("Left as it is: changed on the device since the last sync"),
                              top.filePath(path));
    // These paths are shown as stored rather than joined to the target folder.
    for (const QString& path : plan.NotPlayable)
        reporter.AddResultRow(rkNotice, kAction,
                              QStringLiteral("Not taken along: the device does not play it, and converting lossy to "
                                             "lossy was not asked for"),
                              path);
    for (const QString& path : plan.InTheWay)
        reporter.AddResultRow(rkNotice, kAction, QStringLiteral("Left as it is: a file that the sync did not write has this name"),
                              top.filePath(path));
    reporter.AddResultRow(rkNotice, kAction, plan.Summary(), options.Target);
    // The space row becomes an error row when the plan does not fit, so a dry run still shows the
    // shortfall.
    reporter.AddResultRow(plan.Fits() ? rkNotice : rkError, kAction,
                          plan.Fits() ? plan.SpaceMessage()
                                      : QStringLiteral("Not enough space on the device: ") + plan.SpaceMessage(),
                          options.Target);
}

TSyncOutcome RunDeviceSync(DAODatabase& db, const TCatalogueFolders& folders, const TSyncRequest& request,
                           TRunReporter& reporter) {
    TSyncOutcome outcome;
    const TSyncOptions& options = request.Options;
    std::optional<TDeviceLock> lock;
    // A dry run takes no lock. The optional keeps the lock alive until the function returns, so it
    // covers both the executor and the manifest it replaces.
    if (!request.DryRun && lock.emplace(options.Target).Refused()) {
        reporter.ShowRunError(QStringLiteral("Error: another sync to this device is running."),
                              QStringLiteral("The sync was not started; nothing was changed."));
        return outcome;
    }
    QList<TSyncGroup> groups;
    reporter.SetStatus(QStringLiteral("Reading the catalogue"));
    // ReadSyncGroups reports its own failures, so the function only returns here.
    if (!ReadSyncGroups(db, folders, request.Selection, reporter, groups))
        return outcome;
    TSyncManifest manifest;
    QString error;
    if (!manifest.Load(options.Target, error)) {
        reporter.ShowRunError(QStringLiteral("Error: ") + error, QStringLiteral("The sync was not started; nothing was changed."));
        return outcome;
    }
    outcome.Plan = MakeSyncPlan(groups, manifest, options);
    outcome.Started = true;
    ReportSyncPlan(outcome.Plan, options, request.DryRun, reporter);
    if (request.DryRun) {
        reporter.SetStatus(QStringLiteral("Preview: nothing was written"));
        outcome.Finished = true;
        return outcome;
    }
    // The space check comes after the plan is reported so that the rows explain the refusal;
    // nothing has been written by this point.
    if (!outcome.Plan.Fits()) {
        reporter.ShowRunError(QStringLiteral("Error: not enough space on the device. ") + outcome.Plan.SpaceMessage() + '.',
                              QStringLiteral("The sync was not started; nothing was changed."));
        return outcome;
    }
    TSyncExecutor executor(options, reporter);
    outcome.Result = executor.Run(outcome.Plan);
    const TSyncResult& r = outcome.Result;
    // Finished ignores Failed, so a run with failed files that went to the end still counts as
    // finished. Failed only turns the totals row into an error row.
    outcome.Finished = !r.Stopped && !r.Aborted;
    reporter.AddResultRow(r.Failed ? rkError : rkNotice, kAction,
                          QStringLiteral("%1 files copied, %2 removed, %3 playlists written%4")
                              .arg(r.Copied)
                              .arg(r.Removed)
                              .arg(r.PlaylistsWritten)
                              .arg(r.Stopped ? QStringLiteral("; stopped") : r.Aborted ? QStringLiteral("; ended by an error")
                                                                                      : QString()),
                          options.Target);
    return outcome;
}
