// Measures LoadTrack and LoadAlbum per call on a generated catalogue, so the
// cost per track can be compared between small and large catalogues.
//
//   zem-bench-loaders --albums N [--seed N] [--catalogue FILE] [--calls N]
//
// The catalogue is generated (and kept) when FILE does not exist yet.

#include "catalogue/ZEMsql.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time since start, in seconds as a double, on the steady clock so a change of the wall
// clock cannot skew a timing.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Defaults for a bare run: 1000 albums, seed 7 and 2000 calls per loader; catalogue stays empty
// until parse fills it in.
struct Options {
    int albums = 1000;
    uint64_t seed = 7;
    std::string catalogue;
    int calls = 2000;
};

// Prints the help to the stream given and hands back rc, so main can return usage(...) in one
// step: 0 for --help on stdout, 2 for bad arguments on stderr.
int usage(FILE* to, int rc) {
    std::fprintf(to,
                 "usage: zem-bench-loaders --albums N [--seed N] [--catalogue FILE] [--calls N]\n"
                 "Times LoadTrack and LoadAlbum per call on a generated catalogue of N albums.\n"
                 "  --catalogue FILE  the catalogue to use; generated there when missing\n"
                 "                    (default: bench-<N>-<seed>.mdb in the working folder)\n"
                 "  --calls N         calls of each loader to time (default 2000)\n");
    return rc;
}

// Reads the arguments as flag and value pairs, so every flag needs a value; an unknown flag, a
// flag left without its value, or a count that atoi reads as 0 or less makes the parse fail.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[i + 1];
        if (arg == "--albums") o.albums = std::atoi(value);
        else if (arg == "--seed") o.seed = std::strtoull(value, nullptr, 10);
        else if (arg == "--catalogue") o.catalogue = value;
        else if (arg == "--calls") o.calls = std::atoi(value);
        else return false;
    }
    // With no --catalogue the file is named after the albums and the seed, so "--albums 50" with
    // the default seed becomes bench-50-7.mdb, and a later run with the same pair finds and reuses
    // that file.
    if (o.catalogue.empty())
        o.catalogue = "bench-" + std::to_string(o.albums) + "-" + std::to_string(o.seed) + ".mdb";
    return o.albums > 0 && o.calls > 0;
}

// Collects one integer column of every row the query returns, in the order the recordset yields
// them.
std::vector<int> column(DAODatabase& db, const QString& sql, const QString& name) {
    std::vector<int> ids;
    for (auto rs = db.OpenRecordset(sql); !rs->GetEOF(); rs->MoveNext()) ids.push_back(rs->GetCollect(name).toInt());
    return ids;
}

template <typename Load>
double microsecondsPerCall(const std::vector<int>& ids, int calls, std::mt19937& random, Load load) {
    // The IDs are drawn before the clock starts, so only the loader calls are timed; ids must not
    // be empty, since the upper bound is ids.size() - 1.
    std::uniform_int_distribution<size_t> pick(0, ids.size() - 1);
    std::vector<int> chosen;
    for (int i = 0; i < calls; ++i) chosen.push_back(ids[pick(random)]);
    const auto start = Clock::now();
    for (int id : chosen) load(id);
    // Total seconds scaled to microseconds and shared out over the calls: 0.5 s for 2000 calls
    // gives 250 us per call.
    return secondsSince(start) * 1e6 / calls;
}

// Counts and per-call microseconds of walkLikeARun, for albums and for tracks separately.
struct RunTimes {
    int albums = 0, tracks = 0;
    double perAlbum = 0, perTrack = 0;
};

// Albums in ID order with their tracks in playing order, as an album run reads them.
RunTimes walkLikeARun(DAODatabase& db, const std::vector<int>& albums, int count, const TCatalogueFolders& folders) {
    RunTimes times;
    double albumSeconds = 0, trackSeconds = 0;
    // The walk starts halfway down the ID list: with 100 albums and count 200 it loads albums 50
    // to 99, and times.albums ends at 50.
    const size_t from = albums.size() / 2;
    for (size_t i = from; i < albums.size() && times.albums < count; ++i, ++times.albums) {
        auto start = Clock::now();
        TAlbumItem a;
        LoadAlbum(db, albums[i], a, folders);
        albumSeconds += secondsSince(start);
        std::unique_ptr<DAORecordset> tracks;
        // An album whose tracks cannot be opened still counts as walked and keeps its LoadAlbum
        // time; it simply adds no tracks.
        if (!OpenAlbumTracks(db, tracks, albums[i])) continue;
        for (; !tracks->GetEOF(); tracks->MoveNext(), ++times.tracks) {
            // Only LoadTrack is timed, not the movement through the track recordset.
            start = Clock::now();
            TTrackItem t;
            LoadTrack(db, tracks->GetCollect("TrackID").toInt(), t, folders);
            trackSeconds += secondsSince(start);
        }
    }
    // max(1, ...) keeps the division defined when nothing was walked; the per-call time is then 0.
    times.perAlbum = albumSeconds * 1e6 / std::max(1, times.albums);
    times.perTrack = trackSeconds * 1e6 / std::max(1, times.tracks);
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Help is checked before parse, which would otherwise reject --help as an unknown flag.
    if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return usage(stdout, 0);
    if (!parse(argc, argv, o)) return usage(stderr, 2);
    try {
        // An existing file is reused as it is, whatever --albums says; the counts printed at 222
        // come from the file itself.
        if (!QFileInfo::exists(QString::fromStdString(o.catalogue))) {
            const auto start = Clock::now();
            const jet::CatalogueSummary s = jet::generateCatalogue(o.catalogue, {o.seed, o.albums, -1, {}});
            std::printf("generated %s: %d albums, %d tracks, %.1f MB in %.1f s\n", o.catalogue.c_str(), s.albums,
                        s.tracks, double(s.fileBytes) / 1e6, secondsSince(start));
        }
        DAOLocalEngine engine;
        auto db = engine.OpenDatabase(QString::fromStdString(o.catalogue));
        QTemporaryDir temp;
        // The third folder lives in a temporary directory that is removed when temp goes out of
        // scope at the end of the try block.
        const TCatalogueFolders folders{"/srv/music/", "/srv/pictures/", temp.path() + "/"};

        auto start = Clock::now();
        const std::vector<int> albums = column(*db, "SELECT AlbumID FROM Album", "AlbumID");
        const std::vector<int> tracks = column(*db, "SELECT TrackID FROM Track", "TrackID");
        TTrackItem first;
        // Loads one track and one album before any timing, so the first reads of the tables fall
        // into this step and not into the per-call figures; the catalogue must hold at least one
        // album and one track.
        LoadTrack(*db, tracks.front(), first, folders);  // reads the remaining tables
        TAlbumItem firstAlbum;
        LoadAlbum(*db, albums.front(), firstAlbum, folders);
        std::printf("%zu albums, %zu tracks; tables read in %.1f s\n", albums.size(), tracks.size(),
                    secondsSince(start));

        // A fixed seed draws the same IDs on every run, so results can be compared between runs;
        // each later timing continues the same sequence.
        std::mt19937 random(12345);
        const double track = microsecondsPerCall(tracks, o.calls, random, [&](int id) {
            TTrackItem t;
            LoadTrack(*db, id, t, folders);
        });
        // The same loader with lookups skipped; the gap to the line above is what the lookups
        // cost.
        const double trackPlain = microsecondsPerCall(tracks, o.calls, random, [&](int id) {
            TTrackItem t;
            t.SetSkipLookups(true);
            LoadTrack(*db, id, t, folders);
        });
        const double album = microsecondsPerCall(albums, o.calls, random, [&](int id) {
            TAlbumItem a;
            LoadAlbum(*db, id, a, folders);
        });
        const double albumPlain = microsecondsPerCall(albums, o.calls, random, [&](int id) {
            TAlbumItem a;
            a.SetSkipImage(true);
            LoadAlbum(*db, id, a, folders);
        });
        // The lookups share one signature, so a table of name and function pointer times each on
        // random track IDs.
        struct Lookup {
            const char* name;
            QString (*routine)(DAODatabase&, int);
        } lookups[] = {{"GetComposer", GetComposer},       {"GetConductor", GetConductor},
                       {"GetComposerSort", GetComposerSort}, {"GetTrackCustom04", GetTrackCustom04},
                       {"GetSubtitles", GetSubtitles}};
        for (const Lookup& l : lookups)
            std::printf("  %-21s %8.1f us per call\n", l.name,
                        microsecondsPerCall(tracks, o.calls, random, [&](int id) { l.routine(*db, id); }));
        // GetTrackArtists takes an extra separator argument and does not fit the Lookup signature,
        // so it is timed on its own.
        std::printf("  %-21s %8.1f us per call\n", "GetTrackArtists",
                    microsecondsPerCall(tracks, o.calls, random, [&](int id) { GetTrackArtists(*db, id, ",&"); }));
        // A tenth of --calls albums is walked: 200 with the default 2000.
        const RunTimes run = walkLikeARun(*db, albums, o.calls / 10, folders);
        std::printf("LoadTrack               %8.1f us per call\n", track);
        std::printf("LoadTrack, no lookups   %8.1f us per call\n", trackPlain);
        std::printf("LoadAlbum               %8.1f us per call\n", album);
        std::printf("LoadAlbum, no picture   %8.1f us per call\n", albumPlain);
        std::printf("in run order (%d albums from the middle, %d tracks): LoadAlbum %.1f us, LoadTrack %.1f us\n",
                    run.albums, run.tracks, run.perAlbum, run.perTrack);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zem-bench-loaders: %s\n", e.what());
        return 1;
    }
}
