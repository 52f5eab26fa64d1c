/*
 * Reads the command line's query options and checks that they fit the run's other options.
 * QueryCommandLineOptions declares the options for the parser, and TakeQueryOption fills a
 * TQueryCommandLine one argument at a time. CheckQueryCombination is then called with the other
 * options given, as a TQueryRunShape, to reject a mismatch before anything runs. QueryOptionsHelp
 * builds the help text, including the field names the query language accepts.
 */
#include "app/QueryCommandLine.h"

#include "query/QueryLanguage.h"

QList<QCommandLineOption> QueryCommandLineOptions() {
    const auto valued = [](const char* name, const char* valueName) {
        return QCommandLineOption(QLatin1String(name), QString(), QLatin1String(valueName));
    };
    return {valued("query", "QUERY"), valued("order", "FIELDS"), valued("group-by", "FIELD"),
            valued("save", "NAME"), valued("saved", "NAME"), QCommandLineOption(QStringLiteral("watch")),
            valued("watch-interval", "MS")};
}

// Returns true whenever `arg` is a query option, with `error` set when its value is missing or
// wrong; values go straight into `q`, so a wrong value is still stored.
bool TakeQueryOption(const QString& arg, const std::function<bool(QString&)>& value, TQueryCommandLine& q,
                     QString& error) {
    QString v;
    if (arg == QLatin1String("--query")) {
        if (!value(q.Query) || q.Query.trimmed().isEmpty())
            error = QStringLiteral("--query needs a query, e.g. 'album.genre = \"Jazz\" and not track.live'");
    } else if (arg == QLatin1String("--order")) {
        if (!value(q.Order) || q.Order.trimmed().isEmpty())
            error = QStringLiteral("--order needs fields, e.g. \"album.year desc, track.title\"");
    } else if (arg == QLatin1String("--group-by")) {
        // The name is matched against GroupFieldNames in any case but kept as typed.
        if (!value(q.GroupBy) || !query::GroupFieldNames().contains(q.GroupBy, Qt::CaseInsensitive))
            error = QStringLiteral("--group-by needs one of: ") + query::GroupFieldNames().join(QStringLiteral(", "));
    } else if (arg == QLatin1String("--save")) {
        if (!value(q.Save) || q.Save.trimmed().isEmpty())
            error = QStringLiteral("--save needs a name for the query");
    } else if (arg == QLatin1String("--saved")) {
        if (!value(q.Saved) || q.Saved.trimmed().isEmpty())
            error = QStringLiteral("--saved needs a saved query's name, all or list");
    } else if (arg == QLatin1String("--watch")) {
        q.Watch = true;
    } else if (arg == QLatin1String("--watch-interval")) {
        bool ok = false;
        // With no value `ok` stays false, so a missing value fails like a non-number; "5" parses
        // but is below 10, so it fails too.
        q.WatchInterval = value(v) ? v.toInt(&ok) : 0;
        if (!ok || q.WatchInterval < 10)
            error = QStringLiteral("--watch-interval needs milliseconds, at least 10");
    } else {
        return false;
    }
    return true;
}

QString QueryOptionsHelp() {
    // The group and field names are joined in when the help is built, so the help follows the
    // query language's own lists.
    return QStringLiteral(
        "Query playlists (instead of --action):\n"
        "  --query QUERY          the tracks the query finds, in DIR/NAME (--folder, --name), e.g.\n"
        "                         'album.genre = \"Jazz\" and album.year 1960..1969 and not track.live';\n"
        "                         an existing playlist is replaced, and left untouched when its bytes\n"
        "                         would not change\n"
        "  --order FIELDS         e.g. \"album.year desc, track.title\"; default album, disc and track\n"
        "  --group-by FIELD       one playlist per value, named NAME - value (or the value alone\n"
        "                         without --name): ") +
           query::GroupFieldNames().join(QStringLiteral(", ")) +
           QStringLiteral(
               "\n"
               "  --save NAME            keep --query (with --order, --group-by, --folder) as a saved query\n"
               "  --saved NAME|all|list  write a saved query's playlists, or every one's; list prints them\n"
               "  --watch                after writing, keep watching the catalogue file and write the\n"
               "                         playlists again whenever it changes (stop with Ctrl+C)\n"
               "  --watch-interval MS    how often --watch looks at the file; default 1000\n"
               "  Queries compare fields with = != < <= > >= ~ (contains, any case) ^= (starts with),\n"
               "  take ranges (track.length 180..240), and, or, not, parentheses, text in double quotes,\n"
               "  numbers, yes and no. Fields: ") +
           query::FieldNames().join(QStringLiteral(" ")) + QLatin1Char('\n');
}

// Checks run in a fixed order and the first mismatch is returned: the options that never go with
// queries, then --save, then --saved list, then a named or all saved query, and last a plain
// --query, which needs --folder and either --name or --group-by.
QString CheckQueryCombination(const TQueryCommandLine& q, const TQueryRunShape& s) {
    if (s.action || s.albumFolders || s.countsOnly)
        return QStringLiteral("query options take no --action, --album-folders or --counts-only");
    if (s.append)
        return QStringLiteral("a query playlist replaces its file: --append does not go with it");
    if (!q.Query.isEmpty() && !q.Saved.isEmpty())
        return QStringLiteral("--query and --saved exclude each other");
    // A --save run returns inside this block, so SettingsOnly below can only be true for --saved
    // list.
    if (!q.Save.isEmpty()) {
        if (q.Query.isEmpty())
            return QStringLiteral("--save needs --query");
        if (q.Watch || s.name)
            return QStringLiteral("--save only stores the query: no --watch or --name");
        return QString();
    }
    if (q.SettingsOnly())
        return q.Watch || !q.Order.isEmpty() || !q.GroupBy.isEmpty() || s.folder || s.name
                   ? QStringLiteral("--saved list prints the saved queries and takes no other options")
                   : QString();
    // A saved query may still take --folder, which replaces its stored folder when it runs.
    if (!q.Saved.isEmpty())
        return !q.Order.isEmpty() || !q.GroupBy.isEmpty() || s.name
                   ? QStringLiteral("a saved query keeps its own order, group and name")
                   : QString();
    if (q.Query.isEmpty())
        return QStringLiteral("--order, --group-by and --watch go with --query or --saved");
    if (!s.folder)
        return QStringLiteral("--query needs --folder");
    // Example: --query with --folder and --group-by FIELD but no --name passes and writes one
    // playlist per value; without --group-by the same options fail here.
    if (!s.name && q.GroupBy.isEmpty())
        return QStringLiteral("--query needs --name (or --group-by for one playlist per value)");
    return QString();
}
