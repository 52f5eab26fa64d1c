// Measures the query window's count as the user types: the first read of the
// columns queries read, the first count and then one count per keystroke of each query,
// on the catalogue given; then the whole query counted again several times,
// once as the window counts after that first read and once more after the
// whole Track table was read (as an album run reads it: every column, so
// its rows are wider to walk).
//
//   zem-bench-querycount CATALOGUE [REPEATS]
//
// Prints, for each query, the time of its first count and the median and the
// largest time of the counts of its prefixes (each prefix is counted as the
// window counts it: parsed, and counted when it parses), then the median and
// largest of REPEATS (default 5) counts of the whole query in each state.
// ZEM_BENCH_VERBOSE=1 lists every counted prefix; ZEM_BENCH_PLAN=1 prints
// the engine's plan of each whole query.

#include "query/QueryPlaylists.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

const char* const kQueries[] = {
    "album.genre = \"Jazz\" and album.year 1960..1969 and not track.live",
    "track.artist ~ \"davis\" or track.composer ~ \"ellington\"",
    "track.length > 300 and track.bpm >= 120 and album.label ^= \"Blue\"",
    "album.decade = 1980 and (track.instrumental or track.title ~ \"night\")",
    // people fields, alone, joined by or, negated, asked whether empty
    "track.artist ~ \"davis\"",
    "track.composer ~ \"ellington\"",
    "track.conductor ~ \"karajan\"",
    "album.artist ~ \"davis\"",
    "track.artist ^= \"A\" or album.artist ^= \"B\"",
    "track.composer ~ \"bach\" or track.conductor ~ \"a\" or track.artist = \"Miles Davis\"",
    "not track.artist ~ \"a\" and track.composer != \"\"",
    "track.conductor = \"\" or album.genre = \"Jazz\"",
    // track scans
    "track.title ~ \"night\"",
    "track.length > 300",
    "track.bpm >= 120 or track.live",
    "track.title ^= \"The \" or track.year < 1970",
};

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void printPlan(DAODatabase& db, const QString& query) {
    const query::ParseResult parsed = query::Parse(query);
    if (!parsed.ok())
        return;
    const query::Statement s = query::CountStatement(*parsed.root);
    QList<DAOValue> values;
    for (const QVariant& p : s.parameters)
        values << (p.typeId() == QMetaType::QString ? DAOValue::fromText(p.toString())
                                                    : DAOValue::fromDouble(p.toDouble()));
    db.ForEachRow(QStringLiteral("EXPLAIN QUERY PLAN ") + s.sql, values, [](const std::vector<DAOValue>& row) {
        std::printf("    plan: %s\n", qPrintable(row.back().toText()));
    });
}

void typeEach(DAODatabase& db) {
    for (const char* text : kQueries) {
        const QString query = QString::fromUtf8(text);
        QString error;
        const auto first = Clock::now();
        const int total = CountQueryTracks(db, query, error);
        const double firstMs = msSince(first);
        std::vector<double> times;
        int counted = 0;
        for (qsizetype n = 1; n <= query.size(); ++n) {
            const auto start = Clock::now();
            const int count = CountQueryTracks(db, query.left(n), error);
            times.push_back(msSince(start));
            counted += count >= 0;
            if (count >= 0 && qEnvironmentVariableIsSet("ZEM_BENCH_VERBOSE"))
                std::printf("  %8.1f ms  %7d  %s\n", times.back(), count, qPrintable(query.left(n)));
        }
        std::printf("%-82s %7d tracks  first %7.1f ms  keystrokes %3zu (%2d counted)  median %6.1f ms  max %6.1f ms\n",
                    text, total, firstMs, times.size(), counted, median(times),
                    *std::max_element(times.begin(), times.end()));
        if (qEnvironmentVariableIsSet("ZEM_BENCH_PLAN"))
            printPlan(db, query);
    }
}

void countWhole(DAODatabase& db, int repeats, const char* state) {
    std::printf("\nwhole queries, %d counts each, %s:\n", repeats, state);
    std::vector<double> all;
    for (const char* text : kQueries) {
        const QString query = QString::fromUtf8(text);
        QString error;
        std::vector<double> times;
        int count = 0;
        for (int i = 0; i < repeats; ++i) {
            const auto start = Clock::now();
            // As the window counts: it asks for the query's tables (and
            // indexes) first, which costs nothing once they are there.
            ReadQueryTables(db);
            count = CountQueryTracks(db, query, error);
            times.push_back(msSince(start));
        }
        all.insert(all.end(), times.begin(), times.end());
        std::printf("%-82s %7d tracks  median %7.1f ms  max %7.1f ms\n", text, count, median(times),
                    *std::max_element(times.begin(), times.end()));
    }
    std::printf("all counts: median %.1f ms, max %.1f ms\n", median(all), *std::max_element(all.begin(), all.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: zem-bench-querycount CATALOGUE [REPEATS]\n");
        return 2;
    }
    const int repeats = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    DAOLocalEngine engine;
    const auto db = engine.OpenDatabase(QString::fromLocal8Bit(argv[1]));
    const auto read = Clock::now();
    ReadQueryTables(*db);
    std::printf("first read of the columns queries read: %.1f ms\n", msSince(read));
    typeEach(*db);
    countWhole(*db, repeats, "after the first read");
    const auto whole = Clock::now();
    db->LoadTablesFor({QStringLiteral("SELECT * FROM Track")});
    std::printf("\nreading the whole Track table: %.1f ms\n", msSince(whole));
    const auto again = Clock::now();
    ReadQueryTables(*db);
    std::printf("the query's tables and indexes after that: %.1f ms\n", msSince(again));
    countWhole(*db, repeats, "after the whole Track table was read");
    return 0;
}
