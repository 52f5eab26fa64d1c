#pragma once
// One sync of a run's albums or playlists onto a device, start to end: read
// what the run takes along, read the target's manifest, plan, tell the plan,
// check the space, and (unless it is a dry run) carry it out. The window's
// dialog and `zemlisto-run --sync` both call it.

#include "playlist/TargetProfiles.h"
#include "sync/SyncExecutor.h"

struct TSyncRequest {
    TSyncSelection Selection;
    TSyncOptions Options;
    bool DryRun = false;
};

struct TSyncOutcome {
    bool Started = false;    // the plan was made (the albums or playlists could be read)
    bool Finished = false;   // everything planned was done (or shown, for a dry run)
    TSyncPlan Plan;
    TSyncResult Result;
};

// The device's rules for a target profile: its playlist format, encoding and
// line ends, ASCII names where it folds them, and a shorter path limit for
// players that read a stick (car stereos, Rockbox).
void ApplyProfileToSync(const TTargetProfile& profile, TSyncOptions& options);
// The profile a sync takes when none is named.
extern const QString kDefaultSyncProfile;  // "Phone"

TSyncOutcome RunDeviceSync(DAODatabase& db, const TCatalogueFolders& folders, const TSyncRequest& request,
                           TRunReporter& reporter);

// The rows a dry run prints: one for each file copied, replaced or removed, then the totals and the space.
void ReportSyncPlan(const TSyncPlan& plan, const TSyncOptions& options, bool eachFile, TRunReporter& reporter);
