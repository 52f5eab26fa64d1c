// The run classes without a window, on generated catalogues.
#include "playlist/ProcessingRun.h"
#include "tests/dao/JetTestSupport.h"
#include "tests/playlist/RecordingReporter.h"
#include "tests/support/TestEnv.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zemtest;

namespace {

// The engine is local to this helper, so the tests keep only the database it returns.
std::unique_ptr<DAODatabase> openCatalogue(const QString& path) {
    DAOLocalEngine engine;
    return engine.OpenDatabase(path);
}

}  // namespace

// Four albums give four error rows between the started and finished rows, and the run still
// returns true: a failed album is reported as a row, not as a failed run.
TEST(ProcessingRun, AlbumsInFoldersThatNameNoFileGetOneErrorRowEachAndTheRunGoesOn) {
    QTemporaryDir dir;
    jet::CatalogueOptions options;  // no audio folder: the catalogue's folders are in Windows form
    options.seed = 3;
    options.albums = 4;
    const QString file = dir.path() + "/cat.mdb";
    jet::generateCatalogue(file.toStdString(), options);
    auto db = openCatalogue(file);
    RecordingReporter reporter;
    const QString cwd = QDir::currentPath();
    // With the temporary folder as the working folder, any playlist written to a path taken as
    // relative on this system lands in dir, where the final folder listing would show it.
    QDir::setCurrent(dir.path());
    QTemporaryDir pictures;
    // The third folder is a separate temporary directory, so nothing the run puts there can show
    // up in the listing of dir.
    TProcessingRun run(*db, nullptr, TCatalogueFolders{"D:\\Music", "", pictures.path() + "/"}, reporter);
    TRunRequest request;
    request.Action = TAction::AllAlbums;
    request.TotalToProcess = 4;
    EXPECT_TRUE(run.Run(request));
    // The working folder is restored before any ASSERT, because a failing ASSERT returns at once
    // and would leave the process inside a folder that is about to be removed.
    QDir::setCurrent(cwd);

    // Six rows: one started row, one for each of the four albums, and one finished row.
    ASSERT_EQ(reporter.rows.size(), 6);
    EXPECT_EQ(reporter.rows.first(), (ResultRow{2, "", "Processing started", ""}));
    EXPECT_EQ(reporter.rows.last(), (ResultRow{2, "", "Processing finished", ""}));
    // mid(1, 4) takes indexes 1 to 4, which are exactly the album rows between the first and last
    // rows.
    for (const ResultRow& row : reporter.rows.mid(1, 4)) {
        EXPECT_EQ(row.kind, 1);
        EXPECT_EQ(row.action, "Error");
        // Each message starts with the catalogue's Windows-form folder and carries the reason
        // after ".m3u: ".
        EXPECT_TRUE(row.result.startsWith("Failed to write D:\\Music\\")) << row.result.toStdString();
        EXPECT_TRUE(row.result.contains(".m3u: ")) << row.result.toStdString();
    }
    // All four albums are read even though none of their playlists is written.
    EXPECT_EQ(reporter.albumsRead, 4);
    EXPECT_EQ(reporter.filesWritten, 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"cat.mdb"})) << "nothing in the working folder";
    // Even with every album failed, the run logs enter and exit, ends on "Finished" and reports
    // progress 100.
    EXPECT_EQ(reporter.log, QStringList({"frmMain.ProcessAlbums - Enter", "frmMain.ProcessAlbums - Exit"}));
    EXPECT_EQ(reporter.statuses, QStringList({"Processing", "Finished"}));
    EXPECT_EQ(reporter.progressValue, 100);
}

// The run writes one playlist into a folder that does not exist. The run then fails as a whole:
// one error message and no finished row.
TEST(ProcessingRun, APlaylistFileThatCannotBeWrittenEndsTheRunWithAMessage) {
    QTemporaryDir dir;
    jet::CatalogueOptions options;
    options.seed = 4;
    options.albums = 2;
    jet::generateCatalogue((dir.path() + "/cat.mdb").toStdString(), options);
    auto db = openCatalogue(dir.path() + "/cat.mdb");
    RecordingReporter reporter;
    TProcessingRun run(*db, nullptr, TCatalogueFolders{"/music", "", dir.path() + "/"}, reporter);
    TRunRequest request;
    request.Action = TAction::AllAlbums;
    // Nothing ever creates this folder below dir.
    request.SelectedFolder = dir.path() + "/gone";  // removed after it was chosen
    request.M3uFilename = "list";
    EXPECT_FALSE(run.Run(request));
    ASSERT_EQ(reporter.errors.size(), 1);
    // The message is "Error: " and the full playlist path, then ": " and the reason.
    EXPECT_TRUE(reporter.errors[0].startsWith("Error: " + dir.path() + "/gone/list.m3u: ")) << reporter.errors[0].toStdString();
    EXPECT_FALSE(reporter.rows.contains(ResultRow{2, "", "Processing finished", ""}));
}

// An empty selection list makes the album query fail. The failure becomes one error row and
// NothingRead, and reporter.errors stays empty.
TEST(ProcessingRun, AFailedQueryIsAnErrorRowAndNothingElse) {
    QTemporaryDir dir;
    jet::CatalogueOptions options;
    options.albums = 1;
    jet::generateCatalogue((dir.path() + "/cat.mdb").toStdString(), options);
    auto db = openCatalogue(dir.path() + "/cat.mdb");
    RecordingReporter reporter;
    TProcessingRun run(*db, nullptr, TCatalogueFolders{}, reporter);
    TRunRequest request;
    request.Action = TAction::SelectedAlbums;
    request.SelectionList = "";  // nothing selected: the statement cannot run
    EXPECT_FALSE(run.Run(request));
    EXPECT_TRUE(run.NothingRead);
    ASSERT_EQ(reporter.rows.size(), 1);
    EXPECT_EQ(reporter.rows[0].kind, 1);
    EXPECT_EQ(reporter.rows[0].result, "Failed to read the albums");
    EXPECT_TRUE(reporter.errors.isEmpty());
}

namespace {

// A host without a bus: each export is written when it is asked for, and
// every request and reply is noted, so the run's read-ahead can be watched.
class RecordingHost : public TPlaylistExportHost {
public:
    // Finish and Abandon both report back to the host with the playlist id. This lets the test
    // tell exports that were read from exports that were dropped. The host must outlive every
    // Pending it hands out.
    struct Pending : TPendingExport {
        Pending(RecordingHost& host, int id) : host(host), id(id) {}
        // The string argument is not touched; the export's content is already in the file that
        // StartGenerateM3UPlaylist wrote.
        void Finish(QString&) override { host.answered(id, false); }
        void Abandon() override { host.answered(id, true); }
        RecordingHost& host;
        int id;
    };
    // Writes the export file at once, with one line naming the playlist, and records the request.
    // Consecutive requests with no reply between them add to the same group, so 64 requests
    // followed by a reply and 32 more give the groups 64 and 32.
    std::unique_ptr<TPendingExport> StartGenerateM3UPlaylist(int PlaylistID, const QString& Filename) override {
        QFile file(Filename);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("/music/list%1.mp3\r\n").arg(PlaylistID).toUtf8());
        asked << PlaylistID;
        exportFiles << Filename;
        // The in-flight count is raised before it is compared, so the peak includes this request.
        maxInFlight = std::max(maxInFlight, ++inFlight);
        if (lastWasAsk)
            ++groups.last();
        else
            groups << 1;
        lastWasAsk = true;
        return std::make_unique<Pending>(*this, PlaylistID);
    }
    // Clearing lastWasAsk makes the next request start a new group. When stopAfter is set and the
    // number of reads reaches it, the reporter's stop flag is raised mid-run. This needs reporter
    // to be set, which the fixture does.
    void answered(int id, bool abandoned) {
        --inFlight;
        lastWasAsk = false;
        (abandoned ? dropped : read) << id;
        if (stopAfter > 0 && read.size() == stopAfter)
            reporter->stop = true;
    }

    QList<int> asked, read, dropped;
    QList<int> groups;  // requests sent one after another, without a reply read between them
    bool lastWasAsk = false;
    QStringList exportFiles;
    int inFlight = 0, maxInFlight = 0;
    // Zero means the run is never stopped.
    int stopAfter = 0;
    RecordingReporter* reporter = nullptr;
};

// dir is declared first, so it exists before the constructor body uses its path. Members are
// destroyed in reverse, so the database closes before the folder is removed.
struct PlaylistRunFixture {
    explicit PlaylistRunFixture(int playlists) {
        jet::CatalogueOptions options;
        options.seed = 5;
        options.albums = 20;
        options.playlists = playlists;
        jet::generateCatalogue((dir.path() + "/cat.mdb").toStdString(), options);
        db = openCatalogue(dir.path() + "/cat.mdb");
        QDir(dir.path()).mkpath("out");
        QDir(dir.path()).mkpath("temp");
        host.reporter = &reporter;
    }
    bool run() {
        // Exports go to the temp folder and the combined playlist goes to out/all.m3u, with full
        // paths since BareNames is false.
        TProcessingRun run(*db, &host, TCatalogueFolders{"/music", "", dir.path() + "/temp/"}, reporter);
        TRunRequest request;
        request.BareNames = false;
        request.Action = TAction::AllPlaylists;
        request.SelectedFolder = dir.path() + "/out";
        request.M3uFilename = "all";
        return run.Run(request);
    }
    QTemporaryDir dir;
    std::unique_ptr<DAODatabase> db;
    RecordingReporter reporter;
    RecordingHost host;
};

}  // namespace

// With 150 playlists the groups add up as 64 + 32 + 32 = 128, and the last 22 make 150.
TEST(ProcessingRun, PlaylistExportsAreAskedAheadInTheWalksOrderAndReadInIt) {
    PlaylistRunFixture f(150);
    ASSERT_TRUE(f.run());
    ASSERT_EQ(f.host.asked.size(), 150);
    EXPECT_EQ(f.host.read, f.host.asked) << "each export read once, in the order asked";
    EXPECT_TRUE(f.host.dropped.isEmpty());
    EXPECT_EQ(f.host.groups, QList<int>({64, 32, 32, 22})) << "64 at first, then 32 once half have been read";
    EXPECT_EQ(f.host.maxInFlight, 64 + 1) << "64 asked ahead and the one being read";
    QFile all(f.dir.path() + "/out/all.m3u");
    ASSERT_TRUE(all.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(all.readAll());
    // Each search starts where the previous playlist's line was found, so the lines must appear in
    // the order they were asked for.
    qsizetype at = 0;
    for (int id : f.host.asked) {
        at = text.indexOf(QStringLiteral("/music/list%1.mp3").arg(id), at);
        EXPECT_GE(at, 0) << "playlist " << id << " in its place";
    }
    // Every export file is removed once it has been read.
    EXPECT_TRUE(QDir(f.dir.path() + "/temp").isEmpty()) << "no export file left behind";
}

// The tenth read raises stop. The run then fails, but each export asked ahead is still answered,
// by reading or dropping, and its file is deleted.
TEST(ProcessingRun, AStoppedPlaylistRunWaitsForTheExportsAskedAheadAndRemovesTheirFiles) {
    PlaylistRunFixture f(100);
    f.host.stopAfter = 10;
    EXPECT_FALSE(f.run());
    EXPECT_EQ(f.host.read.size(), 10);
    EXPECT_EQ(f.host.read.size() + f.host.dropped.size(), f.host.asked.size()) << "every request answered";
    EXPECT_EQ(f.host.inFlight, 0);
    for (const QString& file : f.host.exportFiles)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
}

namespace {

// A catalogue as the host leaves it after an edit: albums with one track each.
struct CatalogueAlbum {
    // The id is used as AlbumID and PlaylistID, and ten times it as TrackID.
    int id;
    // Marks both the album and its playlist, so the marked playlist count equals the marked album
    // count.
    bool marked;
    std::string file;  // the track's audio file below /music
};

// Rewrites the whole catalogue at path. Each album gets one track on disc 1, one audio link under
// /music and one playlist of type 0.
void writeAlbums(const QString& path, const std::vector<CatalogueAlbum>& albums) {
    using namespace jettest;
    CatalogueBuilder c(path.toStdString());
    for (const CatalogueAlbum& a : albums) {
        c.add("Album", {{"AlbumID", N(a.id)}, {"Title", T("Album " + std::to_string(a.id))}, {"Marked", B(a.marked)}});
        c.add("Track", {{"TrackID", N(a.id * 10)}, {"AlbumID", N(a.id)}, {"DiscNo", N(1)}, {"Index", N(1)}});
        c.add("AudioFileLink", {{"TrackID", N(a.id * 10)}, {"Folder", T("/music")}, {"Filename", T(a.file)}});
        c.add("Playlist", {{"PlaylistID", N(a.id)}, {"PlaylistType", N(0)}, {"Marked", B(a.marked)}});
    }
    c.finish();
}

QStringList playlistLines(const QString& path) {
    QFile f(path);
    // A failed open returns a line naming the path, so a comparison fails showing that path
    // instead of an empty list.
    if (!f.open(QIODevice::ReadOnly)) return {"cannot read " + path};
    QByteArray bytes = f.readAll();
    // Drops a UTF-8 byte order mark so the first line compares equal.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    // SkipEmptyParts stops a final line break from adding an empty last element.
    return QString::fromUtf8(bytes).split("\r\n", Qt::SkipEmptyParts);
}

// The marked albums' lines, with absolute paths, in one playlist file.
QStringList runMarkedAlbums(DAODatabase& db, const QString& folder, const QString& name) {
    RecordingReporter reporter;
    TProcessingRun run(db, nullptr, TCatalogueFolders{"/music", "", folder + "/"}, reporter);
    TRunRequest request;
    request.BareNames = false;
    request.Action = TAction::MarkedAlbums;
    request.SelectedFolder = folder;
    request.M3uFilename = name;
    // On failure this returns a marker line, so the comparison shows that the run failed.
    if (!run.Run(request)) return {"the run failed"};
    return playlistLines(folder + "/" + name + ".m3u");
}

}  // namespace

// One engine stays open while the host writes the catalogue again; the next
// counts and run read the catalogue as it is then.
TEST(ProcessingRun, ACatalogueChangedBetweenRunsIsReadAgain) {
    // Only album 1 is marked, so every edit starts from one marked line, "/music/one.mp3".
    const std::vector<CatalogueAlbum> before = {{1, true, "one.mp3"}, {2, false, "two.mp3"}};
    struct Edit {
        const char* what;
        std::vector<CatalogueAlbum> after;
        QStringList lines;
    };
    const std::vector<Edit> edits = {
        {"a new marked album", {{1, true, "one.mp3"}, {2, false, "two.mp3"}, {3, true, "three.mp3"}},
         {"/music/one.mp3", "/music/three.mp3"}},
        {"a changed path", {{1, true, "uno.mp3"}, {2, false, "two.mp3"}}, {"/music/uno.mp3"}},
        {"a newly marked album", {{1, true, "one.mp3"}, {2, true, "two.mp3"}}, {"/music/one.mp3", "/music/two.mp3"}},
    };
    // Each edit gets its own folder and a fresh catalogue, so the edits do not affect one another.
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        QTemporaryDir dir;
        const QString file = dir.path() + "/cat.mdb";
        writeAlbums(file, before);
        auto db = openCatalogue(file);
        THostSelection nothing;
        // An empty host selection leaves only the catalogue's own marks to count.
        EXPECT_EQ(CountActions(*db, nothing)[TAction::MarkedAlbums], 1);
        EXPECT_EQ(runMarkedAlbums(*db, dir.path(), "before"), QStringList({"/music/one.mp3"}));

        // The file is rewritten while db still holds it open, which is the case this test
        // exercises.
        writeAlbums(file, edit.after);
        const TActionCounts counts = CountActions(*db, nothing);
        EXPECT_EQ(counts[TAction::MarkedAlbums], edit.lines.size());
        EXPECT_EQ(counts[TAction::AllAlbums], int(edit.after.size()));
        EXPECT_EQ(counts[TAction::MarkedPlaylists], edit.lines.size());
        EXPECT_EQ(runMarkedAlbums(*db, dir.path(), "after"), edit.lines);
        // The counts and the run above have already picked up the rewrite, so nothing has changed
        // since.
        EXPECT_FALSE(db->ForgetTablesIfChanged()) << "nothing changed since";
    }
}

// Without the host's audio folder a relative folder is no place on this
// computer: its tracks keep their lines as the catalogue holds them, and no
// playlist is written below the working folder or the root.
TEST(ProcessingRun, RelativeFoldersWithoutAnAudioFolderKeepTheirLines) {
    QTemporaryDir dir;
    {
        using namespace jettest;
        CatalogueBuilder c((dir.path() + "/cat.mdb").toStdString());
        const struct {
            int id;
            std::string folder;
            const char* file;
        } albums[] = {{1, "Rock/One", "one.mp3"}, {2, "Jazz\\Two\\", "two.mp3"}, {3, dir.path().toStdString(), "three.mp3"}};
        for (const auto& a : albums) {
            c.add("Album", {{"AlbumID", N(a.id)}, {"Title", T("Album " + std::to_string(a.id))}});
            c.add("Track", {{"TrackID", N(a.id * 10)}, {"AlbumID", N(a.id)}, {"DiscNo", N(1)}, {"Index", N(1)}});
            c.add("AudioFileLink", {{"TrackID", N(a.id * 10)}, {"Folder", T(a.folder)}, {"Filename", T(a.file)}});
        }
        c.finish();
    }
    auto db = openCatalogue(dir.path() + "/cat.mdb");
    const auto runAll = [&](const QString& selectedFolder, RecordingReporter& reporter) {
        // The first folder is empty, so no audio folder is joined to the relative ones.
        TProcessingRun run(*db, nullptr, TCatalogueFolders{"", "", dir.path() + "/"}, reporter);
        TRunRequest request;
        request.BareNames = false;
        request.Action = TAction::AllAlbums;
        request.SelectedFolder = selectedFolder;
        request.M3uFilename = "all";
        request.TotalToProcess = 3;
        return run.Run(request);
    };

    RecordingReporter oneFile;
    // Into one chosen folder, the relative lines are kept exactly as stored and only the absolute
    // folder is joined to its file name.
    ASSERT_TRUE(runAll(dir.path(), oneFile));
    EXPECT_EQ(playlistLines(dir.path() + "/all.m3u"),
              QStringList({"Rock/One/one.mp3", "Jazz\\Two\\two.mp3", dir.path() + "/three.mp3"}));

    const QString cwd = QDir::currentPath();
    // An empty selected folder writes each album into its own folder. The working folder is dir,
    // so a relative folder written to would appear below dir.
    QDir::setCurrent(dir.path());
    RecordingReporter ownFolders;
    // The run still succeeds; the two relative folders only cost one error row each.
    EXPECT_TRUE(runAll("", ownFolders));
    QDir::setCurrent(cwd);
    int failed = 0;
    for (const ResultRow& row : ownFolders.rows)
        failed += row.action == "Error" ? 1 : 0;
    EXPECT_EQ(failed, 2) << "one error row for each relative folder";
    // The playlist takes the album's title, "Album 3".
    EXPECT_TRUE(QFile::exists(dir.path() + "/Album 3.m3u")) << "the absolute folder gets its playlist";
    EXPECT_FALSE(QDir(dir.path() + "/Rock").exists());
    // On a system that uses slash separators this checks for a single folder whose name holds a
    // backslash.
    EXPECT_FALSE(QDir(dir.path() + "/Jazz\\Two").exists());
}

// A catalogue file name holding line breaks would become lines and
// directives of their own in every format; its line is refused with an error
// row naming the track, in album runs and in catalogue playlists read from
// the file alike, and the other tracks are written as ever.
TEST(ProcessingRun, APathWithALineBreakIsRefusedNotSplit) {
    QTemporaryDir dir;
    const QString catalogue = dir.path() + "/cat.mdb";
    // Track 2's file name holds CRLF and a directive. If it were split, it would add an #EXTINF
    // line and a third entry.
    const std::string injected = "02 a\r\n#EXTINF:1,Injected\r\ninjected.mp3";
    {
        using namespace jettest;
        CatalogueBuilder c(catalogue.toStdString());
        c.add("Album", {{"AlbumID", N(1)}, {"Title", T("Album")}});
        c.add("Playlist", {{"PlaylistID", N(1)}, {"PlaylistType", N(0)}});
        for (int track : {1, 2, 3}) {
            c.add("Track", {{"TrackID", N(track)}, {"AlbumID", N(1)}, {"DiscNo", N(1)}, {"Index", N(track)}});
            c.add("AudioFileLink", {{"TrackID", N(track)}, {"Folder", T("/music")},
                                    {"Filename", T(track == 2 ? injected : "0" + std::to_string(track) + ".mp3")}});
            c.add("PlaylistTrack", {{"PlaylistID", N(1)}, {"TrackID", N(track)}, {"Index", N(track)}});
        }
        c.finish();
    }
    auto db = openCatalogue(catalogue);
    const QString broken = QString::fromStdString("/music/" + injected);
    // Two actions across five formats give ten runs against the same catalogue.
    for (TAction action : {TAction::AllAlbums, TAction::AllPlaylists}) {
        for (TPlaylistFormat format : {TPlaylistFormat::M3u, TPlaylistFormat::ExtM3u, TPlaylistFormat::M3u8,
                                       TPlaylistFormat::Pls, TPlaylistFormat::Xspf}) {
            // Labels any failure with the format and the action of the run that failed.
            SCOPED_TRACE(FormatName(format).toStdString() + (action == TAction::AllAlbums ? " albums" : " playlists"));
            RecordingReporter reporter;
            reporter.answerAppend = false;
            TProcessingRun run(*db, nullptr, TCatalogueFolders{"/music", "", dir.path() + "/"}, reporter);
            TRunRequest request;
            request.BareNames = false;
            request.Action = action;
            request.SelectedFolder = dir.path();
            request.M3uFilename = "list";
            request.Playlist.Format = format;
            if (action == TAction::AllPlaylists)
                request.PlaylistsFromFile = catalogue;
            ASSERT_TRUE(run.Run(request));
            // Album rows name the TrackID; rows for playlists read from the file do not.
            const QString refused = action == TAction::AllAlbums
                                        ? "Line not written: the file name holds a line break (TrackID 2)"
                                        : "Line not written: the file name holds a line break";
            // The row is kind 1, marked Error, and carries the whole broken path as its last
            // field.
            EXPECT_TRUE(reporter.rows.contains(ResultRow{1, "Error", refused, broken}));
            const QByteArray written = readFile(run.Output.M3UFileName);
            EXPECT_TRUE(written.contains("/music/01.mp3") && written.contains("/music/03.mp3"));
            // "njected" matches both the directive's "Injected" and "injected.mp3", whatever the
            // case of the first letter.
            EXPECT_FALSE(written.contains("njected")) << written.constData();
            // In the PLS format, a third entry or a count of three would show the refused line
            // being counted.
            EXPECT_FALSE(written.contains("File3") || written.contains("NumberOfEntries=3"));
        }
    }
}
