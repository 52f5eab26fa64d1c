#pragma once
// The command line's device-sync options: `--sync DIR` syncs the action's
// albums or playlists into DIR instead of writing playlists beside the music;
// `--dry-run` prints the plan and writes nothing; `--sync-template` names the
// audio tree; `--sync-path-limit` sets a shorter path limit.

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct TSyncOptionValues {
    QString Target;
    bool DryRun = false;
    std::optional<QString> Template;
    int PathLimit = 0;  // 0: the profile's
    QString Convert;                   // "mp3", "opus:96"; "": the profile's
    std::optional<QStringList> Plays;  // extensions with their dots
    bool LossyToLossy = false;
    bool Given() const {
        return !Target.isEmpty() || DryRun || Template || PathLimit > 0 || !Convert.isEmpty() || Plays || LossyToLossy;
    }
};

QList<QCommandLineOption> SyncCommandLineOptions();
// Takes `arg` when it is a sync option; `error` for a wrong value.
bool TakeSyncOption(const QString& arg, const std::function<bool(QString&)>& value, TSyncOptionValues& values,
                    QString& error);
// What is wrong with the sync options together with the others given ("" when nothing).
QString CheckSyncCombination(const TSyncOptionValues& values, bool playlistOutputGiven);
QString SyncOptionsHelp();
