#include "app/QueryRunCommand.h"

#include "app/uDataModule.h"
#include "platform/PathMapSettings.h"
#include "query/QueryPlaylists.h"
#include "query/SavedQueries.h"

#include <QFile>
#include <QThread>

#include <cstdio>
#include <sys/stat.h>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitCannotStart = 2;

void printErr(const QString& text) {
    std::fputs(qPrintable(text + '\n'), stderr);
    std::fflush(stderr);
}

int cannotStart(const QString& text) {
    printErr(text);
    printErr(QStringLiteral("Nothing was written."));
    return kExitCannotStart;
}

// What tells one state of the catalogue file from the next: a replaced file
// is another inode, a file written in place has another size or time.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    bool operator==(const FileStamp& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

FileStamp stampOf(const QString& path) {
    struct stat st {};
    FileStamp s;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return s;
}

// The file's stamp once it stays as it is for one interval: a file being
// written is read when it is done.
FileStamp settledStamp(const QString& path, int interval, FileStamp seen) {
    while (true) {
        QThread::msleep(ulong(interval));
        const FileStamp now = stampOf(path);
        if (now == seen)
            return now;
        seen = now;
    }
}

// The queries the options ask for; false (and said why) when one is unknown or wrong.
bool queriesToRun(const TDM& dm, const TCommandLineOptions& o, QList<TSavedQuery>& jobs) {
    const TQueryCommandLine& q = o.Query;
    if (q.Saved.isEmpty()) {
        jobs = {TSavedQuery{o.Name, q.Query, q.Order, q.GroupBy, o.Folder}};
    } else if (q.Saved.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        jobs = ReadSavedQueries(*dm.ProgramIni);
        if (jobs.isEmpty()) {
            printErr(QStringLiteral("No query is saved: keep one with --query ... --save NAME."));
            return false;
        }
    } else {
        TSavedQuery saved;
        if (!FindSavedQuery(*dm.ProgramIni, q.Saved, saved)) {
            printErr(QStringLiteral("No query is saved as %1 (--saved list shows them).").arg(q.Saved));
            return false;
        }
        jobs = {saved};
    }
    for (TSavedQuery& job : jobs) {
        if (!o.Folder.isEmpty())
            job.Folder = o.Folder;
        if (job.Folder.isEmpty()) {
            printErr(QStringLiteral("The saved query %1 names no folder: give one with --folder.").arg(job.Name));
            return false;
        }
        const query::ParseResult parsed = query::Parse(job.Query);
        if (!parsed.ok()) {
            printErr(QStringLiteral("The query %1is wrong at ")
                         .arg(job.Name.isEmpty() ? QString() : job.Name + QLatin1Char(' ')) +
                     parsed.error.Describe(job.Query));
            return false;
        }
    }
    return true;
}

}  // namespace

int RunQuerySettings(TDM& dm, const TCommandLineOptions& o) {
    if (!o.Query.Save.isEmpty()) {
        const query::ParseResult parsed = query::Parse(o.Query.Query);
        if (!parsed.ok())
            return cannotStart(QStringLiteral("The query is wrong at ") + parsed.error.Describe(o.Query.Query));
        const TSavedQuery saved{o.Query.Save, o.Query.Query, o.Query.Order, o.Query.GroupBy, o.Folder};
        if (!SaveQuery(*dm.ProgramIni, saved))
            return cannotStart(QStringLiteral("The settings cannot be written."));
        std::fprintf(stdout, "%s\n", qPrintable(QStringLiteral("Saved the query %1.").arg(saved.Name)));
        return kExitOk;
    }
    for (const TSavedQuery& q : ReadSavedQueries(*dm.ProgramIni)) {
        std::fprintf(stdout, "%s\t%s\t%s\t%s\t%s\n", qPrintable(q.Name), qPrintable(q.Query), qPrintable(q.Order),
                     qPrintable(q.GroupBy), qPrintable(q.Folder));
    }
    return kExitOk;
}

int RunQueryPlaylists(TDM& dm, const TCommandLineOptions& o, TRunReporter& reporter) {
    QList<TSavedQuery> jobs;
    if (!queriesToRun(dm, o, jobs))
        return kExitCannotStart;
    TPlaylistChoices choices;
    std::optional<TOutputEncoding> profileEncoding;
    QString error;
    if (!ResolvePlaylistChoices(o.Playlist, *dm.ProgramIni, choices, profileEncoding, error))
        return cannotStart(error);
    platform::PathMapSettings paths = platform::ReadPathMapSettings(*dm.ProgramIni);
    paths.wineDrives = paths.wineDrives && !o.NoWineDrives;
    const TCatalogueFolders folders{dm.CATinformation.AudioFolder, dm.CATinformation.ImageFolder,
                                    dm.APPinformation.TempDir, platform::MakePathMap(o.Map, paths)};
    TQueryPlaylistRequest request;
    request.BareNames = o.Relative;
    request.HostPaths = paths.hostPaths || o.HostPaths;
    request.Encoding = o.Encoding.value_or(profileEncoding.value_or(EncodingForIndex(StoredEncodingIndex(*dm.ProgramIni))));
    request.Playlist = choices;
    TQueryPlaylistRun run(*dm.CATdatabase, folders, reporter);
    const auto writeAll = [&] {
        bool started = true;
        for (const TSavedQuery& job : jobs) {
            request.Query = job.Query;
            request.Order = job.Order;
            request.GroupBy = job.GroupBy;
            request.Folder = job.Folder;
            request.Name = job.Name;
            started = run.Run(request).started && started;
        }
        return started;
    };
    const QString catalogue = dm.CATinformation.DBname;
    FileStamp stamp = stampOf(catalogue);
    const bool started = writeAll();
    if (!o.Query.Watch)
        return started ? kExitOk : kExitCannotStart;
    printErr(QStringLiteral("Watching %1; the playlists are written again when it changes.").arg(catalogue));
    while (true) {
        QThread::msleep(ulong(o.Query.WatchInterval));
        const FileStamp now = stampOf(catalogue);
        if (now == stamp)
            continue;
        stamp = settledStamp(catalogue, o.Query.WatchInterval, now);
        if (!stamp.exists)
            continue;  // gone: written again once it is back
        printErr(QStringLiteral("The catalogue changed; writing the query playlists."));
        writeAll();
    }
}
