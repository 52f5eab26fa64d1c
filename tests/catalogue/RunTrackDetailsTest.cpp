// The details a run reads for its albums (the album's record, the headings
// its track listing gives, the artists from the links with the names read
// once) against ReadAlbumTrackDetails, which joins them per album, on
// catalogues whose links leave out people, name missing roles, lie in the
// file out of track order, and (in one) name a person twice or (in another)
// hold a track's row twice, whose links the join then gives twice.
#include "catalogue/TrackDetails.h"
#include "tests/dao/JetTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace jettest;

namespace {

const TCatalogueFolders Folders{"/srv/music/", "/srv/pictures/", "/tmp/unused/"};

void link(CatalogueBuilder& c, const char* table, const char* key, int id, std::optional<int> person,
          std::optional<int> role) {
    std::vector<std::pair<std::string, jet::Value>> row = {{key, N(id)}};
    if (person) row.emplace_back("ArtistPersonID", N(*person));
    if (role) row.emplace_back("RoleID", N(*role));
    c.add(table, row);
}

void writeCatalogue(const std::string& path, bool personNamedTwice, bool trackRowTwice) {
    CatalogueBuilder c(path);
    const char* names = "ABCD";
    for (int i = 0; i < 4; ++i) c.add("ArtistPerson", {{"ArtistPersonID", N(i + 1)}, {"Name", T(std::string(1, names[i]))}});
    if (personNamedTwice) c.add("ArtistPerson", {{"ArtistPersonID", N(2)}, {"Name", T("B again")}});
    c.add("ArtistRole", {{"ArtistRoleID", N(1)}, {"ArtistRole", T("feat.")}});
    c.add("ArtistRole", {{"ArtistRoleID", N(3)}, {"ArtistRole", T("with")}});
    c.add("Genre", {{"GenreID", N(1)}, {"Genre", T("Jazz")}});
    c.add("Album", {{"AlbumID", N(1)}, {"Title", T("First")}, {"PrimaryGenreID", N(1)}});
    c.add("Album", {{"AlbumID", N(2)}, {"Title", T("Second")}});
    c.add("Track", {{"TrackID", N(11)}, {"AlbumID", N(1)}, {"DiscNo", N(1)}, {"Index", N(2)}, {"Title", T("Eleven")},
                    {"Length", N(245)}});
    c.add("Track", {{"TrackID", N(10)}, {"AlbumID", N(1)}, {"DiscNo", N(1)}, {"Index", N(1)}, {"Title", T("Ten")},
                    {"Length", N(0)}});
    c.add("Track", {{"TrackID", N(12)}, {"AlbumID", N(1)}, {"DiscNo", N(2)}, {"Index", N(1)}, {"Title", T("Twelve")}});
    if (trackRowTwice)
        c.add("Track", {{"TrackID", N(12)}, {"AlbumID", N(1)}, {"DiscNo", N(2)}, {"Index", N(1)}, {"Title", T("Twelve")}});
    c.add("Track", {{"TrackID", N(20)}, {"AlbumID", N(2)}, {"DiscNo", N(1)}, {"Index", N(1)}});
    c.add("AudioFileLink", {{"TrackID", N(11)}, {"Folder", T("Jazz/")}, {"Filename", T("11.mp3")}});
    c.add("AudioFileLink", {{"TrackID", N(11)}, {"Folder", T("Jazz/")}, {"Filename", T("11.flac")}});
    c.add("AudioFileLink", {{"TrackID", N(10)}, {"Folder", T("Jazz/")}, {"Filename", T("10.mp3")}});
    // album 1: A, B feat.; track 10 none (the album's); 11: A, C in a role
    // nobody names, a link to nobody; 12: B feat., D with; their links lie
    // interleaved in the file
    link(c, "ArtistAlbumLink", "AlbumID", 1, 1, std::nullopt);
    link(c, "ArtistAlbumLink", "AlbumID", 1, 2, 1);
    link(c, "ArtistTrackLink", "TrackID", 11, 1, 0);
    link(c, "ArtistTrackLink", "TrackID", 12, 2, 1);
    link(c, "ArtistTrackLink", "TrackID", 11, 3, 99);
    link(c, "ArtistTrackLink", "TrackID", 11, std::nullopt, 1);
    link(c, "ArtistTrackLink", "TrackID", 12, 4, 3);
    // album 2: no album artists; its track links to a person the catalogue lacks
    link(c, "ArtistTrackLink", "TrackID", 20, 9, std::nullopt);
    c.finish();
}

void expectSameDetails(const QHash<int, TTrackDetails>& got, const QHash<int, TTrackDetails>& expected) {
    ASSERT_EQ(got.keys().size(), expected.keys().size());
    for (const TTrackDetails& x : expected) {
        ASSERT_TRUE(got.contains(x.TrackID)) << x.TrackID;
        const TTrackDetails& d = got[x.TrackID];
        EXPECT_EQ(d.AlbumID, x.AlbumID);
        EXPECT_EQ(d.Title, x.Title) << x.TrackID;
        EXPECT_EQ(d.Artist, x.Artist) << x.TrackID;
        EXPECT_EQ(d.Seconds, x.Seconds) << x.TrackID;
        EXPECT_EQ(d.TrackNo, x.TrackNo) << x.TrackID;
        EXPECT_EQ(d.Album, x.Album) << x.TrackID;
        EXPECT_EQ(d.AlbumArtist, x.AlbumArtist) << x.TrackID;
        EXPECT_EQ(d.Genre, x.Genre) << x.TrackID;
    }
}

}  // namespace

TEST(RunTrackDetails, AreTheAlbumStatementsDetails) {
    struct Case {
        const char* name;
        bool personNamedTwice;
        bool trackRowTwice;
        const char* albumArtist;
        const char* artistOfTrack12;
    };
    // A person named twice gives a link to them twice, as the join does.
    for (const Case& c : {Case{"unique people", false, false, "A feat. B", " feat. B with D"},
                          Case{"a person named twice", true, false, "A feat. B & B again", " feat. B & B again with D"},
                          Case{"a track's row twice", false, true, "A feat. B", " feat. B with D feat. B with D"}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.path() + "/cat.mdb";
        writeCatalogue(file.toStdString(), c.personNamedTwice, c.trackRowTwice);
        DAOLocalEngine engine;
        const auto db = engine.OpenDatabase(file);
        TRunTrackDetails run(*db);
        for (const int album : {1, 2}) {
            SCOPED_TRACE(album);
            QList<int> tracks;
            QHash<int, QString> paths;
            QHash<int, TTrackHeading> headings;
            ASSERT_TRUE(ReadAlbumTrackPaths(*db, album, tracks, paths, Folders, &headings));
            TAlbumItem record;
            ASSERT_TRUE(LoadAlbum(*db, album, record, Folders));
            QHash<int, TTrackDetails> got, expected;
            ASSERT_TRUE(run.Read(record, headings, got));
            ASSERT_TRUE(ReadAlbumTrackDetails(*db, album, expected));
            expectSameDetails(got, expected);
        }
        QHash<int, TTrackDetails> details;
        TAlbumItem first;
        ASSERT_TRUE(LoadAlbum(*db, 1, first, Folders));
        QList<int> tracks;
        QHash<int, QString> paths;
        QHash<int, TTrackHeading> headings;
        ASSERT_TRUE(ReadAlbumTrackPaths(*db, 1, tracks, paths, Folders, &headings));
        ASSERT_TRUE(run.Read(first, headings, details));
        EXPECT_EQ(tracks, (QList<int>{10, 11, 12}));
        EXPECT_EQ(details[10].Artist, c.albumArtist) << "the album's artists";
        EXPECT_EQ(details[11].Artist, "A & C");
        EXPECT_EQ(details[12].Artist, c.artistOfTrack12);
        EXPECT_EQ(details[12].Seconds, -1) << "no playing time";
        EXPECT_EQ(details[10].Seconds, 0);
        EXPECT_EQ(details[11].Genre, "Jazz");
    }
}
