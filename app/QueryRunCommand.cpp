/*
 * Carries out the command line's query runs. RunQuerySettings stores a query for --save or prints
 * the saved ones for --saved list. RunQueryPlaylists writes the playlists and, with --watch, then
 * polls the catalogue file and writes them again. queriesToRun turns the options into the queries
 * to write, checking each one's folder and query before anything is written, and errors go to
 * stderr with exit code 2.
 */
#include "app/QueryRunCommand.h"

#include "app/uDataModule.h"
#include "app/QueryPlaylistJob.h"
#include "query/CatalogueWatch.h"

#include <QThread>

#include <cstdio>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitCannotStart = 2;

void printErr(const QString& text) {
    std::fputs(qPrintable(text + '\n'), stderr);
    // Flushed at once so each message shows immediately, including while the watch loop runs.
    std::fflush(stderr);
}

int cannotStart(const QString& text) {
    printErr(text);
    printErr(QStringLiteral("Nothing was written."));
    return kExitCannotStart;
}

// The queries the options ask for; false (and said why) when one is unknown or wrong.
bool queriesToRun(const TDM& dm, const TCommandLineOptions& o, QList<TSavedQuery>& jobs) {
    const TQueryCommandLine& q = o.Query;
    if (q.Saved.isEmpty()) {
        // Without --saved, the one job is built from --name, --query, --order, --group-by and
        // --folder.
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
        // A given --folder replaces every job's folder, including each stored one under --saved
        // all.
        if (!o.Folder.isEmpty())
            job.Folder = o.Folder;
        if (job.Folder.isEmpty()) {
            printErr(QStringLiteral("The saved query %1 names no folder: give one with --folder.").arg(job.Name));
            return false;
        }
        // Each query is parsed here, so a wrong one stops the run before any playlist is written.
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
    // The query is parsed before it is stored, so the settings never hold one that fails to parse;
    // its folder is --folder and may be empty.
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
    // Otherwise, for --saved list, each saved query is printed as one tab-separated line: name,
    // query, order, group and folder.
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
    TQueryJobSettings settings;
    std::optional<TOutputEncoding> profileEncoding;
    QString error;
    if (!ResolvePlaylistChoices(o.Playlist, *dm.ProgramIni, settings.Playlist, profileEncoding, error))
        return cannotStart(error);
    settings.MapRules = o.Map;
    settings.NoWineDrives = o.NoWineDrives;
    settings.HostPaths = o.HostPaths;
    settings.BareNames = o.BareNames;
    // The encoding comes from --encoding, then from the profile, then from the one stored in the
    // program ini.
    settings.Encoding =
        o.Encoding.value_or(profileEncoding.value_or(EncodingForIndex(StoredEncodingIndex(*dm.ProgramIni))));
    TQueryPlaylistJob job(dm, settings, reporter);
    TCatalogueWatch watch(dm.CATinformation.DBname);
    const bool started = job.Write(jobs);
    // Without --watch, the exit code is 0 only when every query started.
    if (!o.Query.Watch)
        return started ? kExitOk : kExitCannotStart;
    printErr(QStringLiteral("Watching %1; the playlists are written again when it changes.").arg(watch.Path()));
    // Loops until the process is stopped: after each interval it polls the catalogue file, and
    // when Poll reports a change it writes all the jobs again.
    while (true) {
        QThread::msleep(ulong(o.Query.WatchInterval));
        if (!watch.Poll())
            continue;
        printErr(QStringLiteral("The catalogue changed; writing the query playlists."));
        job.Write(jobs);
    }
}
