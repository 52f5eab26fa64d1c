/*
 * Plans a sync before anything is written, from the target's manifest, the groups of tracks and
 * the options. It chooses for each track and playlist whether to copy, replace, keep, adopt a file
 * found there, or remove, and counts the space this needs. MakeSyncPlan runs a Planner whose Make
 * goes in a fixed order. Pending records are settled against the device, then records of files
 * gone or changed are dropped, then tracks and playlists are placed through one shared namer, then
 * recorded paths no longer wanted are planned for removal, and space is counted last. The plan
 * holds its own copy of the manifest, amended by these steps.
 */
#include "sync/SyncPlan.h"

#include "playlist/PlaylistNames.h"
#include "playlist/PlaylistWriter.h"
#include "platform/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// What lstat reports of a path; all false and zero when nothing is there.
struct Present {
    bool exists = false;
    bool regular = false;
    qint64 size = 0;
    qint64 timeMs = 0;
};

// lstat rather than stat, so a symbolic link counts as there but not regular, and is never taken
// for the file it points to.
Present look(const QString& path) {
    struct stat st {};
    Present p;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return p;
    p.exists = true;
    p.regular = S_ISREG(st.st_mode);
    p.size = st.st_size;
    // Seconds and nanoseconds to milliseconds: 12 s and 500,000,000 ns give 12,500.
    p.timeMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    return p;
}

qint64 sourceTime(const QFileInfo& info) { return info.lastModified().toMSecsSinceEpoch(); }

class Planner {
public:
    Planner(const TSyncManifest& manifest, const TSyncOptions& options)
        : options_(options), namer_(options.Names), top_(QDir(options.Target)) {
        plan_.Manifest = manifest;
        // The manifest's own name is taken first, so no track or playlist can get it in any case
        // spelling.
        namer_.Reserve(TSyncManifest::kFileName);
    }

    TSyncPlan Make(const QList<TSyncGroup>& groups);

private:
    QString full(const QString& path) const { return top_.filePath(path); }
    void settlePending();
    void dropChanged();
    QString placeTrack(const TSyncTrack& track);
    void planFile(const QString& path, const TSyncTrack& track, const QString& conversion);
    void planPlaylist(const QString& name, const QList<std::pair<QString, const TSyncTrack*>>& lines);
    void planRemovals();
    void planSpace();

    // A reference: the options must outlive the planner, which MakeSyncPlan keeps only for one
    // call.
    const TSyncOptions& options_;
    TSyncNamer namer_;
    QDir top_;
    TSyncPlan plan_;
    // Every path this run produces; planRemovals removes just the recorded paths missing from it.
    QSet<QString> wanted_;
    // A source in several groups is placed once; later groups reuse its path as their playlist
    // line.
    QHash<QString, QString> pathOfSource_;
    int playlistsPlanned_ = 0;
};

// A sync killed between recording a file as pending and recording it as
// written left it whole or not at all; which one is seen on the device.
void Planner::settlePending() {
    for (auto it = plan_.Manifest.Files.begin(); it != plan_.Manifest.Files.end();) {
        TSyncFileRecord& record = it.value();
        if (!record.Pending) {
            ++it;
            continue;
        }
        const QString folder = QFileInfo(it.key()).path();
        // Each folder that held a pending file goes once into SweepFolders.
        if (!plan_.SweepFolders.contains(folder))
            plan_.SweepFolders << folder;
        const Present now = look(full(it.key()));
        // Absent or not a plain file: the write never got there, so the record goes and the path
        // is later new or in the way.
        if (!now.regular) {
            it = plan_.Manifest.Files.erase(it);
            continue;
        }
        // Whole: the new file, or the old one a replacement did not reach
        // (which is written again).
        const bool oldOne = record.Size >= 0 && StillAsWritten(record, now.size, now.timeMs);
        if (oldOne || (record.Conversion.isEmpty() && now.size != record.SourceSize))
            record.SourceSize = -1;
        // Taking the device's size and time now is what lets dropChanged, run next, see the file
        // as written.
        record.Size = now.size;
        record.Time = now.timeMs;
        record.Pending = false;
        ++it;
    }
}

// Files the sync wrote that are gone, or that the user changed since: no
// longer the sync's to replace or remove.
void Planner::dropChanged() {
    for (auto it = plan_.Manifest.Files.begin(); it != plan_.Manifest.Files.end();) {
        const Present now = look(full(it.key()));
        if (!now.exists) {
            it = plan_.Manifest.Files.erase(it);
        } else if (!now.regular || !StillAsWritten(it.value(), now.size, now.timeMs)) {
            plan_.LeftChanged << it.key();
            it = plan_.Manifest.Files.erase(it);
        } else {
            ++it;
        }
    }
}

QString Planner::placeTrack(const TSyncTrack& track) {
    const QString known = pathOfSource_.value(track.Source);
    if (!known.isEmpty())
        return known;
    // The source's extension in lower case with its dot; an empty Plays list means every format
    // plays.
    const QString sourceExtension = QLatin1Char('.') + QFileInfo(track.Source).suffix().toLower();
    const bool plays = options_.Plays.isEmpty() || options_.Plays.contains(sourceExtension);
    const TAudioKind kind = AudioKindOf(sourceExtension);
    const bool convert = !plays && options_.Convert.Enabled() && (kind == TAudioKind::Lossless || options_.LossyToLossy);
    // Example: ".ogg" not in Plays, lossy, LossyToLossy off, conversion on: listed in NotPlayable,
    // with no path and no playlist line. With conversion off it is copied as it is.
    if (!plays && !convert && kind == TAudioKind::Lossy && options_.Convert.Enabled()) {
        plan_.NotPlayable << track.Source;
        return QString();
    }
    const QString extension = convert ? options_.Convert.Extension() : sourceExtension;
    const QString path =
        namer_.Assign(SyncTrackPath(options_.NameTemplate, track.Details, extension, options_.Names), track.Source);
    pathOfSource_.insert(track.Source, path);
    wanted_.insert(path);
    // Placed paths go into wanted_ before planFile, so a path left in the way is still never
    // planned for removal.
    planFile(path, track, convert ? options_.Convert.Describe() : QString());
    return path;
}

// A converted file's size is known once it is written: estimated from the
// playing time at the chosen bitrate, else as a third of its source.
qint64 convertedSize(const TSyncTrack& track, qint64 sourceSize, int kbps) {
    // kbps times 125 is bytes per second: 200 s at 192 kbps gives 4,800,000 bytes, plus 4096.
    return track.Details.Seconds > 0 ? qint64(track.Details.Seconds) * kbps * 125 + 4096 : sourceSize / 3;
}

void Planner::planFile(const QString& path, const TSyncTrack& track, const QString& conversion) {
    const QFileInfo source(track.Source);
    TSyncFile file{TSyncStep::Copy, path, track.Source, source.size(), sourceTime(source), 0, {}, conversion, 0, {}};
    file.WrittenSize = conversion.isEmpty() ? file.SourceSize
                                            : convertedSize(track, file.SourceSize, options_.Convert.Bitrate());
    const Present now = look(full(path));
    const auto record = plan_.Manifest.Files.constFind(path);
    file.Size = now.size;
    if (record != plan_.Manifest.Files.constEnd()) {
        // Records here already passed dropChanged, so the device file is as written; only a
        // changed source, size, time or conversion makes it a Replace.
        const bool same = record->Source == track.Source && record->SourceSize == file.SourceSize &&
                          record->SourceTime == file.SourceTime && record->Conversion == conversion;
        file.Step = same ? TSyncStep::Keep : TSyncStep::Replace;
    } else if (now.exists) {
        // A converted file's size says nothing of its source.
        if (!now.regular || now.size != file.SourceSize || !conversion.isEmpty()) {
            // The user's file stays untouched and is not in Files; placeTrack still returns the
            // path, so playlists name it.
            plan_.InTheWay << path;
            return;
        }
        file.Step = TSyncStep::Found;
    }
    plan_.Files << file;
}

void Planner::planPlaylist(const QString& name, const QList<std::pair<QString, const TSyncTrack*>>& lines) {
    const QString extension = FormatExtension(options_.Format);
    // Keyed by its place in the run: two albums of one title get two playlists.
    const QString path = namer_.Assign(SyncPlaylistName(name, extension, options_.Names),
                                       QStringLiteral("\nplaylist %1").arg(playlistsPlanned_++));
    wanted_.insert(path);
    TPlaylistDocument document{name, {}};
    for (const auto& [line, track] : lines) {
        TPlaylistEntry entry;
        entry.Line = line;
        entry.Title = track->Details.Title;
        entry.Artist = track->Details.Artist;
        entry.Seconds = track->Details.Seconds;
        entry.Album = track->Details.Album;
        entry.AlbumArtist = track->Details.AlbumArtist;
        entry.Genre = track->Details.Genre;
        entry.TrackNo = track->Details.TrackNo;
        entry.AlbumID = track->Details.AlbumID;
        document.Entries << entry;
    }
    // Encoded now, so an unchanged playlist can be compared byte for byte with the file there.
    const QByteArray bytes = EncodeSyncPlaylist(document, options_);
    TSyncFile file{TSyncStep::Copy, path, QString(), bytes.size(), 0, 0, bytes, QString(), bytes.size(), document};
    const Present now = look(full(path));
    file.Size = now.size;
    if (plan_.Manifest.Files.contains(path)) {
        QByteArray old;
        QString error;
        // A read failure counts as different, and the playlist is written again.
        const bool same = now.size == bytes.size() && ReadFileContents(full(path), old, error) && old == bytes;
        file.Step = same ? TSyncStep::Keep : TSyncStep::Replace;
    } else if (now.exists) {
        plan_.InTheWay << path;
        return;
    }
    plan_.Playlists << file;
}

void Planner::planRemovals() {
    for (auto it = plan_.Manifest.Files.cbegin(); it != plan_.Manifest.Files.cend(); ++it) {
        if (wanted_.contains(it.key()))
            continue;
        // An empty Source marks a playlist's record, which is removed with the playlists.
        TSyncFile file{TSyncStep::Remove, it.key(), it->Source, it->SourceSize, it->SourceTime, it->Size, {}, it->Conversion, 0, {}};
        (it->Source.isEmpty() ? plan_.Playlists : plan_.Files) << file;
    }
}

// What the device must hold at the most: every new file whole, each
// replacing file beside the one it replaces until it takes its name, less
// what goes first. Each file takes whole blocks.
void Planner::planSpace() {
    // A target folder not made yet lies on its nearest existing folder's file system.
    const QString onDevice = NearestExistingFolder(options_.Target);
    struct statvfs fs {};
    const bool known = ::statvfs(QFile::encodeName(onDevice).constData(), &fs) == 0;
    // 4096-byte blocks when the file system cannot be asked.
    const qint64 block = known && fs.f_frsize > 0 ? qint64(fs.f_frsize) : 4096;
    // Rounds up to whole blocks: with 4096, 5000 bytes take 8192.
    const auto blocks = [block](qint64 bytes) { return (bytes + block - 1) / block * block; };
    qint64 needed = 0;
    qint64 largestReplaced = 0;
    const auto writesFile = [](const TSyncFile& f) { return f.Step == TSyncStep::Copy || f.Step == TSyncStep::Replace; };
    const auto count = [&](const TSyncFile& f) {
        switch (f.Step) {
        case TSyncStep::Copy:
            plan_.CopyBytes += f.WrittenSize;
            needed += blocks(f.WrittenSize);
            break;
        case TSyncStep::Replace:
            plan_.CopyBytes += f.WrittenSize;
            // A replacement needs its growth, which may be negative, plus room for the largest old
            // file held beside its new one until the rename.
            needed += blocks(f.WrittenSize) - blocks(f.Size);
            largestReplaced = std::max(largestReplaced, blocks(f.Size));
            break;
        case TSyncStep::Keep:
        case TSyncStep::Found: plan_.KeepBytes += f.Size; break;
        case TSyncStep::Remove:
            plan_.RemoveBytes += f.Size;
            needed -= blocks(f.Size);
            break;
        }
    };
    for (const TSyncFile& f : plan_.Files) count(f);
    for (const TSyncFile& f : plan_.Playlists) count(f);
    // The manifest is written beside its old self. A sync that only removes
    // (or does nothing) frees its space before the manifest is written.
    const bool writes = std::any_of(plan_.Files.cbegin(), plan_.Files.cend(), writesFile) ||
                        std::any_of(plan_.Playlists.cbegin(), plan_.Playlists.cend(), writesFile);
    if (writes)
        needed += largestReplaced + 2 * blocks(plan_.Manifest.Bytes().size() + 512 * plan_.Files.size());
    // Removals can outweigh writes; the need never goes below zero.
    plan_.NeededBytes = std::max<qint64>(needed, 0);
    // Blocks free to an unprivileged writer times their size; -1 when unknown.
    plan_.FreeBytes = known ? qint64(fs.f_bavail) * qint64(fs.f_frsize) : -1;
}

TSyncPlan Planner::Make(const QList<TSyncGroup>& groups) {
    // Settling must come first: a pending record's size and time are unknown until then, and
    // dropChanged would take its file for one the user changed.
    settlePending();
    dropChanged();
    QList<std::pair<QString, const TSyncTrack*>> all;
    for (const TSyncGroup& group : groups) {
        QList<std::pair<QString, const TSyncTrack*>> lines;
        for (const TSyncTrack& track : group.Tracks)
            if (const QString path = placeTrack(track); !path.isEmpty())
                lines.push_back({SyncPlaylistLine(path), &track});
        // With one playlist name every group's lines go into a single playlist, planned even when
        // it is empty; otherwise each group with lines gets its own, "Album N" when unnamed.
        if (!options_.OnePlaylistName.isEmpty())
            all << lines;
        else if (!lines.isEmpty())
            planPlaylist(group.Name.isEmpty() ? QStringLiteral("Album %1").arg(group.AlbumID) : group.Name, lines);
    }
    if (!options_.OnePlaylistName.isEmpty())
        planPlaylist(options_.OnePlaylistName, all);
    // Removals come after every track and playlist is placed, so wanted_ is complete.
    planRemovals();
    planSpace();
    return plan_;
}

}  // namespace

QByteArray EncodeSyncPlaylist(const TPlaylistDocument& document, const TSyncOptions& options) {
    const std::unique_ptr<TPlaylistWriter> writer = WriterFor(options.Format);
    return writer->Encode(writer->Text(document, LineEndText(options.LineEnd)), options.Encoding, options.ByteOrderMark);
}

QString SyncPlaylistLine(const QString& path) {
    // A line starting with "#" would be read as a comment.
    return path.startsWith(QLatin1Char('#')) ? QStringLiteral("./") + path : path;
}

QString NearestExistingFolder(const QString& path) {
    QString folder = path;
    // Walks up parents until one exists or the path is its own parent, as "/" is.
    while (!QFileInfo::exists(folder) && QFileInfo(folder).path() != folder)
        folder = QFileInfo(folder).path();
    return folder;
}

TSyncPlan MakeSyncPlan(const QList<TSyncGroup>& groups, const TSyncManifest& manifest, const TSyncOptions& options) {
    return Planner(manifest, options).Make(groups);
}

int TSyncPlan::Count(TSyncStep step) const {
    // Counts track files only; CountPlaylists counts the playlists.
    return int(std::count_if(Files.cbegin(), Files.cend(), [step](const TSyncFile& f) { return f.Step == step; }));
}

int TSyncPlan::Conversions() const {
    return int(std::count_if(Files.cbegin(), Files.cend(), [](const TSyncFile& f) {
        return !f.Conversion.isEmpty() && (f.Step == TSyncStep::Copy || f.Step == TSyncStep::Replace);
    }));
}

int TSyncPlan::CountPlaylists(TSyncStep step) const {
    return int(std::count_if(Playlists.cbegin(), Playlists.cend(), [step](const TSyncFile& f) { return f.Step == step; }));
}

QString ByteCountText(qint64 bytes) {
    // Under one MiB, whole KB rounded up (1500 bytes give 2 KB); otherwise MB with one decimal.
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

QString TSyncPlan::Summary() const {
    // Qt fills the lowest placeholder first, so %11 takes the last argument, the converted count,
    // set just after the copied bytes.
    return QStringLiteral("Copy %1, replace %2 (%3%11); keep %4 (%5 of them found there); remove %6 (%7); "
                          "playlists: write %8, keep %9, remove %10")
        .arg(Count(TSyncStep::Copy))
        .arg(Count(TSyncStep::Replace))
        .arg(ByteCountText(CopyBytes))
        .arg(Count(TSyncStep::Keep) + Count(TSyncStep::Found))
        .arg(Count(TSyncStep::Found))
        .arg(Count(TSyncStep::Remove))
        .arg(ByteCountText(RemoveBytes))
        .arg(CountPlaylists(TSyncStep::Copy) + CountPlaylists(TSyncStep::Replace))
        .arg(CountPlaylists(TSyncStep::Keep))
        .arg(CountPlaylists(TSyncStep::Remove))
        .arg(Conversions() ? QStringLiteral(", %1 of them converted").arg(Conversions()) : QString());
}

QString TSyncPlan::SpaceMessage() const {
    // FreeBytes is -1 when statvfs failed.
    if (FreeBytes < 0)
        return QStringLiteral("Needs %1; the free space of the device is not known").arg(ByteCountText(NeededBytes));
    return QStringLiteral("Needs %1 of %2 free").arg(ByteCountText(NeededBytes), ByteCountText(FreeBytes));
}
