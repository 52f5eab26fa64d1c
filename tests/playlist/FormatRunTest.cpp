// Runs on generated catalogues in the extended formats: every album's
// playlist and a catalogue playlist read back by the GNOME parser hold the
// run's tracks in order, with the titles, artists and playing times that the
// catalogue's own track loader gives.
#include "catalogue/TrackDetails.h"
#include "playlist/ProcessingRun.h"
#include "tests/playlist/RecordingReporter.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TotemReader.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zemtest;

namespace {

struct Expected {
    QString file;
    QString title;
    QString artist;
    int seconds;
};

struct Catalogue {
    QTemporaryDir dir;
    std::unique_ptr<DAODatabase> db;
    TCatalogueFolders folders;
    Catalogue() {
        jet::CatalogueOptions options;
        options.seed = 17;
        options.albums = 5;
        options.playlists = 3;
        options.audioDir = (dir.path() + "/music").toStdString();
        jet::generateCatalogue((dir.path() + "/cat.mdb").toStdString(), options);
        DAOLocalEngine engine;
        db = engine.OpenDatabase(dir.path() + "/cat.mdb");
        QDir(dir.path()).mkpath("temp");
        QDir(dir.path()).mkpath("out");
        folders = TCatalogueFolders{dir.path() + "/music", "", dir.path() + "/temp/"};
    }
    // The album's tracks in run order, as LoadTrack reads them; a file named
    // twice is listed once, as the run's duplicate check keeps it, and a
    // track without a file has no entry.
    QList<Expected> albumTracks(int albumId) {
        QList<Expected> list;
        QSet<QString> seen;
        std::unique_ptr<DAORecordset> tracks;
        EXPECT_TRUE(OpenAlbumTracks(*db, tracks, albumId));
        const QString albumArtist = GetAlbumArtists(*db, albumId, ",&");
        for (; !tracks->GetEOF(); tracks->MoveNext()) {
            TTrackItem t;
            EXPECT_TRUE(LoadTrack(*db, tracks->GetCollect("TrackID").toInt(), t, folders));
            if (!t.AudioFilename().isEmpty() && !seen.contains(t.AudioFilename().toCaseFolded()))
                list << Expected{t.AudioFilename(), t.Title(), t.Artist().isEmpty() ? albumArtist : t.Artist(), t.Length()};
            seen.insert(t.AudioFilename().toCaseFolded());
        }
        return list;
    }
    QList<int> albumIds() {
        std::unique_ptr<DAORecordset> ids;
        EXPECT_TRUE(OpenAllAlbums(*db, ids));
        QList<int> list;
        for (; !ids->GetEOF(); ids->MoveNext()) list << ids->GetCollect("AlbumID").toInt();
        return list;
    }
};

QString fileOfUri(const std::string& uri) {
    return uri.size() && uri[0] == '/' ? QString::fromStdString(uri) : QString::fromStdString(LocalPathOfUri(uri));
}

void expectEntries(const QString& playlist, TPlaylistFormat format, const QList<Expected>& expected) {
    const TotemPlaylist read = ReadWithTotem(playlist.toStdString());
    ASSERT_TRUE(read.parsed) << playlist.toStdString();
    ASSERT_EQ(read.entries.size(), size_t(expected.size())) << playlist.toStdString();
    for (int i = 0; i < expected.size(); ++i) {
        const TotemEntry& e = read.entries[i];
        const Expected& x = expected[i];
        QString got = fileOfUri(e.uri);
        if (format == TPlaylistFormat::Xspf && !readFile(playlist).contains("file://")) {
            // This parser takes a relative location as a path without undoing
            // its percent-encoding: one decoding more gives the file.
            got = QUrl::fromPercentEncoding(got.toUtf8());
        }
        EXPECT_EQ(QFileInfo(got).canonicalFilePath(), QFileInfo(x.file).canonicalFilePath())
            << playlist.toStdString() << " entry " << i;
        if (format == TPlaylistFormat::Xspf) {
            EXPECT_EQ(QString::fromStdString(e.field("title")), x.title);
            EXPECT_EQ(QString::fromStdString(e.field("author")), x.artist);
            EXPECT_EQ(e.field("duration-ms"), x.seconds < 0 ? "" : std::to_string(qint64(x.seconds) * 1000));
        } else if (!x.title.isEmpty()) {
            EXPECT_EQ(QString::fromStdString(e.field("title")), x.artist.isEmpty() ? x.title : x.artist + " - " + x.title);
            if (format == TPlaylistFormat::Pls) {
                EXPECT_EQ(e.field("duration"), std::to_string(x.seconds));
            }
        }
    }
}

// A host of the test's own: every export holds the given lines.
class FixedHost : public TPlaylistExportHost {
public:
    struct Pending : TPendingExport {
        void Finish(QString&) override {}
        void Abandon() override {}
    };
    std::unique_ptr<TPendingExport> StartGenerateM3UPlaylist(int, const QString& Filename) override {
        writeFile(Filename, lines.join("\r\n").toUtf8() + "\r\n");
        return std::make_unique<Pending>();
    }
    QStringList lines;
};

}  // namespace

TEST(FormatRun, EveryAlbumPlaylistHoldsTheCataloguesTracksInEveryExtendedFormat) {
    Catalogue cat;
    for (TPlaylistFormat format : {TPlaylistFormat::ExtM3u, TPlaylistFormat::M3u8, TPlaylistFormat::Pls,
                                   TPlaylistFormat::Xspf}) {
        RecordingReporter reporter;
        TProcessingRun run(*cat.db, nullptr, cat.folders, reporter);
        TRunRequest request;
        request.BareNames = false;
        request.Action = TAction::AllAlbums;
        request.Playlist.Format = format;
        request.Playlist.PathStyle = TPathStyle::RelativeToPlaylist;
        request.Playlist.ByteOrderMark = false;
        request.Playlist.NameTemplate = "{albumid} {title}";
        ASSERT_TRUE(run.Run(request)) << FormatName(format).toStdString();
        QStringList written;
        QStringList noCover;
        for (const ResultRow& row : reporter.rows) {
            if (row.action == "m3u-file" && row.result.endsWith(" tracks created in"))
                written << row.folderOrFile;
            else if (row.kind == rkNotice && row.result.startsWith("No cover for AlbumID "))
                noCover << row.result;
            else if (!row.result.startsWith("Processing ") &&
                     !row.result.endsWith(" lines name no file on this computer"))  // the catalogue's missing files
                ADD_FAILURE() << row.result.toStdString() << " " << row.folderOrFile.toStdString();
        }
        // the catalogue names a picture file that is not there; PLS names no cover
        EXPECT_EQ(noCover, format == TPlaylistFormat::Pls ? QStringList()
                                                          : QStringList{"No cover for AlbumID 4: Image \"covers/album4.png\" not found"});
        const QList<int> ids = cat.albumIds();
        ASSERT_EQ(written.size(), ids.size());
        for (int i = 0; i < ids.size(); ++i) {
            EXPECT_TRUE(QFileInfo(written[i]).fileName().startsWith(QString::number(ids[i]) + " ")) << written[i].toStdString();
            EXPECT_TRUE(written[i].endsWith(FormatExtension(format)));
            expectEntries(written[i], format, cat.albumTracks(ids[i]));
            EXPECT_FALSE(readFile(written[i]).contains(cat.dir.path().toUtf8())) << "relative lines only";
            QFile::remove(written[i]);
        }
    }
}

// A catalogue playlist's lines are found in the catalogue by their audio
// file; a line the catalogue does not list is written with its path only.
TEST(FormatRun, CataloguePlaylistLinesAreFoundByTheirAudioFile) {
    Catalogue cat;
    const int album = cat.albumIds().first();
    QList<Expected> expected = cat.albumTracks(album);
    writeFile(cat.dir.path() + "/elsewhere/unknown.mp3", "x");
    FixedHost host;
    for (const Expected& x : expected) host.lines << x.file;
    host.lines.insert(1, cat.dir.path() + "/elsewhere/unknown.mp3");
    expected.insert(1, Expected{cat.dir.path() + "/elsewhere/unknown.mp3", "", "", -1});
    // The host runs on Windows: the same file in another case is found too.
    host.lines[0] = host.lines[0].toUpper();
    for (TPlaylistFormat format : {TPlaylistFormat::Xspf, TPlaylistFormat::Pls}) {
        RecordingReporter reporter;
        TProcessingRun run(*cat.db, &host, cat.folders, reporter);
        TRunRequest request;
        request.BareNames = false;
        request.Action = TAction::SelectedPlaylists;
        request.SelectionList = "(1)";
        request.SelectedFolder = cat.dir.path() + "/out";
        request.M3uFilename = "from host";
        request.Playlist.Format = format;
        request.Playlist.PathStyle = TPathStyle::FullPaths;
        ASSERT_TRUE(run.Run(request));
        const QString file = cat.dir.path() + "/out/from host" + FormatExtension(format);
        const TotemPlaylist read = ReadWithTotem(file.toStdString());
        ASSERT_EQ(read.entries.size(), size_t(expected.size()));
        QList<Expected> shown = expected;
        shown[0].file = host.lines[0];  // written as the host gave it
        for (int i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(fileOfUri(read.entries[i].uri), shown[i].file);
            const std::string title = read.entries[i].field("title");
            const QString expected = format == TPlaylistFormat::Xspf || shown[i].title.isEmpty()
                                         ? shown[i].title
                                         : shown[i].artist + " - " + shown[i].title;
            EXPECT_EQ(QString::fromStdString(title), expected) << i;
        }
        EXPECT_TRUE(QDir(cat.dir.path() + "/out").entryList(QDir::Files).size() == 1) << "nothing copied";
        QFile::remove(file);
    }
}

// The album run reads each album's details once, and the artist texts it
// joins for a whole album are those LoadTrack joins track by track.
TEST(FormatRun, AlbumDetailsMatchTheTrackLoader) {
    Catalogue cat;
    for (int album : cat.albumIds()) {
        QHash<int, TTrackDetails> details;
        ASSERT_TRUE(ReadAlbumTrackDetails(*cat.db, album, details));
        std::unique_ptr<DAORecordset> tracks;
        ASSERT_TRUE(OpenAlbumTracks(*cat.db, tracks, album));
        TAlbumItem a;
        ASSERT_TRUE(LoadAlbum(*cat.db, album, a, cat.folders));
        for (; !tracks->GetEOF(); tracks->MoveNext()) {
            TTrackItem t;
            ASSERT_TRUE(LoadTrack(*cat.db, tracks->GetCollect("TrackID").toInt(), t, cat.folders));
            ASSERT_TRUE(details.contains(t.TrackID()));
            const TTrackDetails& d = details[t.TrackID()];
            EXPECT_EQ(d.Title, t.Title());
            EXPECT_EQ(d.Seconds, t.Length());
            EXPECT_EQ(d.TrackNo, t.TrackNo());
            EXPECT_EQ(d.Album, a.Title());
            EXPECT_EQ(d.Genre, a.Genre());
            EXPECT_EQ(d.Artist, t.Artist().isEmpty() ? GetAlbumArtists(*cat.db, album, ",&") : t.Artist());
        }
    }
}
