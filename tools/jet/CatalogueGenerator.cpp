/*
 * Writes a synthetic catalogue database through JetWriter, drawing every random choice from one
 * generator seeded by the options. Generator first fills the lookup tables and artists. It then
 * writes each album with its tracks, audio links, credits and pictures, then playlists that point
 * at the track IDs already made, and finally finishes the writer. When an audio folder is given,
 * it also writes placeholder audio files and cover pictures beneath it. Stored paths then take a
 * form set by the audio and host folder options. generateCatalogue adds the finished file's size
 * to the returned summary.
 */
#include "tools/jet/CatalogueGenerator.h"

#include "tools/jet/CatalogueSchema.h"
#include "tools/jet/JetWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>

namespace jet {

namespace {

namespace fs = std::filesystem;

// splitmix64: small, fast and the same everywhere.
class Random {
public:
    // The seed is scrambled into the starting state. Equal seeds give equal sequences, so a given
    // seed and set of options always yield the same rows.
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Requires hi >= lo. For example, between(1, 3) takes next() % 3, which is 0 to 2, and adds 1,
    // giving 1 to 3.
    int between(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }  // inclusive
    // True when next() % 100 falls below percent, so chance(20) succeeds for 20 of the 100
    // residues and chance(0) never does.
    bool chance(int percent) { return int(next() % 100) < percent; }
    // Indexes with next() % N, so any entry of the array can be chosen.
    template <size_t N> const char* pick(const std::array<const char*, N>& a) { return a[next() % N]; }

private:
    uint64_t state_;
};

// Several entries here and in Words hold non-ASCII letters, so generated names, titles and file
// names carry them.
const std::array<const char*, 24> FirstNames = {
    "Anna", "Miles", "Ella", "John", "Nina", "Björn", "Chet", "Sarah", "Duke", "Astrid", "Louis", "Mahalia",
    "Keith", "Joni", "Herbie", "Åsa", "Carlos", "Billie", "Wayne", "Esperanza", "Ravi", "Chloé", "Jan", "Dexter"};
const std::array<const char*, 24> LastNames = {
    "Lindqvist", "Davis", "Fitzgerald", "Coltrane", "Simone", "Ulvaeus", "Baker", "Vaughan", "Ellington",
    "Gilberto", "Armstrong", "Jackson", "Jarrett", "Mitchell", "Hancock", "Andersson", "Santana", "Holiday",
    "Shorter", "Spalding", "Shankar", "Dubois", "Garbarek", "Gordon"};
const std::array<const char*, 8> Ensembles = {
    "The Night Owls", "Northern Lights Orchestra", "The Harbour Quartet", "Städtisches Kammerorchester",
    "The Blue Trains", "Orquesta del Sol", "The Velvet Strings", "Copenhagen Brass"};
const std::array<const char*, 28> Words = {
    "Blue", "Night", "River", "Autumn", "Summer", "Light", "Dream", "Road", "Song", "Moon", "Fire", "Rain",
    "Garden", "City", "Heart", "Time", "Ocean", "Winter", "Silver", "Golden", "Café", "Mañana", "Über",
    "Shadow", "Morning", "Dance", "Echo", "Island"};
const std::array<const char*, 16> GenreNames = {
    "Jazz", "Rock", "Pop", "Classical", "Blues", "Soul", "Folk", "Electronic", "Latin", "Reggae", "Country",
    "Hip Hop", "World", "Soundtrack", "Gospel", "Ambient"};
const std::array<const char*, 12> LabelNames = {
    "Blue Note", "ECM", "Deutsche Grammophon", "Verve", "Columbia", "Atlantic", "Motown", "Island",
    "Nonesuch", "Impulse!", "Chess", "Stax"};
const std::array<const char*, 4> RoleNames = {"feat.", "with", "vs.", "presents"};
const std::array<const char*, 6> Versions = {"Live", "Remastered", "Radio Edit", "Mono", "Extended Mix", "Demo"};
const std::array<const char*, 10> CustomValues = {
    "Vinyl rip", "Bonus disc", "Hi-Res", "Box set", "Bootleg", "Promo", "Mixtape", "Import", "Rare", "Signed"};

// Role numbers written into author and arranger links. The two groups reuse the same values, for
// example composer and conductor are both 2.
constexpr int RoleComposer = 2, RoleLyricist = 5, RoleBoth = 8;
constexpr int RoleConductor = 2, RoleOrchestra = 5;

// With words = 2, this yields either "Blue River" or, one time in five, "The Blue River".
std::string titleOf(Random& r, int words) {
    std::string t = r.chance(20) ? "The " : "";
    for (int i = 0; i < words; ++i) t += std::string(i ? " " : "") + r.pick(Words);
    return t;
}

// rfind at position 0 tests for a leading "The ", so "The Blue River" becomes "Blue River, The"
// and other titles are returned unchanged.
std::string sortTitle(const std::string& t) { return t.rfind("The ", 0) == 0 ? t.substr(4) + ", The" : t; }

// Each of the nine characters in the set becomes '_', so a title or name can serve as a single
// folder or file name component.
std::string safeName(std::string s) {
    for (char& c : s)
        if (std::string("/\\:*?\"<>|").find(c) != std::string::npos) c = '_';
    return s;
}

// The first word of each sentence keeps its capital and later words are lowered. Every sentence
// ends in ". ", so the result ends with a space.
std::string paragraph(Random& r, int sentences) {
    std::string p;
    for (int s = 0; s < sentences; ++s) {
        int n = r.between(4, 12);
        for (int w = 0; w < n; ++w) {
            std::string word = r.pick(Words);
            if (w) word[0] = char(std::tolower(static_cast<unsigned char>(word[0])));
            p += (w ? " " : "") + word;
        }
        p += ". ";
    }
    return p;
}

// Multi-line text with Windows line ends, as the host stores it.
std::string memoText(Random& r, int lines) {
    std::string t;
    // The lines are joined with CRLF, and no separator follows the last line.
    for (int i = 0; i < lines; ++i) t += (i ? "\r\n" : "") + paragraph(r, r.between(1, 3));
    return t;
}

// Writes the most significant byte first, so 0x0000010A becomes the bytes 00 00 01 0A.
void bigEndian32(std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xff));
}

// The length counts the data only, while the CRC is taken over the type and data together.
void pngChunk(std::string& png, const char* type, const std::string& data) {
    bigEndian32(png, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    bigEndian32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

std::string compressed(const std::string& data) {
    // compressBound gives a buffer large enough for any input. compress2 then sets len to the real
    // size, which the resize keeps.
    uLongf len = compressBound(uLong(data.size()));
    std::string out(len, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.data()),
                  uLong(data.size()), 6) != Z_OK)
        throw JetError("zlib compression failed");
    out.resize(len);
    return out;
}

// An RGB picture: a colour gradient, with noise when `noisy` (which keeps it
// from compressing, so large pictures stay large).
std::string pixelRow(Random& r, int width, int y, uint8_t hue, bool noisy) {
    std::string row;
    for (int x = 0; x < width; ++x) {
        uint8_t n = noisy ? uint8_t(r.next()) : 0;
        row.push_back(char(uint8_t(hue + x) ^ n));
        row.push_back(char(uint8_t(y * 2) ^ n));
        row.push_back(char(uint8_t(hue * 3 + x + y) ^ n));
    }
    return row;
}

std::string pngImage(Random& r, int width, int height, bool noisy) {
    const uint8_t hue = uint8_t(r.next());
    std::string raw;
    // Each scanline is prefixed with a zero filter byte, as PNG requires before the image data is
    // compressed.
    for (int y = 0; y < height; ++y) raw += '\0' + pixelRow(r, width, y, hue, noisy);
    std::string png("\x89PNG\r\n\x1a\n", 8), ihdr;
    bigEndian32(ihdr, uint32_t(width));
    bigEndian32(ihdr, uint32_t(height));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    pngChunk(png, "IHDR", ihdr);
    pngChunk(png, "IDAT", compressed(raw));
    pngChunk(png, "IEND", "");
    return png;
}

void little32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}

std::string bmpImage(Random& r, int width, int height) {
    const uint8_t hue = uint8_t(r.next());
    // Rows are padded to a multiple of 4 bytes. For example, width 17 needs 51 bytes and is padded
    // to 52.
    const int stride = (width * 3 + 3) / 4 * 4;
    std::string pixels;
    // Rows are stored bottom-up, from y = height - 1 down to 0.
    for (int y = height - 1; y >= 0; --y) {
        std::string row = pixelRow(r, width, y, hue, false);
        row.resize(size_t(stride), '\0');
        pixels += row;
    }
    std::string bmp = "BM";
    little32(bmp, uint32_t(54 + pixels.size()));
    little32(bmp, 0);
    little32(bmp, 54);
    little32(bmp, 40);
    little32(bmp, uint32_t(width));
    little32(bmp, uint32_t(height));
    bmp += std::string("\x01\x00\x18\x00", 4);
    little32(bmp, 0);
    little32(bmp, uint32_t(pixels.size()));
    little32(bmp, 2835);
    little32(bmp, 2835);
    little32(bmp, 0);
    little32(bmp, 0);
    return bmp + pixels;
}

// Parent folders are created first. A failed open or write shows in the stream state and throws
// with the path.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

Value txt(const std::string& s) { return Value::text(s); }
Value num(int64_t n) { return Value::integer(n); }
Value yes(bool b) { return Value::boolean(b); }

class Generator {
public:
    // Handle i is mapped to the name of schema entry i, which requires addCatalogueTables to
    // return its handles in catalogueSchema() order.
    Generator(const std::string& path, const CatalogueOptions& o) : opt_(o), w_(path), rnd_(o.seed) {
        const auto handles = addCatalogueTables(w_);
        for (size_t i = 0; i < handles.size(); ++i) table_[catalogueSchema()[i].name] = handles[i];
    }

    // Lookups run first because albums pick artists from names_. Playlists follow the albums
    // because they refer to track IDs up to tracks_.
    CatalogueSummary run() {
        lookups();
        for (int a = 1; a <= opt_.albums; ++a) album(a);
        playlists();
        w_.finish();
        return sum_;
    }

private:
    // table_.at throws std::out_of_range for a table name the schema lacks.
    void row(const char* table, const std::vector<Value>& values) { w_.addRow(table_.at(table), values); }

    void lookups() {
        for (size_t i = 0; i < GenreNames.size(); ++i) row("Genre", {num(int64_t(i) + 1), txt(GenreNames[i])});
        for (size_t i = 0; i < LabelNames.size(); ++i) row("Label", {num(int64_t(i) + 1), txt(LabelNames[i])});
        for (size_t i = 0; i < RoleNames.size(); ++i) row("ArtistRole", {num(int64_t(i) + 1), txt(RoleNames[i])});
        // Every third value (i = 0, 3, 6, 9) gets a two-line memo, and the others get NULL.
        for (size_t i = 0; i < CustomValues.size(); ++i)
            row("TrackCustom04", {num(int64_t(i) + 1), txt(CustomValues[i]),
                                  i % 3 == 0 ? txt(memoText(rnd_, 2)) : Value::null()});
        // There are at least 24 artists, otherwise twice the album count, so 50 albums give 100
        // artists.
        artists_ = std::max(24, opt_.albums * 2);
        for (int p = 1; p <= artists_; ++p) {
            // Every ninth artist is an ensemble. p = 9 takes Ensembles[1], and from p = 72 the
            // names repeat with a suffix, as in "… 8" for p = 72.
            if (p % 9 == 0) {
                std::string name = Ensembles[size_t(p / 9) % Ensembles.size()];
                if (p / 9 >= int(Ensembles.size())) name.append(" ").append(std::to_string(p / 9));
                row("ArtistPerson", {num(p), txt(name), txt(sortTitle(name))});
                names_.push_back(name);
                sortNames_.push_back(sortTitle(name));
                continue;
            }
            std::string first = rnd_.pick(FirstNames), last = rnd_.pick(LastNames);
            // Every 13th person is stored with a NULL sort name, though sortNames_ still holds
            // "Last, First" for album and track rows.
            row("ArtistPerson", {num(p), txt(first + " " + last),
                                 p % 13 == 0 ? Value::null() : txt(last + ", " + first)});
            names_.push_back(first + " " + last);
            sortNames_.push_back(last + ", " + first);
        }
        sum_.artists = artists_;
    }

    int anyArtist() { return rnd_.between(1, artists_); }

    // A role ID: none (NULL or 0), a known role, or one the role table lacks.
    Value roleFor(int position) {
        // Position 0, the lead credit, never receives a real role. Other positions get none 40% of
        // the time, then 99 in 5% of the remaining cases.
        if (position == 0 || rnd_.chance(40)) return rnd_.chance(50) ? Value::null() : num(0);
        return rnd_.chance(5) ? num(99) : num(rnd_.between(1, int(RoleNames.size())));
    }

    // Artist IDs start at 1, so artist n lives at index n - 1.
    std::string artistFolder(int artist) { return safeName(names_[size_t(artist - 1)]); }
    std::string sortName(int artist) const { return sortNames_[size_t(artist - 1)]; }

    void album(int id) {
        const int artist = anyArtist();
        const std::string title = titleOf(rnd_, rnd_.between(1, 4));
        const int discs = rnd_.chance(80) ? 1 : rnd_.between(2, 3);
        std::vector<int> perDisc;
        int trackCount = 0;
        if (opt_.tracksPerAlbum > 0) {
            // tracksPerAlbum 12 asks for 9 to 15 tracks. For example, 11 wanted over 2 discs gives
            // (11+0)/2 = 5 and (11+1)/2 = 6 tracks.
            const int wanted = rnd_.between(std::max(1, opt_.tracksPerAlbum * 3 / 4), opt_.tracksPerAlbum * 5 / 4);
            for (int d = 0; d < discs; ++d)
                trackCount += perDisc.emplace_back(std::max(1, (wanted + d) / discs));
        } else {
            for (int d = 0; d < discs; ++d) trackCount += perDisc.emplace_back(rnd_.between(8, 14));
        }
        const int year = rnd_.between(1955, 2024);
        // The checks run in order, so later chances apply only to what is left: 5% NULL, then 5% a
        // three-digit year prefix, then 30% a full date, else the year.
        const Value released = rnd_.chance(5)   ? Value::null()
                               : rnd_.chance(5) ? txt(std::to_string(year).substr(0, 3))
                               : rnd_.chance(30) ? txt(std::to_string(year) + "-0" + std::to_string(rnd_.between(1, 9)) + "-15")
                                                 : txt(std::to_string(year));
        // The album ID in the folder name keeps equal titles in separate folders.
        const std::string folder = safeName(title) + " (" + std::to_string(id) + ")";
        const bool absolute = rnd_.chance(50);

        // Tracks first: the album row carries their total length.
        int playing = 0;
        int index = 0;
        for (int d = 1; d <= discs; ++d)
            for (int t = 1; t <= perDisc[size_t(d - 1)]; ++t)
                playing += track(id, artist, d, t, ++index, folder, absolute, released);

        // The values follow the Album column order of the schema. Optional columns are NULL by
        // chance.
        row("Album", {num(id), yes(rnd_.chance(15)), txt(title), txt(sortTitle(title)),
                      txt(sortName(artist)), yes(rnd_.chance(10)),
                      rnd_.chance(80) ? txt("CAT-" + std::to_string(10000 + id)) : Value::null(), released,
                      num(discs), num(trackCount), num(playing),
                      rnd_.chance(90) ? num(rnd_.between(1, int(LabelNames.size()))) : Value::null(),
                      rnd_.chance(95) ? num(rnd_.between(1, int(GenreNames.size()))) : Value::null(),
                      Value::real(36526.0 + id % 7000 + (id % 86400) / 86400.0),
                      rnd_.chance(70) ? num(rnd_.between(0, 5)) : Value::null(),
                      rnd_.chance(60) ? Value::real(rnd_.between(499, 2999) / 100.0) : Value::null()});
        if (rnd_.chance(50)) row("AlbumCustom", {num(id), yes(rnd_.chance(30))});
        // The first credit always goes to the album artist. Extra credits are random artists and
        // may repeat.
        const int credited = rnd_.chance(70) ? 1 : rnd_.between(2, 3);
        for (int k = 0; k < credited; ++k)
            row("ArtistAlbumLink", {num(id), num(k ? anyArtist() : artist), roleFor(k)});
        image(id);
        ++sum_.albums;
    }

    int track(int albumId, int albumArtist, int disc, int no, int /*index*/, const std::string& folder,
              bool absolute, const Value& released) {
        // Track IDs run across all albums from 1 to tracks_, which is the range playlists draw
        // from.
        const int id = ++tracks_;
        const int length = rnd_.between(95, 540);
        const std::string title = titleOf(rnd_, rnd_.between(1, 5));
        // Every 97th track gets 120 lines of lyrics, giving memo values far longer than the
        // others.
        const bool longLyrics = id % 97 == 0;
        row("Track", {num(id), num(albumId), num(disc), num(no), txt(title), txt(sortTitle(title)),
                      txt(sortName(albumArtist)), rnd_.chance(70) ? released : Value::null(),
                      rnd_.chance(15) ? txt(rnd_.pick(Versions)) : Value::null(),
                      rnd_.chance(40) ? num(rnd_.between(60, 180)) : num(0),
                      num(std::array<int, 4>{128, 192, 256, 320}[rnd_.next() % 4]), num(length),
                      rnd_.chance(10) ? num(anyArtist()) : num(0),
                      rnd_.chance(20) ? txt(memoText(rnd_, rnd_.between(1, 4))) : Value::null(),
                      longLyrics         ? txt(memoText(rnd_, 120))
                      : rnd_.chance(10) ? txt(memoText(rnd_, rnd_.between(4, 16)))
                                         : Value::null(),
                      yes(rnd_.chance(10)), yes(rnd_.chance(8)), yes(rnd_.chance(3)), yes(rnd_.chance(5)),
                      yes(rnd_.chance(2)), rnd_.chance(90) ? num(rnd_.between(1, int(GenreNames.size()))) : Value::null()});
        audioLinks(id, albumArtist, no, title, folder, absolute);
        credits(id, albumArtist);
        if (rnd_.chance(3)) row("VideoFileLink", {num(id), txt("Video\\"), txt("clip" + std::to_string(id) + ".mp4")});
        if (rnd_.chance(10)) {
            const int n = rnd_.between(1, 2);
            for (int s = 0; s < n; ++s) row("Subtitle", {num(id), txt(titleOf(rnd_, 2))});
        }
        if (rnd_.chance(10)) row("TrackCustom", {num(id), num(rnd_.between(1, int(CustomValues.size())))});
        ++sum_.tracks;
        return length;
    }

    void audioLinks(int trackId, int artist, int no, const std::string& title, const std::string& album,
                    bool absolute) {
        // Four tracks in 100 get no link. The others are named like "07 - Title.mp3".
        if (rnd_.chance(4)) return;  // a track without an audio file
        char number[16];
        std::snprintf(number, sizeof number, "%02d", no);
        const std::string file = safeName(std::string(number) + " - " + title) + ".mp3";
        std::string folder;
        // With no audio folder, only paths are stored, in backslash form, and half of them are
        // absolute under a drive folder.
        if (opt_.audioDir.empty()) {
            folder = (absolute ? "D:\\Music\\" : "") + artistFolder(artist) + "\\" + album + "\\";
        } else {
            const std::string relative = artistFolder(artist) + "/" + album + "/";
            if (!opt_.hostFolder.empty()) {
                const std::string hostRelative = artistFolder(artist) + "\\" + album + "\\";
                // With a host folder, the stored paths use the host's backslash form, even though
                // the placeholder is written below audioDir.
                folder = absolute ? opt_.hostFolder + "\\" + hostRelative : hostRelative;
            } else {
                folder = absolute ? (fs::path(opt_.audioDir) / relative).string() : relative;
            }
            // The placeholder is always written at the forward-slash relative path below audioDir,
            // whatever path form is stored.
            writeFile(fs::path(opt_.audioDir) / relative / file, "ID3\x03" + std::string(64, char(trackId % 251)));
        }
        // Two links in 100 store a NULL folder. The optional second link to a .flac file always
        // keeps the folder.
        row("AudioFileLink", {num(trackId), rnd_.chance(2) ? Value::null() : txt(folder), txt(file)});
        if (rnd_.chance(2)) row("AudioFileLink", {num(trackId), txt(folder), txt(file.substr(0, file.size() - 4) + ".flac")});
    }

    void credits(int trackId, int albumArtist) {
        const int artists = rnd_.chance(75) ? 1 : rnd_.between(2, 3);
        for (int k = 0; k < artists; ++k)
            row("ArtistTrackLink", {num(trackId), num(k ? anyArtist() : albumArtist), roleFor(k)});
        // Each track gets 0 to 3 authors. Composer appears twice in roles, so it is drawn 2 times
        // in 5.
        const int authors = rnd_.between(0, 3);
        for (int k = 0; k < authors; ++k) {
            static const std::array<int, 5> roles = {RoleComposer, RoleLyricist, RoleBoth, RoleComposer, 1};
            row("AuthorTrackLink", {num(trackId), num(anyArtist()), num(roles[rnd_.next() % roles.size()])});
        }
        if (rnd_.chance(10))
            row("ArrangerTrackLink", {num(trackId), num(anyArtist()), num(rnd_.chance(50) ? RoleConductor : RoleOrchestra)});
    }

    void image(int albumId) {
        if (rnd_.chance(30)) return;
        // kind 0 to 4 stores the PNG itself, 5 to 6 stores a compressed BMP, and 7 to 9 refers to
        // a file. kind 7 gives an absolute name and 8 to 9 a relative one.
        const int kind = rnd_.between(0, 9);
        // Albums 7, 57, 107 and so on get a 300-pixel noisy picture that stays large after
        // compression.
        const bool large = albumId % 50 == 7;
        const int side = large ? 300 : rnd_.between(16, 64);
        // The PNG is generated and counted even when a BMP is stored instead. sum_.images counts
        // first pictures only, not back covers.
        std::string png = pngImage(rnd_, side, side, large);
        ++sum_.images;
        if (kind <= 4) {  // stored as it is
            row("AlbumImage", {num(albumId), num(1), num(3), yes(false), yes(false), Value::null(), Value::binary(png)});
        } else if (kind <= 6) {  // stored zlib-compressed
            const std::string bmp = bmpImage(rnd_, side, side);
            row("AlbumImage", {num(albumId), num(1), num(0), yes(false), yes(true), Value::null(),
                               Value::binary(compressed(bmp))});
        } else {  // a file beside the catalogue
            const std::string name = "album" + std::to_string(albumId) + ".png";
            std::string filename;
            // Without an audio folder, no cover file is written; only its name is stored.
            if (opt_.audioDir.empty()) {
                filename = kind == 7 ? "C:\\Covers\\" + name : "covers\\" + name;
            } else {
                const fs::path file = fs::path(opt_.audioDir) / "covers" / name;
                writeFile(file, png);
                if (!opt_.hostFolder.empty())
                    filename = kind == 7 ? opt_.hostFolder + "\\covers\\" + name : "covers\\" + name;
                else
                    filename = kind == 7 ? file.string() : "covers/" + name;
            }
            row("AlbumImage", {num(albumId), num(1), num(3), yes(true), yes(false), txt(filename), Value::null()});
        }
        if (rnd_.chance(20))  // a second picture (the back cover)
            row("AlbumImage", {num(albumId), num(2), num(3), yes(false), yes(false), Value::null(),
                               Value::binary(pngImage(rnd_, 16, 16, false))});
    }

    void playlists() {
        // A negative option means automatic: 120 albums give 12 playlists, and fewer than 50
        // albums still give 5.
        const int count = opt_.playlists >= 0 ? opt_.playlists : std::max(5, opt_.albums / 10);
        for (int p = 1; p <= count; ++p) {
            row("Playlist", {num(p), num((p - 1) % 4), yes(p % 3 == 1), txt("Playlist " + std::to_string(p))});
            // Entries pick random track IDs that may repeat, and their index runs from 1. With no
            // tracks, the playlists stay empty.
            const int entries = tracks_ ? rnd_.between(5, 20) : 0;
            for (int e = 1; e <= entries; ++e) row("PlaylistTrack", {num(p), num(rnd_.between(1, tracks_)), num(e)});
            ++sum_.playlists;
        }
    }

    CatalogueOptions opt_;
    JetWriter w_;
    Random rnd_;
    std::map<std::string, int> table_;
    int artists_ = 0;
    std::vector<std::string> names_, sortNames_;
    int tracks_ = 0;
    CatalogueSummary sum_;
};

}  // namespace

CatalogueSummary generateCatalogue(const std::string& path, const CatalogueOptions& options) {
    // Zero albums is allowed and still writes the lookups, 24 artists and playlists without
    // entries.
    if (options.albums < 0) throw JetError("the number of albums cannot be negative");
    CatalogueSummary s = Generator(path, options).run();
    // run() has finished the writer before the size is read.
    s.fileBytes = uint64_t(fs::file_size(path));
    return s;
}

}  // namespace jet
