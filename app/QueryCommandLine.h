#pragma once
// zemlisto-run's query playlists: --query with --order and --group-by, saved
// queries (--save, --saved NAME|all|list) and --watch, which writes them
// again whenever the catalogue file changes.

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <functional>

struct TQueryCommandLine {
    QString Query;
    QString Order;
    QString GroupBy;
    QString Save;    // store the query under this name, write nothing
    QString Saved;   // a saved query's name, "all" or "list"
    bool Watch = false;
    // Polls of the catalogue file while watching, in milliseconds.
    int WatchInterval = 1000;
    bool Given() const {
        return !Query.isEmpty() || !Save.isEmpty() || !Saved.isEmpty() || Watch || !Order.isEmpty() || !GroupBy.isEmpty();
    }
    // Whether the run only handles the stored queries and needs no catalogue.
    bool SettingsOnly() const { return !Save.isEmpty() || Saved.compare(QLatin1String("list"), Qt::CaseInsensitive) == 0; }
};

QList<QCommandLineOption> QueryCommandLineOptions();
// Takes `arg` when it is a query option; `value` fetches its value. Sets
// `error` for a wrong value.
bool TakeQueryOption(const QString& arg, const std::function<bool(QString&)>& value, TQueryCommandLine& q,
                     QString& error);
QString QueryOptionsHelp();

// What the other options of a query run may be; "" when they fit.
struct TQueryRunShape {
    bool action = false;        // --action given
    bool albumFolders = false;  // --album-folders given
    bool folder = false;        // --folder given
    bool name = false;          // --name given
    bool countsOnly = false;
    bool append = false;
};
QString CheckQueryCombination(const TQueryCommandLine& q, const TQueryRunShape& shape);
