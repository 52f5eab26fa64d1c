// Every statement the catalogue code runs, exactly as it runs it, against a
// small catalogue whose rows make each statement's answer known.
#include "dao/DAO.h"
#include "tests/dao/JetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace jettest;

namespace {

// A picture larger than one chunk of 262144 bytes and not a multiple of it. The chunk test reads
// it as 262144 bytes at offset 0, then 37856 bytes at offset 262144, and stops at offset 524288,
// which is past the size.
constexpr int StoredPictureBytes = 300000;
// Equal to the chunk size the chunk test uses. Its loop therefore makes one full read at offset 0
// and then a zero-length read at offset 262144 == size, and that read must come back null.
constexpr int ExactChunkPictureBytes = 262144;

// Fills n bytes with (i * 31 + 7) & 0xff, so the stored picture and the bytes read back can be
// compared without keeping a copy. For example, byte 0 is 7 and byte 1 is 38. The pattern is the
// same for every call with the same n.
std::string pictureBytes(int n) {
    std::string b(size_t(n), '\0');
    for (int i = 0; i < n; ++i) b[size_t(i)] = char((i * 31 + 7) & 0xff);
    return b;
}

// Builds the shared catalogue. Each table gets just enough rows to make every statement in
// statementCases give a known answer, including the empty, NULL and multi-row cases.
void writeCatalogue(const std::string& path) {
    CatalogueBuilder c(path);
    c.add("Genre", {{"GenreID", N(1)}, {"Genre", T("Jazz")}});
    c.add("Genre", {{"GenreID", N(2)}, {"Genre", T("Rock")}});
    c.add("Label", {{"LabelID", N(1)}, {"Label", T("Label One")}});
    c.add("Label", {{"LabelID", N(2)}, {"Label", T("Label Two")}});
    // Name and SortBy pairs. The loop below gives them ArtistPersonID 1 to 5 in this order, so ID
    // 3 is "Carl Gamma" and ID 5 is "Orchestra X".
    const char* people[][2] = {{"Anna Alpha", "Alpha, Anna"}, {"Bert Beta", "Beta, Bert"}, {"Carl Gamma", "Gamma, Carl"},
                               {"Dora Delta", "Delta, Dora"}, {"Orchestra X", "X Orchestra"}};
    for (int i = 0; i < 5; ++i)
        c.add("ArtistPerson", {{"ArtistPersonID", N(i + 1)}, {"Name", T(people[i][0])}, {"SortBy", T(people[i][1])}});
    c.add("ArtistRole", {{"ArtistRoleID", N(1)}, {"ArtistRole", T("feat.")}});
    c.add("ArtistRole", {{"ArtistRoleID", N(2)}, {"ArtistRole", T("with")}});

    // Album 1 carries a label, a genre and an AlbumCustom row, so LoadAlbum fills every joined
    // column. Album 2 has a genre but no label or custom row, so its LEFT JOINs give NULL for
    // those.
    c.add("Album", {{"AlbumID", N(1)}, {"Marked", B(true)}, {"Title", T("First")}, {"Compilation", B(true)},
                    {"Released", T("1999-05-01")}, {"DiscCount", N(2)}, {"NumberOfTracks", N(3)},
                    {"PlayingTime", N(600)}, {"LabelID", N(1)}, {"PrimaryGenreID", N(1)}});
    c.add("Album", {{"AlbumID", N(2)}, {"Marked", B(false)}, {"Title", T("Second")}, {"PrimaryGenreID", N(2)}});
    c.add("Album", {{"AlbumID", N(3)}, {"Marked", B(true)}, {"Title", T("Third")}, {"LabelID", N(2)}});
    // There is no album 4. The ID list is therefore 1,2,3,5, and the selection (1,3,4) matches
    // only albums 1 and 3, so the selected count is 2 rather than 3.
    c.add("Album", {{"AlbumID", N(5)}, {"Marked", B(false)}, {"Title", T("Fifth")}});
    c.add("AlbumCustom", {{"AlbumID", N(1)}, {"Custom33", B(true)}});
    c.add("ArtistAlbumLink", {{"AlbumID", N(1)}, {"ArtistPersonID", N(1)}});
    c.add("ArtistAlbumLink", {{"AlbumID", N(1)}, {"ArtistPersonID", N(2)}, {"RoleID", N(2)}});

    // Album 1's tracks are added out of disc and index order. ORDER BY DiscNo, Index must give 12
    // (disc 1, index 1), then 11 (1, 2), then 10 (2, 1).
    c.add("Track", {{"TrackID", N(10)}, {"AlbumID", N(1)}, {"DiscNo", N(2)}, {"Index", N(1)}, {"Title", T("Ten")}});
    c.add("Track", {{"TrackID", N(11)}, {"AlbumID", N(1)}, {"DiscNo", N(1)}, {"Index", N(2)}, {"Title", T("Eleven")}});
    c.add("Track", {{"TrackID", N(12)}, {"AlbumID", N(1)}, {"DiscNo", N(1)}, {"Index", N(1)}, {"Title", T("Twelve")},
                    {"PrimaryGenreID", N(1)}, {"Live", B(true)}, {"Notes_PlainText", T("Note line\r\nsecond")}});
    c.add("Track", {{"TrackID", N(20)}, {"AlbumID", N(2)}, {"DiscNo", N(1)}, {"Index", N(1)}, {"Title", T("Twenty")}});
    c.add("Track", {{"TrackID", N(50)}, {"AlbumID", N(5)}, {"DiscNo", N(1)}, {"Index", N(1)}, {"Title", T("Fifty")}});
    // Track 11's link has no Folder, which gives the NULL row of GetAlbumFolder. Track 12 has two
    // links, so LoadTrack on 12 returns two rows that differ only in folder and file.
    c.add("AudioFileLink", {{"TrackID", N(10)}, {"Folder", T("Disc2\\")}, {"Filename", T("ten.mp3")}});
    c.add("AudioFileLink", {{"TrackID", N(11)}, {"Filename", T("eleven.mp3")}});
    c.add("AudioFileLink", {{"TrackID", N(12)}, {"Folder", T("Music\\First\\")}, {"Filename", T("twelve.mp3")}});
    c.add("AudioFileLink", {{"TrackID", N(12)}, {"Folder", T("/srv/music/")}, {"Filename", T("twelve.flac")}});
    // Tracks 10 and 12 both belong to album 1, so CountAlbumVideos on album 1 gives 2. Album 2 has
    // no video links and gives 0.
    c.add("VideoFileLink", {{"TrackID", N(10)}});
    c.add("VideoFileLink", {{"TrackID", N(12)}});
    c.add("Subtitle", {{"TrackID", N(11)}, {"Title", T("Sub A")}});
    c.add("Subtitle", {{"TrackID", N(11)}, {"Title", T("Sub B")}});
    // The custom row holds text with CR LF inside it, which checks that line breaks come back
    // unchanged.
    c.add("TrackCustom", {{"TrackID", N(12)}, {"Custom04ID", N(1)}});
    c.add("TrackCustom04", {{"TrackCustom04ID", N(1)}, {"TrackCustom04", T("Vinyl")},
                            {"Notes_PlainText", T("Line one\r\nLine two")}});
    // Track 12's first credit has no RoleID, and track 11's RoleID 99 has no ArtistRole row. Both
    // must come out of the LEFT JOIN with a NULL role.
    c.add("ArtistTrackLink", {{"TrackID", N(12)}, {"ArtistPersonID", N(1)}});
    c.add("ArtistTrackLink", {{"TrackID", N(12)}, {"ArtistPersonID", N(2)}, {"RoleID", N(1)}});
    c.add("ArtistTrackLink", {{"TrackID", N(12)}, {"ArtistPersonID", N(3)}, {"RoleID", N(1)}});
    c.add("ArtistTrackLink", {{"TrackID", N(11)}, {"ArtistPersonID", N(4)}, {"RoleID", N(99)}});
    // The roles 2, 5, 8 and 1 are spread so each filter picks a different set. (2,8) gives Anna
    // and Carl, (5,8) gives Bert and Carl, and (2,5,8) gives all three. Dora, with role 1, is
    // never picked.
    c.add("AuthorTrackLink", {{"TrackID", N(12)}, {"ArtistPersonID", N(1)}, {"RoleID", N(2)}});
    c.add("AuthorTrackLink", {{"TrackID", N(12)}, {"ArtistPersonID", N(2)}, {"RoleID", N(5)}});
    c.add("AuthorTrackLink", {{"TrackID", N(12)}, {"ArtistPersonID", N(3)}, {"RoleID", N(8)}});
    c.add("AuthorTrackLink", {{"TrackID", N(12)}, {"ArtistPersonID", N(4)}, {"RoleID", N(1)}});
    // Role 2 gives the conductor lookup exactly Dora Delta, and role 5 gives the orchestra lookup
    // exactly Orchestra X.
    c.add("ArrangerTrackLink", {{"TrackID", N(12)}, {"ArtistPersonID", N(4)}, {"RoleID", N(2)}});
    c.add("ArrangerTrackLink", {{"TrackID", N(12)}, {"ArtistPersonID", N(5)}, {"RoleID", N(5)}});

    // Image 1 is stored inline with both flags false. Image 2 leaves those flags unset. Album 2's
    // image is external: it has a filename and no Image value, so Image reads as NULL.
    c.add("AlbumImage", {{"AlbumID", N(1)}, {"Index", N(1)}, {"ImageType", N(3)}, {"ImageExternal", B(false)},
                         {"ImageCompressed", B(false)}, {"Image", jet::Value::binary(pictureBytes(StoredPictureBytes))}});
    c.add("AlbumImage", {{"AlbumID", N(1)}, {"Index", N(2)}, {"ImageType", N(2)},
                         {"Image", jet::Value::binary(pictureBytes(ExactChunkPictureBytes))}});
    c.add("AlbumImage", {{"AlbumID", N(2)}, {"Index", N(1)}, {"ImageType", N(2)}, {"ImageExternal", B(true)},
                         {"ImageFilename", T("covers\\b.jpg")}});

    // PlaylistType runs 0,1,2,3 for p = 1..4 and is 0 for p = 5, and the odd IDs 1, 3 and 5 are
    // marked. Type < 2 keeps 1, 2 and 5 (count 3). Adding Marked leaves 1 and 5 (count 2).
    // Intersecting with (1,3,4) leaves only 1 (count 1).
    for (int p = 1; p <= 5; ++p)
        c.add("Playlist", {{"PlaylistID", N(p)}, {"PlaylistType", N(p == 5 ? 0 : p - 1)}, {"Marked", B(p % 2 == 1)}});
    c.finish();
}

// Turns a value into the text used in the "a|b|c" rows. Null becomes "NULL" and binary becomes
// "bytes:" plus its length, so a 300000-byte picture compares as "bytes:300000". Anything else
// becomes its text, and the expected rows show booleans as -1 and 0.
std::string cell(const DAOValue& v) {
    if (v.isNull()) return "NULL";
    if (v.type() == DAOValue::Type::Bytes) return "bytes:" + std::to_string(v.toBytes().size());
    return v.toText().toStdString();
}

// One statement as the catalogue code issues it, together with the rows it must give against
// writeCatalogue's data.
struct StatementCase {
    // Used as the trace label. The count test also picks its cases by the "Count" prefix of this
    // name.
    const char* routine;
    std::string sql;
    // Lower-case names such as "count", "albumid" and "name" rely on GetCollect matching column
    // names regardless of case.
    std::vector<std::string> columns;  // read by name, in a case of their own choosing
    // One entry per row: the listed columns rendered by cell and joined by '|', in the order of
    // columns.
    std::vector<std::string> rows;     // "a|b|c"
    // False for statements without ORDER BY, where the row order is not fixed. In that case both
    // the actual and the expected rows are sorted before they are compared.
    bool ordered;
};

// Names album 4, which does not exist, and playlist 4, which has type 3. Either way the ID is
// dropped from the matching selections.
const std::string Selection = "(1,3,4)";

std::vector<StatementCase> statementCases() {
    // Track 12 is the track with a genre, two audio links, a custom row and the most credits.
    const std::string id = "12";
    return {
        // counts and ID lists
        {"CountAllAlbums", "SELECT COUNT(*) AS [Count] FROM Album;", {"Count"}, {"4"}, true},
        {"CountMarkedAlbums", "SELECT Count(*) AS [Count] FROM Album WHERE (((Album.Marked)=True));", {"count"}, {"2"}, true},
        {"CountSelectedAlbums", "SELECT Count(*) AS [Count] FROM Album WHERE (AlbumID) In " + Selection + ";", {"Count"}, {"2"}, true},
        {"CountAllPlaylists", "SELECT Count(*) AS [Count] FROM Playlist WHERE (Playlist.PlaylistType < 2);", {"Count"}, {"3"}, true},
        {"CountMarkedPlaylists",
         "SELECT Count(*) AS [Count] FROM Playlist WHERE (Playlist.PlaylistType < 2) and (Playlist.Marked = True);",
         {"Count"}, {"2"}, true},
        {"CountSelectedPlaylists",
         "SELECT Count(*) AS [Count] FROM Playlist WHERE (Playlist.PlaylistType < 2) and (PlaylistID In " + Selection + ");",
         {"Count"}, {"1"}, true},
        {"OpenAllAlbums", "SELECT AlbumID FROM Album ORDER BY AlbumID;", {"AlbumID"}, {"1", "2", "3", "5"}, true},
        {"OpenMarkedAlbums", "SELECT AlbumID FROM Album WHERE (((Marked)=True)) ORDER BY AlbumID;", {"albumid"}, {"1", "3"}, true},
        {"OpenSelectedAlbums", "SELECT AlbumID FROM Album WHERE (AlbumID) In " + Selection + " " + "ORDER BY AlbumID;",
         {"AlbumID"}, {"1", "3"}, true},
        {"OpenAllPlaylists", "SELECT PlaylistID, PlaylistType FROM Playlist ORDER BY PlaylistID;",
         {"PlaylistID", "PlaylistType"}, {"1|0", "2|1", "3|2", "4|3", "5|0"}, true},
        {"OpenMarkedPlaylists", "SELECT PlaylistID, PlaylistType FROM Playlist WHERE Playlist.Marked = True ORDER BY PlaylistID ",
         {"PlaylistID", "PlaylistType"}, {"1|0", "3|2", "5|0"}, true},
        {"OpenSelectedPlaylists",
         "SELECT PlaylistID, PlaylistType FROM Playlist WHERE (PlaylistID) In " + Selection + " " + "ORDER BY PlaylistID;",
         {"PlaylistID", "PlaylistType"}, {"1|0", "3|2", "4|3"}, true},
        // tracks
        {"OpenAlbumTracks",
         "SELECT Track.TrackID FROM Album INNER JOIN Track ON Album.AlbumID = Track.AlbumID WHERE (((Album.AlbumID)=1)) "
         "ORDER BY Track.DiscNo, Track.Index;",
         {"TrackID"}, {"12", "11", "10"}, true},
        {"GetAlbumFolder",
         "SELECT Album.[AlbumID], AudioFileLink.Folder FROM (Album INNER JOIN Track ON Album.AlbumID = Track.AlbumID) "
         "INNER JOIN AudioFileLink ON Track.TrackID = AudioFileLink.TrackID WHERE (((Album.AlbumID)=1));",
         {"AlbumID", "Folder"}, {"1|Disc2\\", "1|NULL", "1|Music\\First\\", "1|/srv/music/"}, false},
        {"LoadTrack",
         "SELECT Track.*, Genre.Genre, AudioFileLink.Folder, AudioFileLink.Filename FROM (Track LEFT JOIN Genre ON "
         "Track.PrimaryGenreID = Genre.GenreID) LEFT JOIN AudioFileLink ON Track.TrackID = AudioFileLink.TrackID WHERE "
         "(Track.TrackID)=" + id,
         {"TrackID", "AlbumID", "Title", "DiscNo", "Index", "Live", "Demo", "Notes_PlainText", "Lyrics_PlainText", "Genre",
          "Folder", "Filename"},
         {"12|1|Twelve|1|1|-1|0|Note line\r\nsecond|NULL|Jazz|Music\\First\\|twelve.mp3",
          "12|1|Twelve|1|1|-1|0|Note line\r\nsecond|NULL|Jazz|/srv/music/|twelve.flac"},
         false},
        {"LoadTrack (no genre, no file)",
         "SELECT Track.*, Genre.Genre, AudioFileLink.Folder, AudioFileLink.Filename FROM (Track LEFT JOIN Genre ON "
         "Track.PrimaryGenreID = Genre.GenreID) LEFT JOIN AudioFileLink ON Track.TrackID = AudioFileLink.TrackID WHERE "
         "(Track.TrackID)=20",
         {"TrackID", "Genre", "Folder", "Filename", "BPM"}, {"20|NULL|NULL|NULL|NULL"}, true},
        {"GetTrackCustom04",
         "SELECT TrackCustom04.TrackCustom04, TrackCustom04.Notes_PlainText FROM TrackCustom INNER JOIN TrackCustom04 ON "
         "TrackCustom.Custom04ID = TrackCustom04.TrackCustom04ID WHERE (((TrackCustom.TrackID)=" + id + "));",
         {"TrackCustom04", "Notes_PlainText"}, {"Vinyl|Line one\r\nLine two"}, true},
        {"GetSubtitles", "SELECT Title FROM Subtitle WHERE (((TrackID)=11));", {"Title"}, {"Sub A", "Sub B"}, false},
        // credits
        {"GetComposer",
         "SELECT ArtistPerson.Name, AuthorTrackLink.RoleID, AuthorTrackLink.TrackID FROM AuthorTrackLink INNER JOIN "
         "ArtistPerson ON AuthorTrackLink.ArtistPersonID = ArtistPerson.ArtistPersonID WHERE AuthorTrackLink.RoleID In (2,8) "
         "AND AuthorTrackLink.TrackID=" + id + ";",
         {"name", "RoleID", "TrackID"}, {"Anna Alpha|2|12", "Carl Gamma|8|12"}, false},
        {"GetLyricist",
         "SELECT ArtistPerson.Name, AuthorTrackLink.RoleID, AuthorTrackLink.TrackID FROM AuthorTrackLink INNER JOIN "
         "ArtistPerson ON AuthorTrackLink.ArtistPersonID = ArtistPerson.ArtistPersonID WHERE AuthorTrackLink.RoleID In (5,8) "
         "AND AuthorTrackLink.TrackID=" + id + ";",
         {"name"}, {"Bert Beta", "Carl Gamma"}, false},
        {"GetSongwriter",
         "SELECT ArtistPerson.Name, AuthorTrackLink.RoleID, AuthorTrackLink.TrackID FROM AuthorTrackLink INNER JOIN "
         "ArtistPerson ON AuthorTrackLink.ArtistPersonID = ArtistPerson.ArtistPersonID WHERE AuthorTrackLink.RoleID In "
         "(2,5,8) AND AuthorTrackLink.TrackID=" + id + ";",
         {"name"}, {"Anna Alpha", "Bert Beta", "Carl Gamma"}, false},
        {"GetConductor",
         "SELECT ArtistPerson.Name, ArrangerTrackLink.RoleID, ArrangerTrackLink.TrackID FROM ArrangerTrackLink INNER JOIN "
         "ArtistPerson ON ArrangerTrackLink.ArtistPersonID = ArtistPerson.ArtistPersonID WHERE ArrangerTrackLink.RoleID = 2 "
         "AND ArrangerTrackLink.TrackID=" + id + ";",
         {"name"}, {"Dora Delta"}, true},
        {"GetOrchestra",
         "SELECT ArtistPerson.Name, ArrangerTrackLink.RoleID, ArrangerTrackLink.TrackID FROM ArrangerTrackLink INNER JOIN "
         "ArtistPerson ON ArrangerTrackLink.ArtistPersonID = ArtistPerson.ArtistPersonID WHERE ArrangerTrackLink.RoleID = 5 "
         "AND ArrangerTrackLink.TrackID=" + id + ";",
         {"name"}, {"Orchestra X"}, true},
        {"GetComposerSort",
         "SELECT ArtistPerson.Name, Artistperson.SortBy, AuthorTrackLink.RoleID, AuthorTrackLink.TrackID FROM "
         "AuthorTrackLink INNER JOIN ArtistPerson ON AuthorTrackLink.ArtistPersonID = ArtistPerson.ArtistPersonID WHERE "
         "AuthorTrackLink.RoleID In (2,5,8) AND AuthorTrackLink.TrackID=" + id + ";",
         {"SortBy"}, {"Alpha, Anna", "Beta, Bert", "Gamma, Carl"}, false},
        {"GetArtistName", "SELECT Name FROM ArtistPerson WHERE ArtistPersonID=3;", {"Name"}, {"Carl Gamma"}, true},
        {"GetArtistName (ID 0)", "SELECT Name FROM ArtistPerson WHERE ArtistPersonID=0;", {"Name"}, {}, true},
        {"GetTrackArtists",
         "SELECT ArtistTrackLink.TrackID, ArtistPerson.ArtistPersonID, ArtistPerson.Name, ArtistRole.ArtistRole FROM "
         "(ArtistTrackLink INNER JOIN ArtistPerson ON ArtistTrackLink.ArtistPersonID = ArtistPerson.ArtistPersonID) LEFT "
         "JOIN ArtistRole ON ArtistTrackLink.RoleID = ArtistRole.ArtistRoleID WHERE (((ArtistTrackLink.TrackID)=" + id + "));",
         {"TrackID", "ArtistPersonID", "Name", "ArtistRole"},
         {"12|1|Anna Alpha|NULL", "12|2|Bert Beta|feat.", "12|3|Carl Gamma|feat."}, true},
        {"GetTrackArtists (unknown role)",
         "SELECT ArtistTrackLink.TrackID, ArtistPerson.ArtistPersonID, ArtistPerson.Name, ArtistRole.ArtistRole FROM "
         "(ArtistTrackLink INNER JOIN ArtistPerson ON ArtistTrackLink.ArtistPersonID = ArtistPerson.ArtistPersonID) LEFT "
         "JOIN ArtistRole ON ArtistTrackLink.RoleID = ArtistRole.ArtistRoleID WHERE (((ArtistTrackLink.TrackID)=11));",
         {"Name", "ArtistRole"}, {"Dora Delta|NULL"}, true},
        {"GetTrackArtistsBySeparator",
         "SELECT ArtistTrackLink.TrackID, ArtistPerson.Name FROM ArtistTrackLink INNER JOIN ArtistPerson ON "
         "ArtistTrackLink.ArtistPersonID = ArtistPerson.ArtistPersonID WHERE (((ArtistTrackLink.TrackID)=" + id + "));",
         {"TrackID", "Name"}, {"12|Anna Alpha", "12|Bert Beta", "12|Carl Gamma"}, true},
        {"GetAlbumArtists",
         "SELECT ArtistAlbumLink.AlbumID, ArtistPerson.ArtistPersonID, ArtistPerson.Name, ArtistRole.ArtistRole FROM "
         "(ArtistAlbumLink INNER JOIN ArtistPerson ON ArtistAlbumLink.ArtistPersonID = ArtistPerson.ArtistPersonID) LEFT "
         "JOIN ArtistRole ON ArtistAlbumLink.RoleID = ArtistRole.ArtistRoleID WHERE (((ArtistAlbumLink.AlbumID)=1));",
         {"AlbumID", "ArtistPersonID", "Name", "ArtistRole"}, {"1|1|Anna Alpha|NULL", "1|2|Bert Beta|with"}, true},
        {"GetAlbumArtistsBySeparator",
         "SELECT ArtistAlbumLink.AlbumID, ArtistPerson.Name FROM ArtistAlbumLink INNER JOIN ArtistPerson ON "
         "ArtistAlbumLink.ArtistPersonID = ArtistPerson.ArtistPersonID WHERE (((ArtistAlbumLink.AlbumID)=1));",
         {"AlbumID", "Name"}, {"1|Anna Alpha", "1|Bert Beta"}, true},
        // albums and pictures
        {"LoadAlbum",
         "SELECT Album.*, Label.Label, Genre.Genre, AlbumCustom.Custom33 FROM ((Album LEFT JOIN Label ON Album.LabelID = "
         "Label.LabelID) LEFT JOIN Genre ON Album.PrimaryGenreID = Genre.GenreID) LEFT JOIN AlbumCustom ON Album.AlbumID = "
         "AlbumCustom.AlbumID WHERE (Album.AlbumID) = 1",
         {"AlbumID", "Title", "Compilation", "Released", "DiscCount", "NumberOfTracks", "PlayingTime", "Label", "Genre",
          "Custom33"},
         {"1|First|-1|1999-05-01|2|3|600|Label One|Jazz|-1"}, true},
        {"LoadAlbum (no label, no custom row)",
         "SELECT Album.*, Label.Label, Genre.Genre, AlbumCustom.Custom33 FROM ((Album LEFT JOIN Label ON Album.LabelID = "
         "Label.LabelID) LEFT JOIN Genre ON Album.PrimaryGenreID = Genre.GenreID) LEFT JOIN AlbumCustom ON Album.AlbumID = "
         "AlbumCustom.AlbumID WHERE (Album.AlbumID) = 2",
         {"AlbumID", "Compilation", "Label", "Genre", "Custom33"}, {"2|0|NULL|Rock|NULL"}, true},
        {"OpenAlbumImage",
         "SELECT * FROM AlbumImage WHERE (((AlbumImage.AlbumID)=1) " "AND ((AlbumImage.Index)=1));",
         {"AlbumID", "Index", "ImageType", "ImageExternal", "ImageCompressed", "ImageFilename", "Image"},
         {"1|1|3|0|0|NULL|bytes:300000"}, true},
        {"OpenAlbumImage (external)",
         "SELECT * FROM AlbumImage WHERE (((AlbumImage.AlbumID)=2) " "AND ((AlbumImage.Index)=1));",
         {"ImageType", "ImageExternal", "ImageFilename", "Image"}, {"2|-1|covers\\b.jpg|NULL"}, true},
        {"CountAlbumVideos",
         "SELECT Count(*) AS [Count] FROM (Album INNER JOIN Track ON Album.AlbumID=Track.AlbumID) INNER JOIN VideoFileLink "
         "ON Track.TrackID=VideoFileLink.TrackID WHERE (Album.AlbumID)=1;",
         {"Count"}, {"2"}, true},
        {"CountAlbumVideos (none)",
         "SELECT Count(*) AS [Count] FROM (Album INNER JOIN Track ON Album.AlbumID=Track.AlbumID) INNER JOIN VideoFileLink "
         "ON Track.TrackID=VideoFileLink.TrackID WHERE (Album.AlbumID)=2;",
         {"Count"}, {"0"}, true},
    };
}

// The catalogue is written once for the whole suite and shared read-only by every test in it. Each
// test opens its own engine and database on path_.
class CatalogueStatements : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The fixture is held on the heap because gtest's suite hooks are static. Deleting it in
        // TearDownTestSuite lets QTemporaryDir remove the folder and the catalogue in it.
        dir_ = new QTemporaryDir();
        path_ = (dir_->path() + "/catalogue.mdb").toStdString();
        writeCatalogue(path_);
    }
    static void TearDownTestSuite() { delete dir_; }
    static QTemporaryDir* dir_;
    static std::string path_;
};
// Out-of-class definitions of the static members. They stay empty until SetUpTestSuite runs.
QTemporaryDir* CatalogueStatements::dir_ = nullptr;
std::string CatalogueStatements::path_;

TEST_F(CatalogueStatements, EveryStatementReturnsItsRows) {
    // A new engine per test, so tables loaded by one test are not seen by another.
    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path_));
    for (const StatementCase& c : statementCases()) {
        SCOPED_TRACE(c.routine);
        std::unique_ptr<DAORecordset> rs;
        // If any statement throws, the test stops here, and the statements after it in the list
        // are not checked.
        ASSERT_NO_THROW(rs = db->OpenRecordset(QString::fromStdString(c.sql), dbOpenDynaset)) << c.sql;
        std::vector<std::string> rows;
        // pos counts the rows read so far. GetAbsolutePosition must match it at each row: 0 on the
        // first row, 1 on the second, and so on.
        for (int pos = 0; !rs->GetEOF(); rs->MoveNext(), ++pos) {
            EXPECT_EQ(rs->GetAbsolutePosition(), pos);
            std::string line;
            for (size_t i = 0; i < c.columns.size(); ++i) {
                if (i > 0)
                    line += '|';
                // Each column is fetched by name from the current row. A column missing from the
                // result would throw and fail the test.
                line += cell(rs->GetCollect(QString::fromStdString(c.columns[i])));
            }
            rows.push_back(line);
        }
        std::vector<std::string> expected = c.rows;
        // Unordered cases compare as sorted lists, so only which rows appear matters, including
        // duplicates.
        if (!c.ordered) {
            std::sort(rows.begin(), rows.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(rows, expected);
    }
}

TEST_F(CatalogueStatements, PictureBytesComeInChunks) {
    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path_));
    struct Case {
        int index;
        int size;
    } cases[] = {{1, StoredPictureBytes}, {2, ExactChunkPictureBytes}};
    for (const Case& c : cases) {
        // Each picture row is opened with its own statement, and its Image field is then read in
        // pieces instead of through GetCollect.
        auto rs = db->OpenRecordset(QString("SELECT * FROM AlbumImage WHERE (((AlbumImage.AlbumID)=1) AND "
                                            "((AlbumImage.Index)=%1));").arg(c.index));
        ASSERT_FALSE(rs->GetEOF());
        // The lower-case "image" relies on fields matching by name regardless of case.
        DAOField field = rs->GetFields().GetItem("image");
        ASSERT_EQ(field.FieldSize(), c.size);
        // The same value as ExactChunkPictureBytes, so case 2 ends exactly on a chunk boundary.
        const qint64 chunk = 262144;
        QByteArray all;
        // The loop uses <= so that a size that is an exact multiple of the chunk still makes one
        // last read at the end. For 262144 the reads are (0, 262144) and (262144, 0). For 300000
        // they are (0, 262144) and (262144, 37856).
        for (qint64 at = 0; at <= field.FieldSize(); at += chunk) {
            DAOValue part = field.GetChunk(at, std::min(chunk, field.FieldSize() - at));
            if (at == field.FieldSize()) {
                EXPECT_TRUE(part.isNull());  // the empty last chunk
            }
            // The comparison below requires the null last part to add no bytes.
            all += part.toBytes();
        }
        EXPECT_EQ(all.toStdString(), pictureBytes(c.size));
    }
}

// The filter keeps the routines whose name starts with "Count" (rfind at position 0 is a prefix
// test) and drops both album-video counts, which join Track and VideoFileLink. Only Album and
// Playlist may then be loaded.
TEST_F(CatalogueStatements, CountsReadOnlyTheTablesTheyName) {
    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path_));
    for (const StatementCase& c : statementCases())
        if (std::string(c.routine).rfind("Count", 0) == 0 && std::string(c.routine) != "CountAlbumVideos" &&
            c.sql.find("VideoFileLink") == std::string::npos)
            db->OpenRecordset(QString::fromStdString(c.sql));
    QStringList loaded = db->LoadedTables();
    // Sorted so the check does not depend on the order in which the tables were loaded.
    loaded.sort();
    EXPECT_EQ(loaded, QStringList({"Album", "Playlist"}));
}

// Two counts first touch Album. A statement that needs every column must then still see the full
// table, checked column by column against a separate export of the same file.
TEST_F(CatalogueStatements, ATableReadForCountsIsReadWholeWhenAStatementNeedsMore) {
    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path_));
    const int all = db->OpenRecordset("SELECT COUNT(*) AS [Count] FROM Album;")->GetCollect("Count").toInt();
    const int marked =
        db->OpenRecordset("SELECT Count(*) AS [Count] FROM Album WHERE (((Album.Marked)=True));")->GetCollect("Count").toInt();
    // An export of Album made outside the engine serves as the reference for the row count, the
    // titles and the header width.
    const auto exported = jettest::mdbExport(path_, "Album");
    EXPECT_EQ(all, int(exported.rows.size()));
    const auto title = db->OpenRecordset("SELECT Title FROM Album ORDER BY AlbumID;");
    // The position of Title in the export's header, used to pick the matching cell of the export's
    // first row.
    const size_t titleColumn = size_t(std::find(exported.header.begin(), exported.header.end(), "Title") - exported.header.begin());
    ASSERT_FALSE(title->GetEOF());
    EXPECT_TRUE(jettest::sameAsExport(title->GetCollect("Title"), exported.rows[0][titleColumn]));
    // An empty result means no column differs from the export.
    EXPECT_EQ(jettest::compareTableWithExport(*db, path_, "Album"), "") << "every column after the narrow reads";
    auto everything = db->OpenRecordset("SELECT Album.* FROM Album WHERE (((Album.Marked)=True));");
    EXPECT_EQ(everything->GetRecordCount(), marked);
    // Album.* must give as many columns as the export's header has, so no column has been left out
    // after the earlier counts.
    EXPECT_EQ(everything->ColumnNames().size(), exported.header.size());
    // Album must be the only entry, listed once.
    EXPECT_EQ(db->LoadedTables(), QStringList({"Album"}));
    EXPECT_EQ(db->OpenRecordset("SELECT COUNT(*) AS [Count] FROM Album;")->GetCollect("Count").toInt(), all)
        << "a statement prepared on the narrow table still runs";
}

// The file has only an Album table with AlbumID and Title and one row. The errors must name the
// missing table, the missing qualified column, a syntax error, and the refusal of more than one
// statement.
TEST_F(CatalogueStatements, MissingTablesAndColumnsAreNamed) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/partial.mdb").toStdString();
    jet::JetWriter w(path);
    w.addRow(w.addTable("Album", {{"AlbumID", jet::ColumnKind::LongInteger}, {"Title", jet::ColumnKind::Text, 50}}),
             {N(1), T("Only")});
    w.finish();
    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path));
    struct Case {
        const char* sql;
        const char* named;
    } cases[] = {
        {"SELECT Count(*) AS [Count] FROM Playlist WHERE (Playlist.PlaylistType < 2);", "'Playlist'"},
        {"SELECT Count(*) AS [Count] FROM Album WHERE (((Album.Marked)=True));", "Album.Marked"},
        {"SELECT AlbumID FROM Album WHERE (AlbumID) In ( ORDER BY AlbumID;", "Syntax error"},
        {"SELECT AlbumID FROM Album; DELETE FROM Album;", "one statement"},
    };
    for (const Case& c : cases) {
        // Every case must throw a DAOException. A statement that runs counts as a failure, and the
        // message must contain the expected words.
        try {
            db->OpenRecordset(c.sql);
            ADD_FAILURE() << c.sql << " ran";
        } catch (const DAOException& e) {
            EXPECT_TRUE(e.message().contains(c.named)) << e.message().toStdString();
        }
    }
    auto rs = db->OpenRecordset("SELECT AlbumID, Title FROM Album ORDER BY AlbumID;");
    ASSERT_FALSE(rs->GetEOF());
    EXPECT_EQ(rs->GetCollect("title").toText(), "Only");
    // Asking for a column the table lacks throws. The recordset stays on its row, so the MoveNext
    // below still works.
    EXPECT_THROW(rs->GetCollect("Marked"), DAOException);
    rs->MoveNext();
    EXPECT_TRUE(rs->GetEOF());
    // Reading a field once the recordset is past its last row also throws.
    EXPECT_THROW(rs->GetCollect("Title"), DAOException);
}

TEST_F(CatalogueStatements, ParametersTakeOutsideValuesSafely) {
    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path_));
    // The values are bound to the two ? marks in order. The quoted text is compared as a whole
    // title, so it matches nothing. Only AlbumID 3 matches, which gives exactly one row, "Third".
    auto rs = db->OpenRecordset("SELECT Title FROM Album WHERE Title = ? OR AlbumID = ?", dbOpenDynaset,
                                {DAOValue::fromText("x' OR '1'='1"), DAOValue::fromInteger(3)});
    ASSERT_FALSE(rs->GetEOF());
    EXPECT_EQ(rs->GetCollect("Title").toText(), "Third");
    rs->MoveNext();
    EXPECT_TRUE(rs->GetEOF());
}

}  // namespace

namespace {

// The reader is started through a script that notes its arguments.
class ReaderCalls {
public:
    // Points ZEM_JETREAD at what countingReader gives for this folder and counter file, keeping
    // the previous value in saved_ so the destructor can put it back.
    explicit ReaderCalls(const QString& folder)
        : counter_(folder + "/calls"), saved_(qgetenv("ZEM_JETREAD")) {
        qputenv("ZEM_JETREAD", QFile::encodeName(countingReader(folder, counter_)));
    }
    // A null saved_ means the variable was not set before. In that case it is removed rather than
    // set to an empty value.
    ~ReaderCalls() {
        if (saved_.isNull()) qunsetenv("ZEM_JETREAD");
        else qputenv("ZEM_JETREAD", saved_);
    }
    // The columns each read of the table asked for, sorted, "|" apart (none: all of them).
    QStringList columnsAskedOf(const QString& table) const {
        // Each recorded call is split at tabs, and the piece after the last tab is dropped. Only
        // calls whose first field is "table" and whose third is the table count. The remaining
        // fields are sorted and joined with '|'. For example, table, any second field, Notes,
        // Release Date, Größe and a trailing tab give "Größe|Release Date".
        QStringList asked;
        for (const QString& call : readerCalls(counter_)) {
            QStringList arguments = call.split('\t');
            arguments.removeLast();  // after the last tab
            // Calls with fewer than three fields, or for other kinds or other tables, are skipped.
            if (arguments.size() < 3 || arguments[0] != "table" || arguments[2] != table) continue;
            QStringList columns = arguments.mid(3);
            columns.sort();
            asked << columns.join('|');
        }
        return asked;
    }

private:
    // Path of the "calls" file in the folder. The test removes this file before each case, so only
    // that case's reads are counted.
    QString counter_;
    QByteArray saved_;
};

}  // namespace

// Which columns a statement reads is what SQLite says while preparing it:
// names with blanks or letters beyond ASCII are read as such, and words that
// only look like column names (in a text, an alias) read nothing.
TEST(StatementReads, TheReaderIsAskedForTheColumnsTheStatementReads) {
    // The Notes table has a column name with a blank, one with a non-ASCII letter, and one named
    // Unused that no statement actually reads.
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/shapes.mdb").toStdString();
    jet::JetWriter w(path);
    const int notes = w.addTable("Notes", {{"NoteID", jet::ColumnKind::LongInteger},
                                           {"Release Date", jet::ColumnKind::Text, 20},
                                           {"Größe", jet::ColumnKind::LongInteger},
                                           {"Unused", jet::ColumnKind::Text, 20}});
    // NoteID 2 is written before NoteID 1, so the ORDER BY cases show real sorting: 1999 comes
    // before 2001 by Größe 5 and 7.
    w.addRow(notes, {N(2), T("2001"), N(7), T("x")});
    w.addRow(notes, {N(1), T("1999"), N(5), T("y")});
    w.finish();
    // Set up before any engine opens the file, so that every table read goes through the counting
    // script.
    ReaderCalls calls(dir.path());
    struct Case {
        const char* sql;
        const char* rows;   // the first column of each row, "|" apart
        const char* asked;  // the columns the reader was asked for
    } cases[] = {
        {"SELECT Count(*) AS N FROM Notes WHERE 'Unused' <> 'Größe';", "2", "NoteID"},
        {"SELECT [Release Date] AS Unused FROM Notes ORDER BY Größe;", "1999|2001", "Größe|Release Date"},
        {"SELECT Größe FROM Notes WHERE [Release Date] = '2001';", "7", "Größe|Release Date"},
        {"SELECT Notes.* FROM Notes ORDER BY NoteID;", "1|2", "Größe|NoteID|Release Date|Unused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // Each case starts with an empty record and a new engine and database. This way, reads
        // made by earlier cases are not counted, and loaded tables are not carried over.
        QDir(dir.path()).remove("calls");
        DAOLocalEngine engine;
        auto db = engine.OpenDatabase(QString::fromStdString(path));
        QStringList rows;
        for (auto rs = db->OpenRecordset(QString::fromUtf8(c.sql)); !rs->GetEOF(); rs->MoveNext())
            rows << rs->GetFields().GetItem(0).GetValue().toText();
        EXPECT_EQ(rows.join('|').toStdString(), c.rows);
        EXPECT_EQ(calls.columnsAskedOf("Notes").join(';').toStdString(), c.asked);
    }
}

// The lookups by a track or an album that have no ORDER BY of their own give
// their rows in the file's order, whichever keys the engine indexes: credits
// are joined and the first audio link taken in that order.
TEST(StatementReads, LookupsGiveTheirRowsInTheFilesOrder) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/order.mdb").toStdString();
    {
        CatalogueBuilder c(path);
        for (int p = 1; p <= 6; ++p) c.add("ArtistPerson", {{"ArtistPersonID", N(p)}, {"Name", T("P" + std::to_string(p))}});
        for (int r : {2, 5, 8}) c.add("ArtistRole", {{"ArtistRoleID", N(r)}, {"ArtistRole", T("R" + std::to_string(r))}});
        // the rows of track 1 among others, neither by person nor by role
        const int links[][3] = {{1, 4, 8}, {2, 1, 2}, {1, 2, 5}, {3, 3, 5}, {1, 6, 2}, {2, 5, 8}, {1, 1, 8}, {1, 3, 5}};
        for (const auto& l : links) {
            c.add("ArtistTrackLink", {{"TrackID", N(l[0])}, {"ArtistPersonID", N(l[1])}, {"RoleID", N(l[2])}});
            c.add("AuthorTrackLink", {{"TrackID", N(l[0])}, {"ArtistPersonID", N(l[1])}, {"RoleID", N(l[2])}});
        }
        // many more credits of track 1 in other roles: were the roles indexed, a
        // lookup by the three roles would look cheaper than one by the track
        for (int r = 10; r < 40; ++r)
            c.add("AuthorTrackLink", {{"TrackID", N(1)}, {"ArtistPersonID", N(r % 6 + 1)}, {"RoleID", N(r)}});
        // The tracks are added as 3, 1, 2. Only track 1 has audio links, so the LEFT JOIN gives an
        // empty Filename for 3, then b.mp3 and a.mp3 for 1, then an empty one for 2.
        for (int t : {3, 1, 2}) c.add("Track", {{"TrackID", N(t)}, {"AlbumID", N(1)}});
        for (const char* f : {"b.mp3", "a.mp3"}) c.add("AudioFileLink", {{"TrackID", N(1)}, {"Filename", T(f)}});
        // The subtitles are out of alphabetical order, so a sorted answer would not match
        // Zeta|Alpha|Mid.
        for (const char* s : {"Zeta", "Alpha", "Mid"}) c.add("Subtitle", {{"TrackID", N(1)}, {"Title", T(s)}});
        c.finish();
    }
    struct Case {
        const char* sql;
        const char* column;
        const char* rows;
    } cases[] = {
        {"SELECT ArtistTrackLink.TrackID, ArtistPerson.ArtistPersonID, ArtistPerson.Name, ArtistRole.ArtistRole FROM "
         "(ArtistTrackLink INNER JOIN ArtistPerson ON ArtistTrackLink.ArtistPersonID = ArtistPerson.ArtistPersonID) "
         "LEFT JOIN ArtistRole ON ArtistTrackLink.RoleID = ArtistRole.ArtistRoleID WHERE (((ArtistTrackLink.TrackID)=?));",
         "Name", "P4|P2|P6|P1|P3"},
        {"SELECT ArtistPerson.Name, AuthorTrackLink.RoleID, AuthorTrackLink.TrackID FROM AuthorTrackLink INNER JOIN "
         "ArtistPerson ON AuthorTrackLink.ArtistPersonID = ArtistPerson.ArtistPersonID WHERE AuthorTrackLink.RoleID In "
         "(2,5,8) AND AuthorTrackLink.TrackID=?;",
         "Name", "P4|P2|P6|P1|P3"},
        {"SELECT Track.TrackID, AudioFileLink.Folder, AudioFileLink.Filename FROM Track LEFT JOIN AudioFileLink ON "
         "Track.TrackID = AudioFileLink.TrackID WHERE (Track.AlbumID)=?",
         "Filename", "|b.mp3|a.mp3|"},
        {"SELECT Title FROM Subtitle WHERE (((TrackID)=?));", "Title", "Zeta|Alpha|Mid"},
    };
    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        QStringList rows;
        // Each statement is bound with the single value 1, which stands for track 1 in three cases
        // and for album 1 in the audio-link case.
        for (auto rs = db->OpenRecordset(QString::fromUtf8(c.sql), dbOpenDynaset, {DAOValue::fromInteger(1)});
             !rs->GetEOF(); rs->MoveNext())
            rows << rs->GetCollect(QString::fromUtf8(c.column)).toText();
        EXPECT_EQ(rows.join('|').toStdString(), c.rows);
    }
}
