// Track loading, its display texts and options, audio folders and paths,
// subtitles and custom field, and the credit and artist lookups, on small
// catalogues whose answers are known.
#include "catalogue/ZEMsql.h"
#include "tests/dao/JetTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace jettest;

namespace {

// The first entry is the audio folder that relative AudioFileLink folders are joined to, as the
// expected "/srv/music/..." paths show.
const TCatalogueFolders Folders{"/srv/music/", "/srv/pictures/", "/tmp/unused/"};

// People 1..6: A, B, C, D, E, F (sort names "Sort A" ...); roles 1 feat., 2 x, 3 with.
void addPeopleAndRoles(CatalogueBuilder& c) {
    // Person ID i + 1 gets names[i], so ID 1 is A and ID 6 is F, each with sort name "Sort " plus
    // its letter.
    const char* names = "ABCDEF";
    for (int i = 0; i < 6; ++i)
        c.add("ArtistPerson", {{"ArtistPersonID", N(i + 1)}, {"Name", T(std::string(1, names[i]))},
                               {"SortBy", T(std::string("Sort ") + names[i])}});
    c.add("ArtistRole", {{"ArtistRoleID", N(1)}, {"ArtistRole", T("feat.")}});
    c.add("ArtistRole", {{"ArtistRoleID", N(2)}, {"ArtistRole", T("x")}});
    c.add("ArtistRole", {{"ArtistRoleID", N(3)}, {"ArtistRole", T("with")}});
}

// With no role, the row is written without a RoleID column at all. Roles 0 and 99 below are
// written as given and have no ArtistRole row.
void link(CatalogueBuilder& c, const char* table, int track, int person, std::optional<int> role) {
    std::vector<std::pair<std::string, jet::Value>> row = {{"TrackID", N(track)}, {"ArtistPersonID", N(person)}};
    if (role) row.emplace_back("RoleID", N(*role));
    c.add(table, row);
}

void writeTrackCatalogue(const std::string& path) {
    CatalogueBuilder c(path);
    addPeopleAndRoles(c);
    c.add("Genre", {{"GenreID", N(1)}, {"Genre", T("Jazz")}});
    c.add("Album", {{"AlbumID", N(1)}, {"Title", T("Two discs")}, {"DiscCount", N(2)}});
    c.add("Album", {{"AlbumID", N(2)}, {"Title", T("No tracks")}});
    c.add("Album", {{"AlbumID", N(3)}, {"Title", T("Null folder first")}});
    c.add("Album", {{"AlbumID", N(4)}, {"Title", T("Absolute folder")}});
    c.add("Album", {{"AlbumID", N(5)}, {"Title", T("No folder text")}});
    // album 1, stored out of order
    c.add("Track", {{"TrackID", N(10)}, {"AlbumID", N(1)}, {"DiscNo", N(2)}, {"Index", N(1)}, {"Title", T("Ten")}});
    // Track 11 fills every column the loader reads. Its full date "1999-05-01" is expected to load
    // as "1999".
    c.add("Track", {{"TrackID", N(11)}, {"AlbumID", N(1)}, {"DiscNo", N(1)}, {"Index", N(7)}, {"Title", T("Eleven")},
                    {"TitleSort", T("Eleven, The")}, {"ArtistSort", T("Sort A")}, {"Released", T("1999-05-01")},
                    {"BPM", N(123)}, {"Notes_PlainText", T("Note one\r\nNote two")}, {"Lyrics_PlainText", T("La la")},
                    {"Version", T("Live")}, {"Live", B(true)}, {"Instrumental", B(false)}, {"Demo", B(true)},
                    {"Bonus", B(false)}, {"Hidden", B(true)}, {"AudioBitRate", N(320)}, {"Length", N(245)},
                    {"OriginalByID", N(6)}, {"PrimaryGenreID", N(1)}});
    // A two-character Released and a BPM of 0, which must leave BPM_str as the caller set it.
    c.add("Track", {{"TrackID", N(12)}, {"AlbumID", N(1)}, {"DiscNo", N(1)}, {"Index", N(2)}, {"Title", T("Twelve")},
                    {"Released", T("98")}, {"BPM", N(0)}});
    // Two links for one track: only the first, the ".mp3", becomes the audio filename.
    c.add("AudioFileLink", {{"TrackID", N(11)}, {"Folder", T("Jazz/Two discs/")}, {"Filename", T("07 Eleven.mp3")}});
    c.add("AudioFileLink", {{"TrackID", N(11)}, {"Folder", T("Jazz/Two discs/")}, {"Filename", T("07 Eleven.flac")}});
    c.add("AudioFileLink", {{"TrackID", N(10)}, {"Folder", T("Jazz/Two discs/")}, {"Filename", T("01 Ten.mp3")}});
    // album 3: first link without folder; album 4: absolute; album 5: empty folder text
    c.add("Track", {{"TrackID", N(30)}, {"AlbumID", N(3)}, {"DiscNo", N(1)}, {"Index", N(1)}});
    c.add("Track", {{"TrackID", N(31)}, {"AlbumID", N(3)}, {"DiscNo", N(1)}, {"Index", N(2)}});
    // No Folder column in this row, so the album folder lookup has to go on to track 31's link.
    c.add("AudioFileLink", {{"TrackID", N(30)}, {"Filename", T("a.mp3")}});
    c.add("AudioFileLink", {{"TrackID", N(31)}, {"Folder", T("Rock\\Three")}, {"Filename", T("b.mp3")}});
    c.add("Track", {{"TrackID", N(40)}, {"AlbumID", N(4)}, {"DiscNo", N(1)}, {"Index", N(1)}});
    c.add("AudioFileLink", {{"TrackID", N(40)}, {"Folder", T("/mnt/other/Four")}, {"Filename", T("c.mp3")}});
    c.add("Track", {{"TrackID", N(50)}, {"AlbumID", N(5)}, {"DiscNo", N(1)}, {"Index", N(1)}});
    c.add("AudioFileLink", {{"TrackID", N(50)}, {"Folder", T("")}, {"Filename", T("d.mp3")}});

    // artists of track 11: A, B feat., C feat.; track 12: A, B x, C (last, no role)
    link(c, "ArtistTrackLink", 11, 1, std::nullopt);
    link(c, "ArtistTrackLink", 11, 2, 1);
    link(c, "ArtistTrackLink", 11, 3, 1);
    link(c, "ArtistTrackLink", 12, 1, 0);
    link(c, "ArtistTrackLink", 12, 2, 2);
    link(c, "ArtistTrackLink", 12, 3, 99);
    // credits of track 11
    link(c, "AuthorTrackLink", 11, 4, 5);  // lyricist first: the composer sort name comes from it
    link(c, "AuthorTrackLink", 11, 1, 2);
    link(c, "AuthorTrackLink", 11, 3, 8);
    link(c, "AuthorTrackLink", 11, 5, 1);  // a role that is neither
    link(c, "ArrangerTrackLink", 11, 2, 2);
    link(c, "ArrangerTrackLink", 11, 5, 5);
    link(c, "ArrangerTrackLink", 11, 6, 5);
    // custom field of track 11 hides its subtitles; track 12 has subtitles only
    c.add("TrackCustom04", {{"TrackCustom04ID", N(1)}, {"TrackCustom04", T("Vinyl")},
                            {"Notes_PlainText", T("  First line \t\r\nSecond line")}});
    c.add("TrackCustom04", {{"TrackCustom04ID", N(2)}, {"TrackCustom04", T("Promo")}});
    c.add("TrackCustom", {{"TrackID", N(11)}, {"Custom04ID", N(1)}});
    c.add("TrackCustom", {{"TrackID", N(10)}, {"Custom04ID", N(2)}});
    c.add("Subtitle", {{"TrackID", N(11)}, {"Title", T("Hidden subtitle")}});
    c.add("Subtitle", {{"TrackID", N(12)}, {"Title", T("Part one")}});
    // A subtitle row without a Title, which the loader must skip.
    c.add("Subtitle", {{"TrackID", N(12)}});
    c.add("Subtitle", {{"TrackID", N(12)}, {"Title", T("Part two")}});
    c.finish();
}

// The catalogue is written once for the whole suite into a heap folder, deleted in
// TearDownTestSuite, and each test opens its own database on it. No test writes to the file, so
// sharing it is enough.
class TrackLoading : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir();
        writeTrackCatalogue((dir_->path() + "/tracks.mdb").toStdString());
    }
    static void TearDownTestSuite() { delete dir_; }
    void SetUp() override { db_ = engine_.OpenDatabase(dir_->path() + "/tracks.mdb"); }
    // Options are set on the item before LoadTrack, because the loader reads them while it fills
    // the texts. EXPECT is used since gtest's ASSERT cannot appear in a function that returns a
    // value.
    TTrackItem load(int id, const std::function<void(TTrackItem&)>& options = {}) {
        TTrackItem t;
        if (options) options(t);
        EXPECT_TRUE(LoadTrack(*db_, id, t, Folders));
        return t;
    }
    static QTemporaryDir* dir_;
    DAOLocalEngine engine_;
    std::unique_ptr<DAODatabase> db_;
};
QTemporaryDir* TrackLoading::dir_ = nullptr;

// The rs check makes a failed open give an empty list instead of dereferencing a null recordset.
std::vector<int> trackIDs(DAODatabase& db, int album) {
    std::unique_ptr<DAORecordset> rs;
    EXPECT_TRUE(OpenAlbumTracks(db, rs, album));
    std::vector<int> ids;
    for (; rs && !rs->GetEOF(); rs->MoveNext()) ids.push_back(rs->GetCollect("TrackID").toInt());
    return ids;
}

// Track 12 (disc 1, index 2), then 11 (disc 1, index 7), then 10 (disc 2, index 1). Album 2 has no
// tracks and gives an empty list.
TEST_F(TrackLoading, TracksComeInDiscThenTrackOrder) {
    EXPECT_EQ(trackIDs(*db_, 1), (std::vector<int>{12, 11, 10}));
    EXPECT_EQ(trackIDs(*db_, 2), std::vector<int>{});
}

TEST_F(TrackLoading, EveryFieldOfTheTrackRowAndItsLookups) {
    const TTrackItem t = load(11);
    EXPECT_EQ(t.TrackID(), 11);
    EXPECT_EQ(t.AlbumID(), 1);
    EXPECT_EQ(t.Title(), "Eleven");
    EXPECT_EQ(t.TitleSort(), "Eleven, The");
    EXPECT_EQ(t.DiscNo(), 1);
    EXPECT_EQ(t.TrackNo(), 7);
    EXPECT_EQ(t.ArtistSort(), "Sort A");
    EXPECT_EQ(t.Released(), "1999");
    EXPECT_EQ(t.BPM(), 123);
    EXPECT_EQ(t.BPM_str(), "123");
    EXPECT_EQ(t.Notes(), "Note one\r\nNote two");
    EXPECT_EQ(t.Lyrics(), "La la");
    EXPECT_EQ(t.Version(), "Live");
    EXPECT_TRUE(t.Live());
    EXPECT_FALSE(t.Instrumental());
    EXPECT_TRUE(t.Demo());
    EXPECT_FALSE(t.Bonus());
    EXPECT_TRUE(t.Hidden());
    EXPECT_EQ(t.AudioBitRate(), 320);
    EXPECT_EQ(t.Length(), 245);
    EXPECT_EQ(t.Genre(), "Jazz");
    // The base folder "/srv/music/" is joined with the relative folder "Jazz/Two discs/" and the
    // first link's file name.
    EXPECT_EQ(t.AudioFilename(), "/srv/music/Jazz/Two discs/07 Eleven.mp3");  // the first link only
    EXPECT_EQ(t.Artist(), "A feat. B & C");
    EXPECT_EQ(t.Artist2(), "");
    EXPECT_EQ(t.Composer(), "A & C");
    EXPECT_EQ(t.ComposerSort(), "Sort D");
    EXPECT_EQ(t.Lyricist(), "D & C");
    EXPECT_EQ(t.Songwriter(), "D, A & C");
    EXPECT_EQ(t.Conductor(), "B");
    EXPECT_EQ(t.Orchestra(), "E & F");
    EXPECT_EQ(t.OrgArtist(), "F");
    // Track 11 has a Subtitle row too, but its custom field takes the place of the subtitles.
    EXPECT_EQ(t.Subtitles(), "Vinyl ~ First line");  // the custom field hides the subtitle rows
    // With default options the disc text is empty, although the track's disc number is 1.
    EXPECT_EQ(t.DiscNo_str(), "");
    EXPECT_EQ(t.TrackNo_str(), "7");
}

TEST_F(TrackLoading, ShortReleasedZeroBPMAndNoCreditsOrFile) {
    TTrackItem t;
    t.SetBPM_str("kept");
    // Called directly rather than through load(), so the BPM text can be set before loading.
    ASSERT_TRUE(LoadTrack(*db_, 12, t, Folders));
    EXPECT_EQ(t.Released(), "98");
    EXPECT_EQ(t.BPM_str(), "kept");
    EXPECT_EQ(t.Genre(), "");
    EXPECT_EQ(t.AudioFilename(), "");
    EXPECT_EQ(t.Composer(), "");
    EXPECT_EQ(t.ComposerSort(), "");
    EXPECT_EQ(t.OrgArtist(), "");
    EXPECT_EQ(t.Artist(), "A x B & C");
    // a subtitle row without a title is skipped, the others are kept
    EXPECT_EQ(t.Subtitles(), "Part one\rPart two");
    EXPECT_EQ(load(10).Subtitles(), "Promo");  // custom field without notes
    EXPECT_EQ(load(30).Released(), "");
}

// Worked traces: "1 of 2" and "07 of 12" show a word separator gets spaces around it, while "/"
// and "-" are used bare. An empty separator simply joins the numbers, so "13" and "79". One disc
// gives no disc text even when a total is asked for. Two-digit mode pads the total too: 9 becomes
// "09".
TEST_F(TrackLoading, DiscAndTrackTextsFollowTheOptions) {
    struct Case {
        const char* name;
        int discCount;
        bool totalDiscs, twoDigits, totalTracks;
        int trackCount;
        const char* sep;
        const char* disc;
        const char* track;
    } cases[] = {
        {"no options", 0, false, false, false, 0, "", "", "7"},
        {"one disc, total asked", 1, true, false, false, 0, "/", "", "7"},
        {"two discs", 2, false, false, false, 0, "/", "1", "7"},
        {"two discs with total", 2, true, false, false, 0, "/", "1/2", "7"},
        {"total without separator", 3, true, false, true, 9, "", "13", "79"},
        {"two digits", 0, false, true, false, 12, "/", "", "07"},
        {"two digits with total", 0, false, true, true, 12, "/", "", "07/12"},
        {"word separator", 2, true, true, true, 12, "of", "1 of 2", "07 of 12"},
        {"two digits, small total", 0, false, true, true, 9, "-", "", "07-09"},
        {"plain total", 0, false, false, true, 12, "/", "", "7/12"},
    };
    for (const Case& c : cases) {
        // The lambda captures the case by reference and sets every option on the fresh item before
        // it is loaded.
        const TTrackItem t = load(11, [&](TTrackItem& t) {
            t.SetDiscCount(c.discCount);
            t.SetTotalDiscs(c.totalDiscs);
            t.SetTrack2Digits(c.twoDigits);
            t.SetTotalTracks(c.totalTracks);
            t.SetTrackCount(c.trackCount);
            t.SetTotalSep(c.sep);
        });
        EXPECT_EQ(t.DiscNo_str(), c.disc) << c.name;
        EXPECT_EQ(t.TrackNo_str(), c.track) << c.name;
    }
}

TEST_F(TrackLoading, ArtistModesAndSkippedLookups) {
    // In split mode Artist holds only the first name, and Artist2 the rest with its leading role
    // text.
    const TTrackItem split = load(11, [](TTrackItem& t) { t.SetSplitArtists(true); });
    EXPECT_EQ(split.Artist(), "A");
    EXPECT_EQ(split.Artist2(), " feat. B & C");
    const TTrackItem separated = load(11, [](TTrackItem& t) { t.SetArtistSeparator(" ; "); });
    // With a separator set, roles are dropped and " ; " comes out as "; " between the names.
    EXPECT_EQ(separated.Artist(), "A; B; C");
    // Skipping lookups empties the artist, credit, original artist and subtitle texts, but the
    // track row and its audio file path are still filled.
    const TTrackItem skipped = load(11, [](TTrackItem& t) { t.SetSkipLookups(true); });
    EXPECT_EQ(skipped.Artist(), "");
    EXPECT_EQ(skipped.Composer(), "");
    EXPECT_EQ(skipped.OrgArtist(), "");
    EXPECT_EQ(skipped.Subtitles(), "");
    EXPECT_EQ(skipped.Title(), "Eleven");
    EXPECT_EQ(skipped.AudioFilename(), "/srv/music/Jazz/Two discs/07 Eleven.mp3");
}

TEST_F(TrackLoading, TrackWithoutRowRaisesAfterTheStatementOpened) {
    TTrackItem t;
    // A missing track row raises, whereas a missing table makes LoadTrack return false, as the
    // failure test shows.
    EXPECT_THROW(LoadTrack(*db_, 999, t, Folders), DAOException);
}

// Worked traces: a base without a trailing separator gets "/" added. A base "D:\\Music" makes
// backslashes the separator, trailing one included. An absolute folder ignores the base. An empty
// folder text gives the base alone. With no base, a relative folder gives "" but an absolute one
// is kept.
TEST_F(TrackLoading, AlbumFolderFollowsTheAudioPathRule) {
    struct Case {
        const char* name;
        int album;
        QString audioFolder;
        QString expected;
    } cases[] = {
        {"relative", 1, "/srv/music/", "/srv/music/Jazz/Two discs/"},
        {"relative, base without separator", 1, "/srv/music", "/srv/music/Jazz/Two discs/"},
        {"null folder first, then a Windows-style one", 3, "/srv/music/", "/srv/music/Rock\\Three/"},
        {"Windows audio folder", 3, "D:\\Music", "D:\\Music\\Rock\\Three\\"},
        {"absolute folder", 4, "/srv/music/", "/mnt/other/Four/"},
        {"empty folder text", 5, "/srv/music/", "/srv/music/"},
        {"no audio folder, no folder text", 5, "", ""},
        {"no audio folder, relative folder", 1, "", ""},
        {"no audio folder, absolute folder", 4, "", "/mnt/other/Four/"},
    };
    for (const Case& c : cases) {
        // Reset on each case to show the routine writes the result: even "" in the no-base cases
        // replaces "unset".
        QString folder = "unset";
        GetAlbumFolder(*db_, c.album, folder, {c.audioFolder, {}, {}});
        EXPECT_EQ(folder, c.expected) << c.name;
    }
    QString untouched = "unset";
    // With no audio file links at all the routine leaves folder as it was.
    GetAlbumFolder(*db_, 2, untouched, Folders);  // no audio file links at all
    EXPECT_EQ(untouched, "unset");

    // the folder is the folder part of the tracks' audio paths
    for (int track : {11, 31, 40, 50}) {
        const TTrackItem t = load(track);
        QString folder;
        GetAlbumFolder(*db_, t.AlbumID(), folder, Folders);
        EXPECT_TRUE(t.AudioFilename().startsWith(folder)) << t.AudioFilename().toStdString();
        EXPECT_FALSE(t.AudioFilename().mid(folder.size()).contains('/')) << t.AudioFilename().toStdString();
    }
}

TEST_F(TrackLoading, CreditLookupsOneByOne) {
    struct Case {
        const char* name;
        // A plain function pointer, so every routine listed must take a database and an int and
        // return a QString.
        QString (*routine)(DAODatabase&, int);
        int id;
        QString expected;
    } cases[] = {
        {"composer", GetComposer, 11, "A & C"},
        {"lyricist", GetLyricist, 11, "D & C"},
        {"songwriter", GetSongwriter, 11, "D, A & C"},
        {"conductor", GetConductor, 11, "B"},
        {"orchestra", GetOrchestra, 11, "E & F"},
        {"composer sort, first row whatever its role", GetComposerSort, 11, "Sort D"},
        {"no links", GetComposer, 12, ""},
        {"no links, sort", GetComposerSort, 12, ""},
        {"artist name", GetArtistName, 3, "C"},
        {"artist ID 0", GetArtistName, 0, ""},
        {"custom field", GetTrackCustom04, 11, "Vinyl ~ First line"},
        {"no custom field", GetTrackCustom04, 12, ""},
        {"subtitles", GetSubtitles, 11, "Hidden subtitle"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.routine(*db_, c.id), c.expected) << c.name;
}

// The pair's first character separates names, and its second joins the last two. A space follows
// each separator and surrounds the final joiner: ",&" gives "A, B & C", and ";+" gives "A; B; C +
// D".
TEST(NameJoining, JoinNameListExamples) {
    struct Case {
        QStringList names;
        QString pair;
        QString expected;
    } cases[] = {
        {{}, ",&", ""},
        {{"A"}, ",&", "A"},
        {{"A", "B"}, ",&", "A & B"},
        {{"A", "B", "C"}, ",&", "A, B & C"},
        {{"A", "B", "C", "D"}, ";+", "A; B; C + D"},
    };
    for (const Case& c : cases) EXPECT_EQ(JoinNameList(c.names, c.pair), c.expected) << c.expected.toStdString();
}

// roles[i] goes before name i. A new role starts a group, while names with an empty role, or
// repeating the previous role, join the current group with the pair. When the first name has a
// role, the whole text starts with it and, in split mode, first stays "?". In split mode first
// gets the first name, and the return value gets everything after it.
TEST(NameJoining, RoleGroupedExamples) {
    struct Case {
        QStringList names, roles;
        QString joined, first, rest;  // rest and first: split mode, first starting as "?"
    } cases[] = {
        {{"A", "B", "C"}, {"", "", ""}, "A, B & C", "A", ", B & C"},
        {{"A", "B", "C"}, {"", "feat.", "feat."}, "A feat. B & C", "A", " feat. B & C"},
        {{"A", "B", "C"}, {"", "x", ""}, "A x B & C", "A", " x B & C"},
        {{"A", "B"}, {"feat.", ""}, " feat. A & B", "?", " feat. A & B"},
        {{"A", "B", "C", "D"}, {"", "with", "feat.", "with"}, "A with B feat. C with D", "A", " with B feat. C with D"},
        {{"A", "B", "C", "D"}, {"", "feat.", "feat.", "feat."}, "A feat. B, C & D", "A", " feat. B, C & D"},
        {{"A", "B", "C", "D"}, {"", "", "", ""}, "A, B, C & D", "A", ", B, C & D"},
        {{"A"}, {""}, "A", "A", ""},
        {{}, {}, "", "?", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinArtistsByRoles(c.names, c.roles, ",&"), c.joined);
        QString first = "?";
        EXPECT_EQ(JoinArtistsByRoles(c.names, c.roles, ",&", &first), c.rest) << c.joined.toStdString();
        EXPECT_EQ(first, c.first) << c.joined.toStdString();
    }
}

// Credit routines let the engine's failures through; artist routines answer
// empty when their statement cannot run; ID-taking loaders answer false.
TEST(CatalogueFailures, EachRoutineKeepsItsOwnRule) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/tracks-only.mdb").toStdString();
    // A catalogue holding only a Track table with two long-integer columns. addTable returns the
    // handle that addRow needs.
    jet::JetWriter w(path);
    w.addRow(w.addTable("Track", {{"TrackID", jet::ColumnKind::LongInteger}, {"AlbumID", jet::ColumnKind::LongInteger}}),
             {N(1), N(1)});
    w.finish();
    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path));
    // Credit routines let the engine's failure through.
    for (auto routine : {GetComposer, GetLyricist, GetSongwriter, GetConductor, GetOrchestra, GetComposerSort,
                         GetArtistName, GetTrackCustom04, GetSubtitles})
        EXPECT_THROW(routine(*db, 1), DAOException);
    // Artist routines answer "" instead, and the split form clears both of its outputs.
    EXPECT_EQ(GetTrackArtists(*db, 1, ",&"), "");
    EXPECT_EQ(GetTrackArtistsBySeparator(*db, 1, ";"), "");
    EXPECT_EQ(GetAlbumArtists(*db, 1, ",&"), "");
    EXPECT_EQ(GetAlbumArtistsBySeparator(*db, 1, ";"), "");
    QString first = "old first", rest = "old rest";
    GetTrackArtistsSplit(*db, 1, ",&", first, rest);
    EXPECT_EQ(first, "");
    EXPECT_EQ(rest, "");

    TTrackItem t;
    t.SetTitle("before");
    // The item must be left as it was: title "before" and TrackID still 0.
    EXPECT_FALSE(LoadTrack(*db, 1, t, Folders));  // no Genre table
    EXPECT_EQ(t.Title(), "before");
    EXPECT_EQ(t.TrackID(), 0);
    std::unique_ptr<DAORecordset> rs;
    EXPECT_FALSE(OpenAlbumTracks(*db, rs, 1));  // no Album table
    EXPECT_EQ(rs, nullptr);
    QString folder = "unset";
    // Here folder becomes "" rather than staying "unset", unlike album 2, which exists but has no
    // links.
    GetAlbumFolder(*db, 1, folder, Folders);
    EXPECT_EQ(folder, "");
}

}  // namespace
