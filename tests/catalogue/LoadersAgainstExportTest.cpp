// Every album and track record the loaders fill, compared field for field
// with the same catalogue read independently through mdb-export, on a
// generated catalogue with audio files and external pictures on disk.
#include "catalogue/ZEMsql.h"
#include "tests/dao/JetTestSupport.h"
#include "tools/jet/CatalogueGenerator.h"
#include "util/ZEMfunctions.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

using namespace jettest;

namespace {

// One exported table, its rows addressed by column name.
class Table {
public:
    // Reads the whole table through mdbExport once. It maps each header name to its position so
    // that rows can be read by column name. A name missing from the header makes index_.at throw.
    Table(const std::string& file, const std::string& name) : e_(mdbExport(file, name)) {
        for (size_t i = 0; i < e_.header.size(); ++i) index_[e_.header[i]] = i;
    }
    size_t size() const { return e_.rows.size(); }
    QString text(size_t row, const std::string& column) const {
        return QString::fromStdString(e_.rows[row].at(index_.at(column)));
    }
    int integer(size_t row, const std::string& column) const { return text(row, column).toInt(); }
    // A flag counts as set only when its exported text is exactly "1". Any other text, including
    // an empty cell, reads as false.
    bool yes(size_t row, const std::string& column) const { return text(row, column) == "1"; }
    // Rows whose integer column equals `key`, in file order.
    std::vector<size_t> rowsWith(const std::string& column, int key) const {
        // Builds the per-column index on first use and then calls itself once, which now finds
        // that index. For example, the first call rowsWith("TrackID", 11) files every row under
        // its TrackID read through toInt. Text that is not a number files under key 0. Later calls
        // for that column only look the key up.
        const auto found = byKey_.find(column);
        if (found == byKey_.end()) {
            auto& map = byKey_[column];
            for (size_t r = 0; r < size(); ++r) map[integer(r, column)].push_back(r);
            return rowsWith(column, key);
        }
        const auto rows = found->second.find(key);
        return rows == found->second.end() ? std::vector<size_t>{} : rows->second;
    }

private:
    Exported e_;
    std::map<std::string, size_t> index_;
    // Maps column to key to row positions in file order. It is mutable so that the const rowsWith
    // can fill it lazily, one column at a time.
    mutable std::map<std::string, std::map<int, std::vector<size_t>>> byKey_;
};

// Exports every table the loaders touch, once, and derives each expected field from those rows
// alone, without going through the loaders or the database engine.
struct Catalogue {
    explicit Catalogue(const std::string& f)
        : file(f), album(f, "Album"), track(f, "Track"), genre(f, "Genre"), label(f, "Label"),
          person(f, "ArtistPerson"), role(f, "ArtistRole"), albumCustom(f, "AlbumCustom"),
          albumArtists(f, "ArtistAlbumLink"), trackArtists(f, "ArtistTrackLink"), authors(f, "AuthorTrackLink"),
          arrangers(f, "ArrangerTrackLink"), audio(f, "AudioFileLink"), video(f, "VideoFileLink"),
          subtitle(f, "Subtitle"), trackCustom(f, "TrackCustom"), custom04(f, "TrackCustom04"),
          image(f, "AlbumImage") {}
    std::string file;
    Table album, track, genre, label, person, role, albumCustom, albumArtists, trackArtists, authors, arrangers,
        audio, video, subtitle, trackCustom, custom04, image;

    // Uses only the first matching row. When no row matches, the result is an empty QString, so an
    // id with no row (for example a track whose PrimaryGenreID has no Genre row) expects an empty
    // text.
    QString lookup(const Table& t, const std::string& key, int id, const std::string& column) const {
        const auto rows = t.rowsWith(key, id);
        return rows.empty() ? QString() : t.text(rows.front(), column);
    }
    QString personName(int id) const { return lookup(person, "ArtistPersonID", id, "Name"); }

    // Builds names and roles as parallel lists, one entry per link in file order. A link with an
    // empty RoleID, or one whose role has no ArtistRole row, contributes an empty role. The lists
    // are joined by JoinArtistsByRoles.
    QString artists(const Table& links, const std::string& key, int id) const {
        QStringList names, roles;
        for (size_t r : links.rowsWith(key, id)) {
            names << personName(links.integer(r, "ArtistPersonID"));
            roles << (links.text(r, "RoleID").isEmpty() ? QString()
                                                        : lookup(role, "ArtistRoleID", links.integer(r, "RoleID"), "ArtistRole"));
        }
        return JoinArtistsByRoles(names, roles, ",&");
    }
    // Keeps only the links whose RoleID is in the given set. The sets overlap, as EveryTrack
    // shows: RoleID 8 lands in the composer, lyricist and songwriter lists alike.
    QString credits(const Table& links, int track, std::initializer_list<int> roles) const {
        QStringList names;
        for (size_t r : links.rowsWith("TrackID", track))
            if (std::find(roles.begin(), roles.end(), links.integer(r, "RoleID")) != roles.end())
                names << personName(links.integer(r, "ArtistPersonID"));
        return JoinNameList(names, ",&");
    }
    // Takes the SortBy of the first author link in file order whose role is 2, 5 or 8. It returns
    // empty when the track has no such link.
    QString composerSort(int track) const {
        for (size_t r : authors.rowsWith("TrackID", track))
            if (QList<int>{2, 5, 8}.contains(authors.integer(r, "RoleID")))
                return lookup(person, "ArtistPersonID", authors.integer(r, "ArtistPersonID"), "SortBy");
        return {};
    }
    // A TrackCustom row wins over Subtitle rows, and only its first row counts. Its notes add just
    // their first line: notes "x \rmore" give "text ~ x". Without such a row, every Subtitle title
    // is joined by '\r'.
    QString subtitles(int track) const {
        const auto custom = trackCustom.rowsWith("TrackID", track);
        if (!custom.empty()) {
            const int id = trackCustom.integer(custom.front(), "Custom04ID");
            QString text = lookup(custom04, "TrackCustom04ID", id, "TrackCustom04");
            const QString notes = lookup(custom04, "TrackCustom04ID", id, "Notes_PlainText");
            if (!notes.isEmpty()) text += " ~ " + notes.section('\r', 0, 0).trimmed();
            return text;
        }
        QStringList titles;
        for (size_t r : subtitle.rowsWith("TrackID", track)) titles << subtitle.text(r, "Title");
        return titles.join('\r');
    }
    // Sums the VideoFileLink rows of every track that names this album, so a track with two links
    // counts twice.
    int videos(int album) const {
        int n = 0;
        for (size_t t : track.rowsWith("AlbumID", album)) n += int(video.rowsWith("TrackID", track.integer(t, "TrackID")).size());
        return n;
    }
};

// Inflates into a 64 MiB buffer. uncompress rewrites length to the bytes it produced, and the
// buffer is cut to that. Data that would inflate past 64 MiB makes uncompress report an error
// instead of Z_OK.
QByteArray inflated(const QByteArray& data) {
    QByteArray out(64 << 20, '\0');
    uLongf length = uLongf(out.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.constData()),
                         uLong(data.size())), Z_OK);
    out.resize(qsizetype(length));
    return out;
}

// Gives an empty array for an empty path or a file that cannot be opened. A missing external
// picture therefore trips the later ASSERT_FALSE(expected.isEmpty()).
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The catalogue is generated and exported once for the whole suite, since both are slow. Each test
// then opens its own database connection and gets its own temporary folder for picture copies.
class LoadersAgainstExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir();
        const QString root = dir_->path();
        path_ = (root + "/generated.mdb").toStdString();
        jet::generateCatalogue(path_, {.seed = 2024, .albums = 120, .playlists = -1, .audioDir = (root + "/media").toStdString()});
        catalogue_ = new Catalogue(path_);
    }
    static void TearDownTestSuite() {
        delete catalogue_;
        delete dir_;
    }
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        // The first two folders both point at the generated media root. The third is the per-test
        // temporary folder, which receives the copied pictures the album test compares.
        folders_ = {dir_->path() + "/media/", dir_->path() + "/media/", temp_.path() + "/"};
        db_ = engine_.OpenDatabase(QString::fromStdString(path_));
    }
    static QTemporaryDir* dir_;
    static std::string path_;
    static Catalogue* catalogue_;
    QTemporaryDir temp_;
    TCatalogueFolders folders_;
    DAOLocalEngine engine_;
    std::unique_ptr<DAODatabase> db_;
};
// These stay null until SetUpTestSuite runs. TearDownTestSuite deletes the catalogue before the
// folder that holds the files.
QTemporaryDir* LoadersAgainstExport::dir_ = nullptr;
std::string LoadersAgainstExport::path_;
Catalogue* LoadersAgainstExport::catalogue_ = nullptr;

TEST_F(LoadersAgainstExport, EveryTrack) {
    const Catalogue& c = *catalogue_;
    // Requires a catalogue large enough that the loop covers many combinations of links and
    // credits.
    ASSERT_GT(c.track.size(), 1000u);
    int withFile = 0, existing = 0;
    for (size_t r = 0; r < c.track.size(); ++r) {
        const int id = c.track.integer(r, "TrackID");
        SCOPED_TRACE("TrackID " + std::to_string(id));
        TTrackItem t;
        // Stops at the first track that fails to load, so later checks never read a half-filled
        // item.
        ASSERT_TRUE(LoadTrack(*db_, id, t, folders_));
        EXPECT_EQ(t.TrackID(), id);
        EXPECT_EQ(t.AlbumID(), c.track.integer(r, "AlbumID"));
        EXPECT_EQ(t.Title(), c.track.text(r, "Title"));
        EXPECT_EQ(t.TitleSort(), c.track.text(r, "TitleSort"));
        EXPECT_EQ(t.DiscNo(), c.track.integer(r, "DiscNo"));
        EXPECT_EQ(t.TrackNo(), c.track.integer(r, "Index"));
        EXPECT_EQ(t.TrackNo_str(), QString::number(c.track.integer(r, "Index")));
        // DiscNo_str is expected empty for every track, whatever DiscNo holds.
        EXPECT_EQ(t.DiscNo_str(), "");
        EXPECT_EQ(t.ArtistSort(), c.track.text(r, "ArtistSort"));
        // Only the first four characters of the exported Released text are compared.
        EXPECT_EQ(t.Released(), c.track.text(r, "Released").left(4));
        EXPECT_EQ(t.BPM(), c.track.integer(r, "BPM"));
        // A BPM of zero or less expects an empty text. Otherwise the text is the exported digits.
        EXPECT_EQ(t.BPM_str(), c.track.integer(r, "BPM") > 0 ? c.track.text(r, "BPM") : QString());
        EXPECT_EQ(t.Notes(), c.track.text(r, "Notes_PlainText"));
        EXPECT_EQ(t.Lyrics(), c.track.text(r, "Lyrics_PlainText"));
        EXPECT_EQ(t.Version(), c.track.text(r, "Version"));
        EXPECT_EQ(t.Live(), c.track.yes(r, "Live"));
        EXPECT_EQ(t.Instrumental(), c.track.yes(r, "Instrumental"));
        EXPECT_EQ(t.Demo(), c.track.yes(r, "Demo"));
        EXPECT_EQ(t.Bonus(), c.track.yes(r, "Bonus"));
        EXPECT_EQ(t.Hidden(), c.track.yes(r, "Hidden"));
        EXPECT_EQ(t.AudioBitRate(), c.track.integer(r, "AudioBitRate"));
        EXPECT_EQ(t.Length(), c.track.integer(r, "Length"));
        EXPECT_EQ(t.Genre(), c.lookup(c.genre, "GenreID", c.track.integer(r, "PrimaryGenreID"), "Genre"));
        // Only the first audio link in file order makes the path. Any further links of the same
        // track are ignored.
        const auto links = c.audio.rowsWith("TrackID", id);
        const QString expectedFile =
            links.empty() ? QString()
                          : CombineAudioPath(folders_.AudioFolder, c.audio.text(links.front(), "Folder"),
                                             c.audio.text(links.front(), "Filename"));
        EXPECT_EQ(t.AudioFilename(), expectedFile);
        withFile += !expectedFile.isEmpty();
        // An empty filename counts as not existing. The generated files are checked on disk
        // through the loader's own path.
        existing += QFile::exists(t.AudioFilename());
        EXPECT_EQ(t.Artist(), c.artists(c.trackArtists, "TrackID", id));
        EXPECT_EQ(t.Artist2(), "");
        EXPECT_EQ(t.Composer(), c.credits(c.authors, id, {2, 8}));
        EXPECT_EQ(t.Lyricist(), c.credits(c.authors, id, {5, 8}));
        EXPECT_EQ(t.Songwriter(), c.credits(c.authors, id, {2, 5, 8}));
        EXPECT_EQ(t.Conductor(), c.credits(c.arrangers, id, {2}));
        EXPECT_EQ(t.Orchestra(), c.credits(c.arrangers, id, {5}));
        EXPECT_EQ(t.ComposerSort(), c.composerSort(id));
        EXPECT_EQ(t.OrgArtist(), c.personName(c.track.integer(r, "OriginalByID")));
        EXPECT_EQ(t.Subtitles(), c.subtitles(id));
    }
    EXPECT_GT(withFile, 1000);
    EXPECT_GT(existing, 900);  // the generated audio files are found where the paths say
}

TEST_F(LoadersAgainstExport, EveryAlbumAndItsPicture) {
    const Catalogue& c = *catalogue_;
    int stored = 0, compressed = 0, external = 0;
    for (size_t r = 0; r < c.album.size(); ++r) {
        const int id = c.album.integer(r, "AlbumID");
        SCOPED_TRACE("AlbumID " + std::to_string(id));
        TAlbumItem a;
        ASSERT_TRUE(LoadAlbum(*db_, id, a, folders_));
        EXPECT_EQ(a.AlbumID(), id);
        EXPECT_EQ(a.Title(), c.album.text(r, "Title"));
        EXPECT_EQ(a.TitleSort(), c.album.text(r, "TitleSort"));
        EXPECT_EQ(a.ArtistSort(), c.album.text(r, "ArtistSort"));
        EXPECT_EQ(a.Labelx(), c.lookup(c.label, "LabelID", c.album.integer(r, "LabelID"), "Label"));
        EXPECT_EQ(a.Compilation(), c.album.yes(r, "Compilation") ? "1" : "");
        EXPECT_EQ(a.Reference(), c.album.text(r, "Reference"));
        EXPECT_EQ(a.Artist(), c.artists(c.albumArtists, "AlbumID", id));
        EXPECT_EQ(a.Genre(), c.lookup(c.genre, "GenreID", c.album.integer(r, "PrimaryGenreID"), "Genre"));
        EXPECT_EQ(a.Released(), c.album.text(r, "Released").left(4));
        EXPECT_EQ(a.DiscCount(), c.album.integer(r, "DiscCount"));
        EXPECT_EQ(a.NumberOfTracks(), c.album.integer(r, "NumberOfTracks"));
        EXPECT_EQ(a.NumberOfVideos(), c.videos(id));
        EXPECT_EQ(a.PlayingTime(), c.album.integer(r, "PlayingTime"));
        // Custom33 is set only when the album's first AlbumCustom row holds exactly "1".
        EXPECT_EQ(a.Custom33(), c.lookup(c.albumCustom, "AlbumID", id, "Custom33") == "1");
        EXPECT_EQ(a.ErrorMsg(), "");

        // The loop keeps overwriting, so the picture is the last row in file order that has Index
        // 1.
        std::optional<size_t> picture;
        for (size_t i : c.image.rowsWith("AlbumID", id))
            if (c.image.integer(i, "Index") == 1) picture = i;
        if (!picture) {
            EXPECT_EQ(a.ImageFn(), "");
            continue;
        }
        QByteArray expected;
        if (c.image.yes(*picture, "ImageExternal")) {
            const QString name = c.image.text(*picture, "ImageFilename");
            // External names beginning with '/' are used as they are. Any other name is taken
            // relative to ImageFolder.
            expected = fileBytes(name.startsWith('/') ? name : folders_.ImageFolder + name);
            ++external;
        } else {
            // The exported Image text is decoded as hex before any inflating.
            expected = QByteArray::fromHex(c.image.text(*picture, "Image").toLatin1());
            if (c.image.yes(*picture, "ImageCompressed")) {
                expected = inflated(expected);
                ++compressed;
            }
            ++stored;
        }
        ASSERT_FALSE(expected.isEmpty());
        const int type = c.image.integer(*picture, "ImageType");
        EXPECT_EQ(a.ImageType(), type);
        EXPECT_EQ(a.ImageType_str(), ImageTypeText(type));
        // The loader copies the picture into TempDir under the name AlbumImageCopyName gives, and
        // the copy must match the expected bytes exactly.
        EXPECT_EQ(a.ImageFn(), AlbumImageCopyName(folders_.TempDir, id, type));
        EXPECT_TRUE(fileBytes(a.ImageFn()) == expected);
        EXPECT_EQ(a.ImageSize(), expected.size());
        // Width and height come from decoding the same bytes independently with QImage.
        const QImage image = QImage::fromData(expected);
        EXPECT_EQ(a.ImageWidth(), image.width());
        EXPECT_EQ(a.ImageHeight(), image.height());
    }
    // Each picture source (stored, compressed and external) must occur several times, so no branch
    // of the picture code goes untested.
    EXPECT_GT(stored, 10);
    EXPECT_GT(compressed, 5);
    EXPECT_GT(external, 5);
}

}  // namespace
