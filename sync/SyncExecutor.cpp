/*
 * Carries out a sync plan on the target folder: removals first, then copies and conversions a
 * group at a time, then playlists. Each written file goes into a part file, joins a TPartBatch
 * that flushes and names many files at once, and finishOne or finishPlaylist records the outcome
 * in the manifest. The manifest is saved before each group, with its entries marked pending, and
 * again after it once flushNames succeeds. saveManifest skips bytes equal to lastSaved_. New files
 * that could not be written are kept in notWritten_, so playlists drop the lines that name them.
 */
#include "sync/SyncExecutor.h"

#include "platform/PartFile.h"
#include "platform/ReplaceFile.h"
#include "sync/SyncFlush.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A group of files is recorded as pending, written, then recorded as
// written: few enough manifest writes for a large first sync, few enough
// files to look at again after a kill. A group grows with the manifest, so
// that writing the manifest whole each time stays a small part of the sync
// however many files the device holds.
constexpr int kGroupFiles = 200;
// A group also closes once its sources add up to 512 MiB, or to half the bytes done so far if that
// is larger.
constexpr qint64 kGroupBytes = qint64(512) << 20;
// The size of each sendfile call or read in copyContents, and the unit after which the test pause
// applies.
constexpr size_t kPieceBytes = size_t(4) << 20;

// Failures of the encoder, beside the system's error numbers.
constexpr int kEncoderFailed = -1;
// Negative, so they never collide with the system's error numbers, which are all positive.
constexpr int kEncoderMissing = -2;

// Negative codes name the encoder; any other code is taken as an error number and described by
// strerror.
QString errorText(int code) {
    switch (code) {
    case kEncoderFailed: return ConverterProgram() + QStringLiteral(" could not convert it (the log says which file)");
    case kEncoderMissing: return ConverterProgram() + QStringLiteral(" is not installed");
    default: return QString::fromLocal8Bit(std::strerror(code));
    }
}

// For tests that stop a sync half-way: a pause after each piece written.
int pieceDelayUs() {
    // Read once. When the variable is unset or not a number it reads as 0, and there is no pause.
    static const int delay = qEnvironmentVariableIntValue("ZEMLISTO_SYNC_PIECE_DELAY_US");
    return delay;
}

// Copies the rest of `from` into `to` and returns 0 or an error number. sendfile is tried first,
// and the read/write loop takes over where it is refused. With a null offset, sendfile moves
// `from`'s own offset, so the fallback starts where sendfile stopped.
int copyContents(int from, int to) {
    for (;;) {
        const ssize_t sent = ::sendfile(to, from, nullptr, kPieceBytes);
        // 0 bytes sent means the end of the source.
        if (sent == 0)
            return 0;
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            // EINVAL or ENOSYS means this pair of descriptors cannot use sendfile; any other error
            // ends the copy.
            if (errno != EINVAL && errno != ENOSYS)
                return errno;
            break;  // no sendfile between these two: read and write
        }
        // The test pause is only taken on the sendfile path, once per piece.
        if (pieceDelayUs() > 0)
            ::usleep(pieceDelayUs());
    }
    std::vector<char> buffer(kPieceBytes);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Short writes are retried from where they stopped. An interrupted write returns -1, which
        // is counted as 0 bytes.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno != EINTR)
                return errno;
            done += std::max<ssize_t>(put, 0);
        }
    }
}

}  // namespace

// These errors concern the whole device (full, over quota, I/O error, gone, read-only) rather than
// one file, so failed() sets Aborted for them.
bool EndsSync(int code) { return code == ENOSPC || code == EDQUOT || code == EIO || code == ENODEV || code == EROFS; }

// Manifest and plan paths are relative to the target; this joins them to it.
QString TSyncExecutor::full(const QString& path) const { return QDir(options_.Target).filePath(path); }

// Counts the failure, adds a row with the error's text, and ends the sync for device-wide errors.
void TSyncExecutor::failed(const QString& what, const QString& path, int code) {
    ++result_.Failed;
    reporter_.AddResultRow(rkError, QStringLiteral("sync"), what + QStringLiteral(": ") + errorText(code), path);
    if (EndsSync(code))
        result_.Aborted = true;
}

// A manifest that says what the device's says already is not written again:
// a sync with nothing to do writes nothing.
bool TSyncExecutor::saveManifest(TSyncManifest& manifest) {
    QString error;
    const QByteArray bytes = manifest.Bytes();
    // lastSaved_ starts as the file Run read from the device, so the first save is skipped when
    // nothing changed.
    if (bytes == lastSaved_)
        return true;
    if (manifest.Save(options_.Target, error)) {
        lastSaved_ = bytes;
        return true;
    }
    // A manifest that cannot be written aborts the sync, because each later step depends on its
    // record being saved.
    reporter_.AddResultRow(rkError, QStringLiteral("sync"), QStringLiteral("The sync record could not be written: ") + error,
                           full(TSyncManifest::kFileName));
    result_.Aborted = true;
    return false;
}

void TSyncExecutor::showProgress() {
    // The remaining time extrapolates the rate so far. Example: 100 MiB of 400 MiB done in 20 s
    // gives 300·20000/100/1000 = 60 s, shown as "about 1:00 left". Nothing is shown before a
    // second has passed or while no bytes are done, which also avoids dividing by zero.
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - startMs_;
    QString left;
    if (bytesDone_ > 0 && elapsed > 1000) {
        const qint64 seconds = (bytesTotal_ - bytesDone_) * elapsed / bytesDone_ / 1000;
        left = QStringLiteral(", about %1:%2 left").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    reporter_.SetStatus(QStringLiteral("Syncing: %1 of %2 files, %3 of %4%5")
                            .arg(filesDone_)
                            .arg(filesTotal_)
                            .arg(ByteCountText(bytesDone_), ByteCountText(bytesTotal_), left));
    // In KiB, so that a large sync fits the bar's range.
    reporter_.SetProgress(int(bytesDone_ / 1024), int(std::max<qint64>(bytesTotal_ / 1024, 1)));
}

// Walks up from the file's folder and removes each one while rmdir succeeds, which it does only
// for an empty folder. Example: "a/b/c.mp3" tries "a/b", then "a", and stops at ".".
void TSyncExecutor::removeEmptyFolders(const QString& path) {
    QString folder = QFileInfo(path).path();
    while (folder != QStringLiteral(".") && !folder.isEmpty()) {
        if (!QDir(options_.Target).rmdir(folder))
            return;  // not empty: something of the user's or still wanted
        folder = QFileInfo(folder).path();
    }
}

// Returns true only when the file is gone. A file already missing counts as removed and its record
// is dropped.
bool TSyncExecutor::removeOne(const TSyncFile& file, TSyncManifest& manifest) {
    const QByteArray name = QFile::encodeName(full(file.Path));
    struct stat st {};
    // Looked at again just before: a file the user changed meanwhile stays.
    if (::lstat(name.constData(), &st) == 0) {
        // In milliseconds, like the manifest's Time, so that StillAsWritten can compare the two.
        const qint64 time = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
        // A link, a folder, or a regular file whose size or time differs is left in place. Its
        // record is dropped, so the sync no longer claims that file.
        if (!S_ISREG(st.st_mode) || !StillAsWritten(manifest.Files.value(file.Path), st.st_size, time)) {
            reporter_.AddResultRow(rkNotice, QStringLiteral("sync"),
                                   QStringLiteral("Left as it is: changed on the device since the last sync"), full(file.Path));
            manifest.Files.remove(file.Path);
            return false;
        }
        // ENOENT means the file vanished between lstat and unlink, which still counts as removed.
        if (::unlink(name.constData()) != 0 && errno != ENOENT) {
            failed(QStringLiteral("Not removed"), full(file.Path), errno);
            return false;
        }
    }
    manifest.Files.remove(file.Path);
    removeEmptyFolders(file.Path);
    return true;
}

// Only Remove steps act here; each success is counted in Removed.
void TSyncExecutor::removeFiles(TSyncPlan& plan, QList<TSyncFile>& files) {
    for (const TSyncFile& file : files)
        if (file.Step == TSyncStep::Remove && removeOne(file, plan.Manifest))
            ++result_.Removed;
}

// Opens the source and writes it whole into a part file beside `target`, passing !replace as the
// part file's third argument. The source is closed in every case. The part is returned only on
// success, so a failed copy's part file is dropped unnamed.
std::unique_ptr<platform::TPartFile> TSyncExecutor::copyToPart(const QString& source, const QString& target, bool replace,
                                                               int& code) {
    const int from = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (from < 0) {
        code = errno;
        return nullptr;
    }
    auto part = std::make_unique<platform::TPartFile>(QFile::encodeName(target), 0644, !replace);
    // A part file whose descriptor is negative was not created; its Error() becomes the code.
    code = part->Fd() < 0 ? part->Error() : copyContents(from, part->Fd());
    ::close(from);
    return code == 0 ? std::move(part) : nullptr;
}

// The same for bytes held in memory, as playlists are. Empty bytes give an empty part file with
// code 0.
std::unique_ptr<platform::TPartFile> TSyncExecutor::bytesToPart(const QByteArray& bytes, const QString& target, bool replace,
                                                                int& code) {
    auto part = std::make_unique<platform::TPartFile>(QFile::encodeName(target), 0644, !replace);
    code = part->Fd() < 0 ? part->Error() : 0;
    // Keeps writing until every byte is written or an error other than EINTR occurs.
    for (qsizetype done = 0; code == 0 && done < bytes.size();) {
        const ssize_t put = ::write(part->Fd(), bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno != EINTR)
            code = errno;
        done += std::max<ssize_t>(put, 0);
    }
    return code == 0 ? std::move(part) : nullptr;
}

// Commit returns one code per file in the order added, matched by index, so `files` must list the
// batch's files in that same order. An empty Source marks a playlist. The list is cleared for the
// next batch.
void TSyncExecutor::nameBatch(TPartBatch& batch, QList<const TSyncFile*>& files, TSyncManifest& manifest) {
    const std::vector<int> codes = batch.Commit();
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (files[i]->Source.isEmpty())
            finishPlaylist(manifest, *files[i], codes[size_t(i)]);
        else
            finishOne(manifest, *files[i], codes[size_t(i)]);
    }
    files.clear();
}

// The names given since the last flush reach the device before the
// manifest records their files as written.
bool TSyncExecutor::flushNames() {
    // Flushes the names given since the last flush; any error becomes a failure row and makes the
    // caller keep the manifest as it is.
    const int code = FlushFileSystem(options_.Target);
    if (code != 0)
        failed(QStringLiteral("The device did not keep the files just written"), options_.Target, code);
    return code == 0;
}

// Records the size and time the file actually has on the device, so a later sync can tell whether
// the user changed it. Playlists get SourceSize -1. If stat fails, the entry is dropped rather
// than claiming an unseen file.
void TSyncExecutor::record(TSyncManifest& manifest, const TSyncFile& file) {
    struct stat st {};
    if (::stat(QFile::encodeName(full(file.Path)).constData(), &st) != 0) {
        manifest.Files.remove(file.Path);
        return;
    }
    TSyncFileRecord& r = manifest.Files[file.Path];
    r = TSyncFileRecord{file.Source, file.Source.isEmpty() ? -1 : file.SourceSize, file.SourceTime, file.Conversion,
                        qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000, false};
}

// A file not written: a new one was never there; a replaced one is the old
// file, still the sync's, written again next time.
void TSyncExecutor::keepAsItWas(TSyncManifest& manifest, const TSyncFile& file) {
    // A new file (Copy) loses its record. A replacement keeps the old file's Size and Time, which
    // writeFiles preserved. Its SourceSize becomes -1, which no real source size equals.
    if (file.Step != TSyncStep::Replace) {
        manifest.Files.remove(file.Path);
        return;
    }
    TSyncFileRecord& r = manifest.Files[file.Path];
    r.Pending = false;
    r.SourceSize = -1;
}

// Success counts the file and records it. A failure reports "Not converted" when a conversion was
// set.
void TSyncExecutor::finishOne(TSyncManifest& manifest, const TSyncFile& file, int code) {
    if (code == 0) {
        ++result_.Copied;
        record(manifest, file);
    } else {
        failed(file.Conversion.isEmpty() ? QStringLiteral("Not copied") : QStringLiteral("Not converted"), full(file.Path),
               code);
        keepAsItWas(manifest, file);
        // Only new files go into notWritten_: a failed replacement leaves the old file in place,
        // and playlist lines may still name it.
        if (file.Step == TSyncStep::Copy)
            notWritten_.insert(file.Path);
    }
}

// Counted as soon as its bytes are written (or failed), before its batch is
// named: the progress moves with each file.
void TSyncExecutor::countDone(const TSyncFile& file) {
    // Source bytes are counted even for conversions, so progress matches bytesTotal_, which Run
    // also sums from SourceSize.
    bytesDone_ += file.SourceSize;
    ++filesDone_;
    showProgress();
}

// An encoder for each core at once, each writing into its own part file.
void TSyncExecutor::convertFiles(TSyncManifest& manifest, const QList<const TSyncFile*>& files) {
    // One encoder child: the file it converts, the part file it writes, and the child's pid.
    struct Running {
        const TSyncFile* file;
        std::unique_ptr<platform::TPartFile> part;
        pid_t pid;
    };
    // At least one encoder, even if idealThreadCount reports nothing useful.
    const int encoders = std::max(1, QThread::idealThreadCount());
    std::vector<Running> running;
    TPartBatch batch(options_.Target);
    QList<const TSyncFile*> batched;
    QElapsedTimer sinceNamed;
    sinceNamed.start();
    qsizetype next = 0;
    while (next < files.size() || !running.empty()) {
        // Starts encoders until every core has one or the list runs out.
        while (next < files.size() && int(running.size()) < encoders) {
            const TSyncFile* f = files[next++];
            // After a stop or an abort, the remaining files are recorded as not written without
            // starting an encoder.
            if (reporter_.StopRequested() || result_.Aborted) {
                keepAsItWas(manifest, *f);
                notWritten_.insert(f->Path);
                continue;
            }
            // Creates the folders the file will be written into.
            QDir().mkpath(QFileInfo(full(f->Path)).path());
            const bool replace = f->Step == TSyncStep::Replace;
            auto part = std::make_unique<platform::TPartFile>(QFile::encodeName(full(f->Path)), 0644, !replace);
            int code = part->Fd() < 0 ? part->Error() : 0;
            // The encoder starts only if the part file opened. `code` then holds either the part
            // file's error or the start error.
            const pid_t pid = code == 0 ? StartConversion(options_.Convert, f->Source, part->Fd(), code) : -1;
            // ENOENT from starting means the program was not found, which is reported as "is not
            // installed".
            if (pid < 0 && code == ENOENT)
                code = kEncoderMissing;
            if (pid < 0) {
                countDone(*f);
                finishOne(manifest, *f, code);
                continue;
            }
            running.push_back({f, std::move(part), pid});
        }
        for (auto it = running.begin(); it != running.end();) {
            int status = 0;
            // WNOHANG polls: 0 means the child is still running.
            const pid_t done = ::waitpid(it->pid, &status, WNOHANG);
            if (done == 0) {
                ++it;
                continue;
            }
            // A waitpid error gives its error number. Exit status 0 is success; any other exit, or
            // death by a signal, counts as kEncoderFailed.
            const int code = done < 0 ? errno : WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : kEncoderFailed;
            if (code == kEncoderFailed)
                reporter_.WriteToLog(QStringLiteral("Sync"), ConverterProgram() + QStringLiteral(" failed on ") + it->file->Source);
            countDone(*it->file);
            if (code != 0) {
                finishOne(manifest, *it->file, code);
            } else {
                // Flushed and named with others, while the encoders go on.
                batch.Add(std::move(it->part), it->file->Step == TSyncStep::Replace, it->file->WrittenSize);
                batched << it->file;
            }
            it = running.erase(it);
        }
        // At least once a second, so that the progress shows what was converted.
        if (batch.Full() || (running.empty() && next >= files.size()) || (batch.Size() > 0 && sinceNamed.hasExpired(1000))) {
            nameBatch(batch, batched, manifest);
            sinceNamed.restart();
        }
        else if (!running.empty())
            QThread::msleep(2);
    }
}

// Writes the plan's Copy and Replace files in groups. Each group is recorded as pending, written,
// flushed, then recorded as written. Returns false on a stop, an abort, or a failed save or flush.
bool TSyncExecutor::writeFiles(TSyncPlan& plan) {
    QList<const TSyncFile*> group;
    qint64 groupBytes = 0;
    const auto writeGroup = [&]() {
        // A replacement's entry keeps the old file's size and time, so the
        // next sync can tell which of the two a kill left.
        for (const TSyncFile* f : group) {
            // For a new path, operator[] creates an empty record first.
            TSyncFileRecord& r = plan.Manifest.Files[f->Path];
            const bool replacing = f->Step == TSyncStep::Replace;
            // The braced record is built before it is assigned, so r.Size and r.Time still read
            // the old record's values.
            r = {f->Source, f->SourceSize, f->SourceTime, f->Conversion, replacing ? r.Size : -1, replacing ? r.Time : 0, true};
        }
        if (!saveManifest(plan.Manifest))
            return false;
        // Conversions are collected and run after the group's copies are named.
        QList<const TSyncFile*> conversions;
        TPartBatch batch(options_.Target);
        QList<const TSyncFile*> batched;
        for (const TSyncFile* f : group) {
            if (!f->Conversion.isEmpty()) {
                conversions << f;
            } else if (reporter_.StopRequested() || result_.Aborted) {
                keepAsItWas(plan.Manifest, *f);
                notWritten_.insert(f->Path);
            } else {
                QDir().mkpath(QFileInfo(full(f->Path)).path());
                const bool replace = f->Step == TSyncStep::Replace;
                int code = 0;
                std::unique_ptr<platform::TPartFile> part = copyToPart(f->Source, full(f->Path), replace, code);
                countDone(*f);
                if (!part) {
                    finishOne(plan.Manifest, *f, code);
                    continue;
                }
                batch.Add(std::move(part), replace, f->SourceSize);
                batched << f;
                if (batch.Full())
                    nameBatch(batch, batched, plan.Manifest);
            }
        }
        // Names the copies left over from the last partial batch.
        nameBatch(batch, batched, plan.Manifest);
        convertFiles(plan.Manifest, conversions);
        // Reset before the flush, so a failed flush still leaves an empty group for the caller.
        group.clear();
        groupBytes = 0;
        // On an error the manifest stays as it is, true too: the group's files pending.
        return flushNames() && saveManifest(plan.Manifest);
    };
    for (const TSyncFile& f : plan.Files) {
        if (f.Step != TSyncStep::Copy && f.Step != TSyncStep::Replace)
            continue;
        group << &f;
        groupBytes += f.SourceSize;
        // Limits grow with the device. Example: with 1000 manifest entries a group holds up to
        // max(200, 500) = 500 files; with 3 GiB already written, its byte limit is max(512 MiB,
        // 1.5 GiB) = 1.5 GiB.
        const qsizetype groupFiles = std::max<qsizetype>(kGroupFiles, plan.Manifest.Files.size() / 2);
        const qint64 groupLimit = std::max(kGroupBytes, bytesDone_ / 2);
        if ((group.size() >= groupFiles || groupBytes >= groupLimit) && !writeGroup())
            return false;
        // A stop or an abort ends the sync between files, after the last full group was saved.
        if (reporter_.StopRequested() || result_.Aborted)
            return false;
    }
    // Writes the last, partial group, if there is one.
    return group.isEmpty() || writeGroup();
}

// A playlist names only files that are there: the lines of files that could
// not be written go (and come back once a later sync writes them).
void TSyncExecutor::dropUnwrittenLines(TSyncFile& playlist) const {
    // Removes each playlist line whose path, with any leading "./" stripped, is in notWritten_.
    QList<TPlaylistEntry>& entries = playlist.Document.Entries;
    const qsizetype before = entries.size();
    entries.removeIf([this](const TPlaylistEntry& e) {
        // Example: "./a/b.mp3" is looked up as "a/b.mp3", the same relative form the manifest
        // uses.
        return notWritten_.contains(e.Line.startsWith(QLatin1String("./")) ? e.Line.mid(2) : e.Line);
    });
    if (entries.size() == before)
        return;
    // Re-encoded only when a line was dropped. A kept playlist becomes a replacement so that the
    // shortened version reaches the device.
    playlist.Bytes = EncodeSyncPlaylist(playlist.Document, options_);
    if (playlist.Step == TSyncStep::Keep)
        playlist.Step = TSyncStep::Replace;
}

// Like finishOne for a playlist: it counts success in PlaylistsWritten.
void TSyncExecutor::finishPlaylist(TSyncManifest& manifest, const TSyncFile& playlist, int code) {
    if (code != 0) {
        failed(QStringLiteral("Playlist not written"), full(playlist.Path), code);
        keepAsItWas(manifest, playlist);
    } else {
        ++result_.PlaylistsWritten;
        record(manifest, playlist);
    }
}

// Trims the playlists, marks the ones to write as pending, saves, then writes and names them in
// batches. The result is a final flush and save.
bool TSyncExecutor::writePlaylists(TSyncPlan& plan) {
    QList<const TSyncFile*> todo;
    for (TSyncFile& f : plan.Playlists)
        if (f.Step != TSyncStep::Remove && !notWritten_.isEmpty())
            dropUnwrittenLines(f);
    for (const TSyncFile& f : plan.Playlists)
        if (f.Step == TSyncStep::Copy || f.Step == TSyncStep::Replace) {
            todo << &f;
            TSyncFileRecord& r = plan.Manifest.Files[f.Path];
            const bool replacing = f.Step == TSyncStep::Replace;
            // The empty Source is what nameBatch uses to tell a playlist from a file.
            r = {QString(), f.SourceSize, 0, QString(), replacing ? r.Size : -1, replacing ? r.Time : 0, true};
        }
    // With nothing to write, the manifest is not saved again.
    if (todo.isEmpty())
        return true;
    if (!saveManifest(plan.Manifest))
        return false;
    TPartBatch batch(options_.Target);
    QList<const TSyncFile*> batched;
    for (const TSyncFile* f : todo) {
        const bool replace = f->Step == TSyncStep::Replace;
        int code = 0;
        std::unique_ptr<platform::TPartFile> part = bytesToPart(f->Bytes, full(f->Path), replace, code);
        if (!part) {
            finishPlaylist(plan.Manifest, *f, code);
            continue;
        }
        batch.Add(std::move(part), replace, f->Bytes.size());
        batched << f;
        if (batch.Full())
            nameBatch(batch, batched, plan.Manifest);
    }
    nameBatch(batch, batched, plan.Manifest);
    return flushNames() && saveManifest(plan.Manifest);
}

TSyncResult TSyncExecutor::Run(TSyncPlan& plan) {
    // The plan must fit the device; a plan that does not fit is stopped before this point.
    assert(plan.Fits() && "a sync that does not fit stops before it starts");
    result_ = TSyncResult();
    startMs_ = QDateTime::currentMSecsSinceEpoch();
    // The totals count only files that will be written; they feed the progress display.
    for (const TSyncFile& f : plan.Files)
        if (f.Step == TSyncStep::Copy || f.Step == TSyncStep::Replace) {
            bytesTotal_ += f.SourceSize;
            ++filesTotal_;
        }
    QDir().mkpath(options_.Target);
    QString unread;
    // If the manifest cannot be read, lastSaved_ is empty, so the first save always writes.
    if (!ReadFileContents(full(TSyncManifest::kFileName), lastSaved_, unread))
        lastSaved_.clear();
    for (const QString& folder : plan.SweepFolders)
        platform::RemoveUnheldFiles(full(folder), {QStringLiteral(".*.zemlisto-part")});
    // Removals come before writes, which frees their space first.
    removeFiles(plan, plan.Files);
    removeFiles(plan, plan.Playlists);
    // The first save records the removals. writePlaylists runs only if every group was written and
    // no stop was asked for.
    if (saveManifest(plan.Manifest) && writeFiles(plan) && !reporter_.StopRequested())
        writePlaylists(plan);
    // Stopped and Aborted are separate: a stop is the user's request, an abort a failure.
    result_.Stopped = reporter_.StopRequested();
    showProgress();
    return result_;
}
