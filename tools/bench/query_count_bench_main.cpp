// Measures the query window's count as the user types: the first read of the
// columns queries read, the first count and then one count per keystroke of each query,
// on the catalogue given.
//
//   zem-bench-querycount CATALOGUE
//
// Prints, for each query, the time of its first count and the median and the
// largest time of the counts of its prefixes (each prefix is counted as the
// window counts it: parsed, and counted when it parses).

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
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zem-bench-querycount CATALOGUE\n");
        return 2;
    }
    DAOLocalEngine engine;
    const auto db = engine.OpenDatabase(QString::fromLocal8Bit(argv[1]));
    const auto read = Clock::now();
    ReadQueryTables(*db);
    std::printf("first read of the columns queries read: %.1f ms\n", msSince(read));
    for (const char* text : kQueries) {
        const QString query = QString::fromUtf8(text);
        QString error;
        const auto first = Clock::now();
        const int total = CountQueryTracks(*db, query, error);
        const double firstMs = msSince(first);
        std::vector<double> times;
        int counted = 0;
        for (qsizetype n = 1; n <= query.size(); ++n) {
            const auto start = Clock::now();
            const int count = CountQueryTracks(*db, query.left(n), error);
            times.push_back(msSince(start));
            counted += count >= 0;
            if (count >= 0 && qEnvironmentVariableIsSet("ZEM_BENCH_VERBOSE"))
                std::printf("  %8.1f ms  %7d  %s\n", times.back(), count, qPrintable(query.left(n)));
        }
        std::sort(times.begin(), times.end());
        std::printf("%-75s %7d tracks  first %8.1f ms  keystrokes %3zu (%d counted)  median %6.1f ms  max %6.1f ms\n",
                    text, total, firstMs, times.size(), counted, times[times.size() / 2], times.back());
    }
    return 0;
}
