// The album-run reader against the loaders themselves: the same results and
// failures for every album and track, while it skips the lookups a run does
// not use and reads albums ahead.
#include "catalogue/AlbumRunReader.h"
#include "tests/dao/JetTestSupport.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace jettest;

namespace {

struct Loaded {
    bool ok = false;
    std::string failure;  // what was raised, or ""
};

template <typename Load>
Loaded attempt(Load load) {
    Loaded r;
    try {
        r.ok = load();
    } catch (const std::exception& e) {
        r.failure = e.what();
    }
    return r;
}

QByteArray contents(const QString& path) {
    if (path.isEmpty()) return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<int> column(DAODatabase& db, const QString& sql, const QString& name) {
    QList<int> ids;
    for (const DAOValue& v : db.OpenRecordset(sql)->ColumnValues(name)) ids << v.toInt();
    return ids;
}

// Loads every album and track of the catalogue both ways, each way with its
// own database and picture folder, and compares what a run would see.
class BothWays {
public:
    explicit BothWays(const QString& file, const QString& audioFolder = "/music/") {
        plain_ = engine_.OpenDatabase(file);
        run_ = engine_.OpenDatabase(file);
        plainFolders_ = {audioFolder, audioFolder, plainTemp_.path() + "/"};
        runFolders_ = {audioFolder, audioFolder, runTemp_.path() + "/"};
        reader_ = std::make_unique<TAlbumRunReader>(*run_, runFolders_);
    }

    QList<int> allAlbums() { return column(*plain_, "SELECT AlbumID FROM Album ORDER BY AlbumID;", "AlbumID"); }
    void prepare(const QList<int>& albums, bool folders = true) {
        folders_ = folders;
        reader_->ReadTables(TAlbumRunNeeds{.Folder = folders});
        reader_->Prepare(albums);
    }
    void compareEverything(bool folders = true) {
        const QList<int> albums = allAlbums();
        ASSERT_FALSE(albums.isEmpty());
        prepare(albums, folders);
        for (int id : albums) compareAlbum(id);
    }
    // The album as the run reads it against the loaders: record, track list,
    // folder and every track's path.
    TRunAlbum compareAlbum(int id) {
        TAlbumItem a;
        const Loaded expected = attempt([&] { return LoadAlbum(*plain_, id, a, plainFolders_); });
        const TRunAlbum got = reader_->Read(id);
        const TAlbumItem& b = got.Album;
        const std::string what = "album " + std::to_string(id);
        ++albums;
        EXPECT_EQ(!got.RecordFailure, expected.ok && expected.failure.empty()) << what << ": " << expected.failure;
        if (!expected.ok || !expected.failure.empty())
            return got;  // a run drops the record of an album that failed
        EXPECT_EQ(b.Title(), a.Title()) << what;
        EXPECT_EQ(b.Released(), a.Released()) << what;
        EXPECT_EQ(b.ImageType(), a.ImageType()) << what;
        EXPECT_EQ(QString(b.ErrorMsg()).replace(runFolders_.TempDir, "T/"), QString(a.ErrorMsg()).replace(plainFolders_.TempDir, "T/"))
            << what;
        EXPECT_EQ(b.ImageWidth(), a.ImageWidth()) << what;
        EXPECT_EQ(b.ImageHeight(), a.ImageHeight()) << what;
        EXPECT_EQ(b.ImageSize(), a.ImageSize()) << what;
        EXPECT_EQ(b.ImageType_str(), a.ImageType_str()) << what;
        EXPECT_EQ(QString(b.ImageFn()).replace(runFolders_.TempDir, "T/"), QString(a.ImageFn()).replace(plainFolders_.TempDir, "T/")) << what;
        EXPECT_EQ(contents(b.ImageFn()), contents(a.ImageFn())) << what;

        std::unique_ptr<DAORecordset> tracks;
        EXPECT_TRUE(OpenAlbumTracks(*plain_, tracks, id));
        EXPECT_FALSE(got.TracksFailure) << what;
        QList<int> expectedTracks, listed;
        for (const DAOValue& track : tracks->ColumnValues("TrackID")) expectedTracks << track.toInt();
        for (const TRunTrack& track : got.Tracks) listed << track.TrackID;
        QString folder;
        GetAlbumFolder(*plain_, id, folder, plainFolders_);
        EXPECT_EQ(got.Folder, folders_ ? folder : QString()) << what;
        if (folders_ && folder.isEmpty())
            return got;  // no playlist beside the audio: the tracks are not read
        EXPECT_EQ(listed, expectedTracks) << what;
        for (const TRunTrack& track : got.Tracks) compareTrack(track);
        return got;
    }
    void compareTrack(const TRunTrack& got) {
        TTrackItem t;
        const Loaded expected = attempt([&] { return LoadTrack(*plain_, got.TrackID, t, plainFolders_); });
        EXPECT_EQ(!got.Failure, expected.ok && expected.failure.empty()) << "track " << got.TrackID << ": " << expected.failure;
        ++tracks;
        failedTracks += expected.failure.empty() ? 0 : 1;
        if (expected.ok && expected.failure.empty()) {
            EXPECT_EQ(got.AudioFilename, t.AudioFilename()) << "track " << got.TrackID;
        }
    }
    TAlbumRunReader& reader() { return *reader_; }
    int albums = 0, tracks = 0, failedTracks = 0;

private:
    DAOLocalEngine engine_;
    std::unique_ptr<DAODatabase> plain_, run_;
    QTemporaryDir plainTemp_, runTemp_;
    TCatalogueFolders plainFolders_, runFolders_;
    std::unique_ptr<TAlbumRunReader> reader_;
    bool folders_ = true;
};

TEST(AlbumRunReader, GivesWhatTheLoadersGiveOnAGeneratedCatalogue) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/generated.mdb";
    jet::generateCatalogue(file.toStdString(),
                           {.seed = 7, .albums = 60, .playlists = -1, .audioDir = (dir.path() + "/media").toStdString()});
    BothWays both(file, dir.path() + "/media/");
    both.compareEverything();
    EXPECT_EQ(both.albums, 60);
    EXPECT_GT(both.tracks, 300);
    EXPECT_TRUE(both.reader().SkipsAlbumLookups());
    EXPECT_TRUE(both.reader().SkipsTrackLookups());
}

// A track with two audio links (the first counts), and a catalogue whose
// credit table is missing: every track then fails, as LoadTrack fails, and
// the reader never skips the lookups.
TEST(AlbumRunReader, FirstAudioLinkAndALookupThatCannotRun) {
    for (const bool creditsMissing : {false, true}) {
        QTemporaryDir dir;
        const QString file = dir.path() + "/small.mdb";
        std::set<std::string> without;
        if (creditsMissing) without.insert("AuthorTrackLink");
        CatalogueBuilder c(file.toStdString(), without);
        for (int album = 1; album <= 3; ++album) {
            c.add("Album", {{"AlbumID", N(album)}, {"Title", T("Album " + std::to_string(album))}});
            for (int i = 1; i <= 2; ++i) {
                const int track = album * 10 + i;
                c.add("Track", {{"TrackID", N(track)}, {"AlbumID", N(album)}, {"Index", N(i)}});
                c.add("AudioFileLink", {{"TrackID", N(track)}, {"Folder", T("A" + std::to_string(album))},
                                        {"Filename", T(std::to_string(i) + ".flac")}});
            }
        }
        c.add("AudioFileLink", {{"TrackID", N(21)}, {"Folder", T("second")}, {"Filename", T("link.flac")}});
        c.finish();
        BothWays both(file);
        both.compareEverything();
        EXPECT_EQ(both.tracks, 6);
        EXPECT_EQ(both.failedTracks, creditsMissing ? 6 : 0);
        EXPECT_EQ(both.reader().SkipsTrackLookups(), !creditsMissing);
        EXPECT_TRUE(both.reader().SkipsAlbumLookups());
        const TRunAlbum second = both.reader().Read(2);
        EXPECT_EQ(second.Folder, "/music/A2/") << "album 2's links name two folders: its first track's counts";
        if (!creditsMissing) {
            ASSERT_EQ(second.Tracks.size(), 2);
            EXPECT_EQ(second.Tracks[0].AudioFilename, "/music/A2/1.flac");
        }
    }
}

// The run lists an album's tracks with their paths in one statement: the
// tracks come as OpenAlbumTracks gives them, those of the same disc and
// number among them, and each takes its first audio link.
TEST(AlbumRunReader, TheTrackListWithPathsKeepsTheTracksOrder) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/ties.mdb";
    CatalogueBuilder c(file.toStdString());
    c.add("Album", {{"AlbumID", N(1)}, {"Title", T("Probed")}});
    c.add("Track", {{"TrackID", N(1)}, {"AlbumID", N(1)}, {"Index", N(1)}});
    c.add("AudioFileLink", {{"TrackID", N(1)}, {"Filename", T("probe.flac")}});
    c.add("Album", {{"AlbumID", N(2)}, {"Title", T("Ties")}});
    const int tracks[][3] = {{15, 1, 2}, {13, 1, 1}, {19, 1, 1}, {11, 0, 3}, {17, 1, 1}};  // ID, disc (0: none), number
    for (const auto& t : tracks) {
        std::vector<std::pair<std::string, jet::Value>> row = {{"TrackID", N(t[0])}, {"AlbumID", N(2)}, {"Index", N(t[2])}};
        if (t[1]) row.emplace_back("DiscNo", N(t[1]));
        c.add("Track", row);
    }
    for (const auto& [track, name] : std::vector<std::pair<int, std::string>>{
             {17, "17.flac"}, {13, "first.flac"}, {11, "11.flac"}, {13, "second.flac"}, {15, "15.flac"}})
        c.add("AudioFileLink", {{"TrackID", N(track)}, {"Folder", T("F")}, {"Filename", T(name)}});
    c.finish();
    BothWays both(file);
    both.compareEverything(false);  // album 1's link names no folder
    EXPECT_EQ(both.tracks, 6);
    EXPECT_TRUE(both.reader().SkipsTrackLookups());
    const TRunAlbum ties = both.reader().Read(2);
    QList<int> listed;
    for (const TRunTrack& track : ties.Tracks) listed << track.TrackID;
    EXPECT_EQ(listed, QList<int>({11, 13, 19, 17, 15}));
    EXPECT_EQ(ties.Tracks[1].AudioFilename, "/music/F/first.flac");
}

// Pictures of every outcome, read ahead and stored beside the run: a
// picture that cannot be decoded fails its own album when that album is
// loaded, and the albums around it load as they do one by one.
TEST(AlbumRunReader, PicturesReadAheadKeepTheirOwnOutcome) {
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray compressed = qCompress(png).mid(4);  // zlib data without Qt's length prefix
    struct Picture {
        int type;
        bool external, zipped;
        QByteArray data;
        std::string filename;
    };
    const std::vector<Picture> pictures = {
        {3, false, false, png, ""},           {3, false, true, compressed, ""},
        {3, false, false, "not a picture", ""}, {3, false, true, compressed.chopped(9), ""},
        {4, false, false, png, ""},           {2, true, false, {}, "/nowhere/cover.jpg"},
        {3, false, false, png, ""},           {3, false, false, "", ""}};
    QTemporaryDir dir;
    const QString file = dir.path() + "/pictures.mdb";
    {
        CatalogueBuilder c(file.toStdString());
        for (int album = 1; album <= 14; ++album) {
            c.add("Album", {{"AlbumID", N(album)}, {"Title", T("Album " + std::to_string(album))}});
            if (album > int(pictures.size())) continue;  // the last albums have no picture
            const Picture& p = pictures[size_t(album - 1)];
            std::vector<std::pair<std::string, jet::Value>> row = {
                {"AlbumID", N(album)}, {"Index", N(1)}, {"ImageType", N(p.type)}, {"ImageExternal", B(p.external)},
                {"ImageCompressed", B(p.zipped)}};
            if (!p.filename.empty()) row.emplace_back("ImageFilename", T(p.filename));
            if (!p.external) row.emplace_back("Image", jet::Value::binary(p.data.toStdString()));
            c.add("AlbumImage", row);
        }
        c.finish();
    }
    BothWays both(file);
    const QList<int> albums = both.allAlbums();
    both.prepare(albums);
    ASSERT_TRUE(both.reader().SkipsAlbumLookups());
    for (int album : albums) both.compareAlbum(album);
    const TRunAlbum again = both.reader().Read(3);
    EXPECT_FALSE(again.RecordFailure) << "out of order: read on the spot";
    EXPECT_TRUE(again.Album.ErrorMsg().endsWith(" cannot be loaded")) << again.Album.ErrorMsg().toStdString();
    EXPECT_EQ(again.Album.ImageFn(), "");
}

}  // namespace
