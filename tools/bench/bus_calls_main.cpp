// Times the host calls of a playlist run on their own: GenerateM3UPlaylist for
// every playlist ID read from standard input, as many in flight as a run keeps,
// every export written into one scratch file. The first call is timed apart:
// it is the one that has the host read the catalogue.
//
//   zem-bench-buscalls --export FILE < ids
//
// Prints "first SECONDS" and "rest CALLS SECONDS".

#include "host/TDataServer.h"

#include <QCoreApplication>
#include <QTextStream>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same number of calls in flight as the playlist run keeps.
constexpr size_t kInFlight = 64;

std::vector<int> readIds() {
    std::vector<int> ids;
    QTextStream in(stdin);
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
        bool ok = false;
        const int id = line.trimmed().toInt(&ok);
        if (ok)
            ids.push_back(id);
    }
    return ids;
}

void finish(TPendingExport& call) {
    QString file;
    try {
        call.Finish(file);
    } catch (const DataServerError&) {
        // a refused call is a round trip all the same
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 || std::strcmp(argv[1], "--export") != 0) {
        std::fprintf(stderr, "usage: zem-bench-buscalls --export FILE < ids\n");
        return 2;
    }
    const QString exportFile = QString::fromLocal8Bit(argv[2]);
    const std::vector<int> ids = readIds();
    if (ids.empty()) {
        std::fprintf(stderr, "zem-bench-buscalls: no playlist IDs on standard input\n");
        return 2;
    }
    TDataServer server;
    try {
        server.ConnectToRunningInstance();
        auto start = Clock::now();
        finish(*server.StartGenerateM3UPlaylist(ids.front(), exportFile));
        std::printf("first %.3f\n", secondsSince(start));

        start = Clock::now();
        std::deque<std::unique_ptr<TPendingExport>> inFlight;
        for (size_t next = 1; next < ids.size() || !inFlight.empty();) {
            while (inFlight.size() < kInFlight && next < ids.size())
                inFlight.push_back(server.StartGenerateM3UPlaylist(ids[next++], exportFile));
            finish(*inFlight.front());
            inFlight.pop_front();
        }
        std::printf("rest %zu %.3f\n", ids.size() - 1, secondsSince(start));
    } catch (const DataServerError& e) {
        std::fprintf(stderr, "zem-bench-buscalls: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
