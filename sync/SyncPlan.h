#pragma once
// What a sync will do, worked out before anything is written: which files
// it copies, replaces, keeps or removes, which of its own files the user
// changed on the device (left as they are), which of the user's files stand
// where it would write, the playlists' bytes, and whether it all fits in the
// target's free space. A dry run shows it and stops there.

#include "playlist/PlaylistEntry.h"
#include "playlist/PlaylistFormat.h"
#include "sync/SyncConversion.h"
#include "sync/SyncManifest.h"
#include "sync/SyncNames.h"
#include "sync/SyncSources.h"

#include <QList>

struct TSyncOptions {
    QString Target;  // the folder: a device's mount point or any folder
    QString NameTemplate = kDefaultSyncTemplate;
    TSyncNameRules Names;
    TPlaylistFormat Format = TPlaylistFormat::M3u8;
    TOutputEncoding Encoding = TOutputEncoding::Utf8;
    bool ByteOrderMark = false;
    TLineEnd LineEnd = TLineEnd::Lf;
    // One playlist for the whole run, under this name; "": one per album or playlist.
    QString OnePlaylistName;
    // The extensions the device plays (".mp3", ...); empty: it plays everything.
    QStringList Plays;
    // What the others become; none: they are copied as they are.
    TSyncConversion Convert;
    // Lossy sources the device cannot play are converted too (else left out).
    bool LossyToLossy = false;
};

enum class TSyncStep {
    Copy,     // a new file
    Replace,  // one of the sync's own files whose source changed
    Keep,     // the sync's own file, up to date
    Found,    // a file of the name and size was there already (the user's; never removed)
    Remove,   // the sync's own file, no longer wanted
};

struct TSyncFile {
    TSyncStep Step = TSyncStep::Copy;
    QString Path;    // below the target, "/" separators
    QString Source;  // "" for a playlist
    qint64 SourceSize = 0;
    qint64 SourceTime = 0;
    qint64 Size = 0;  // the target file's size now (Keep, Found, Remove, Replace)
    QByteArray Bytes;  // a playlist's contents
    QString Conversion;     // TSyncConversion::Describe(); "": copied
    qint64 WrittenSize = 0;  // what it takes on the device (a converted file's estimated)
    TPlaylistDocument Document;  // a playlist's entries, its lines the files' paths
};

struct TSyncPlan {
    QList<TSyncFile> Files;      // audio files, in the order they are written
    QList<TSyncFile> Playlists;  // Copy, Replace or Keep, and Remove
    // The sync's own files that the user changed on the device: left as they
    // are and no longer the sync's.
    QStringList LeftChanged;
    // The user's files where the sync would write: left, not written.
    QStringList InTheWay;
    // Lossy sources the device cannot play, left out (converting them was not asked for).
    QStringList NotPlayable;
    // The manifest as the device stands now (entries of a killed sync settled,
    // files that are gone or were changed by the user dropped).
    TSyncManifest Manifest;
    // Folders where a killed sync was writing: part files it left there go.
    QStringList SweepFolders;

    qint64 CopyBytes = 0;    // new and replacing files
    qint64 RemoveBytes = 0;
    qint64 KeepBytes = 0;
    qint64 NeededBytes = 0;  // what the target's free space must hold, in whole blocks
    qint64 FreeBytes = -1;   // -1: not known
    bool Fits() const { return FreeBytes < 0 || NeededBytes <= FreeBytes; }
    int Count(TSyncStep step) const;
    int Conversions() const;
    int CountPlaylists(TSyncStep step) const;
    // One line of totals, as the dry run and the window show it.
    QString Summary() const;
    QString SpaceMessage() const;
};

// The path of a playlist's line for a file below the target: the playlist
// lies at the target's top, so the line is the file's path there.
QString SyncPlaylistLine(const QString& path);

// A playlist's bytes in the options' format, encoding and line ends.
QByteArray EncodeSyncPlaylist(const TPlaylistDocument& document, const TSyncOptions& options);

// The folder itself when it exists, else the nearest of its parents that does:
// the file system a target not made yet will lie on.
QString NearestExistingFolder(const QString& path);

TSyncPlan MakeSyncPlan(const QList<TSyncGroup>& groups, const TSyncManifest& manifest, const TSyncOptions& options);

QString ByteCountText(qint64 bytes);
