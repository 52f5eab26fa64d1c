// zem-gencatalogue: writes a made-up music catalogue (.mdb) for tests, the
// demo and benchmarks.
#include "tools/jet/CatalogueGenerator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

// Prints the help to the given stream and returns rc, so main can report and exit in one
// statement: stdout with 0 for --help, stderr with 2 for bad input.
int usage(FILE* to, int rc) {
    std::fprintf(to,
                 "usage: zem-gencatalogue --out FILE [--seed N] [--albums N] [--playlists N] [--tracks N] [--audio-dir DIR [--host-folder D:\\Music]]\n"
                 "Writes a Jet 4 music catalogue; the same seed and sizes always give the same file.\n"
                 "  --seed N        random seed (default 1)\n"
                 "  --albums N      number of albums (default 20)\n"
                 "  --playlists N   number of playlists (default: one per ten albums, at least 5)\n"
                 "  --tracks N      about N tracks an album (default: 8 to 14 a disc)\n"
                 "  --audio-dir DIR create the audio files and external pictures below DIR and\n"
                 "                  link the tracks to them\n"
                 "  --host-folder F with --audio-dir: name the files as a host on Windows sees them,\n"
                 "                  with DIR as the folder F (absolute folders below F, \\ as separator)\n");
    return rc;
}

// Accepts only a whole non-negative decimal: "12" passes, while "", "12x", "-3" and values too
// large for long long (errno set) fail.
bool number(const char* text, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text, &end, 10);
    return errno == 0 && end && *end == '\0' && end != text && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    jet::CatalogueOptions options;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return usage(stdout, 0);
        // Every option other than --help takes a value, so an option given last with nothing after
        // it is a usage error.
        if (i + 1 >= argc) return usage(stderr, 2);
        // The next argument is taken as the value even when it looks like an option, so an unknown
        // option also consumes it before failing.
        const char* value = argv[++i];
        long long n = 0;
        // A value that fails to parse or is out of range falls through to the final else, just
        // like an unknown option; e.g. --tracks 0 or --albums 20000000 print the usage.
        if (arg == "--out") out = value;
        // The catalogue's absolute folders name the files wherever the catalogue is read from.
        else if (arg == "--audio-dir") options.audioDir = std::filesystem::absolute(value).lexically_normal().string();
        else if (arg == "--host-folder") options.hostFolder = value;
        else if (arg == "--seed" && number(value, n)) options.seed = uint64_t(n);
        else if (arg == "--albums" && number(value, n) && n <= 10000000) options.albums = int(n);
        else if (arg == "--playlists" && number(value, n) && n <= 10000000) options.playlists = int(n);
        else if (arg == "--tracks" && number(value, n) && n >= 1 && n <= 999) options.tracksPerAlbum = int(n);
        else return usage(stderr, 2);
    }
    // --out is required, and --host-folder needs --audio-dir, so either case prints the usage with
    // status 2.
    if (out.empty() || (!options.hostFolder.empty() && options.audioDir.empty())) return usage(stderr, 2);
    // Timing starts after argument parsing, so the reported seconds cover only generating and
    // writing the file.
    const auto start = std::chrono::steady_clock::now();
    try {
        const jet::CatalogueSummary s = jet::generateCatalogue(out, options);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %d albums, %d tracks, %d playlists, %d artists, %d pictures, %llu bytes, %.1f s\n",
                    out.c_str(), s.albums, s.tracks, s.playlists, s.artists, s.images,
                    static_cast<unsigned long long>(s.fileBytes), seconds);
    } catch (const std::exception& e) {
        // Any std::exception from generation is reported on one line, and the program ends with
        // status 1.
        std::fprintf(stderr, "zem-gencatalogue: %s\n", e.what());
        return 1;
    }
    return 0;
}
