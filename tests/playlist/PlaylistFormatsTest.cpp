// Every playlist format and path form, written by the playlist output and read
// back by real readers: the GNOME playlist parser, and Python's XML parser for
// XSPF. Hand-written expectations pin the exact text where a reader is lenient.
#include "catalogue/TrackDetails.h"
#include "playlist/PlaylistNames.h"
#include "playlist/PlaylistOutput.h"
#include "playlist/PlaylistPaths.h"
#include "playlist/PlaylistWriter.h"
#include "playlist/TargetProfiles.h"
#include "tests/playlist/RecordingReporter.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TotemReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zemtest;

namespace {

struct Track {
    QString relative;  // below the music folder
    QString title;
    QString artist;
    int seconds;
};

// Names that trouble readers: spaces, "#", "%", non-ASCII, a name starting with "#".
const QList<Track> kTracks = {
    {"Alpha Band/First Album/01 Opening.mp3", "Opening", "Alpha Band", 185},
    {"Alpha Band/First Album/02 #2 & 50% more.mp3", "#2 & 50% more", "Alpha Band feat. Bê", 241},
    {QString::fromUtf8("Ça va/Été – live/#03 Ölçü.flac"), QString::fromUtf8("Ölçü"), QString::fromUtf8("Ça va"), 3601},
};

struct Library {
    QTemporaryDir dir;
    QString music() const { return dir.path() + "/music"; }
    QString out() const { return dir.path() + "/out"; }
    Library() {
        for (const Track& t : kTracks) writeFile(music() + "/" + t.relative, "audio");
        QDir().mkpath(out());
    }
    QString path(const Track& t) const { return music() + "/" + t.relative; }
};

TTrackDetails detailsOf(const Track& t, int index) {
    TTrackDetails d;
    d.TrackID = index + 1;
    d.AlbumID = 7;
    d.Title = t.title;
    d.Artist = t.artist;
    d.Seconds = t.seconds;
    d.TrackNo = index + 1;
    d.Album = "First Album";
    d.AlbumArtist = "Alpha Band";
    d.Genre = "Rock";
    return d;
}

// Writes the library's tracks into one playlist file and returns its path.
QString writePlaylist(const Library& lib, const TPlaylistChoices& choices, RecordingReporter& reporter,
                      const QString& folder, bool withDetails = true, bool bareNames = true,
                      TOutputEncoding encoding = TOutputEncoding::Utf8) {
    TPlaylistOutput out(reporter);
    out.Choices = choices;
    out.Encoding = encoding;
    out.SelectedFolder = folder;
    reporter.answerAppend = false;
    out.OpenPlaylistFile("My list");
    for (int i = 0; i < kTracks.size(); ++i) {
        const TTrackDetails d = detailsOf(kTracks[i], i);
        out.AddTrack(lib.path(kTracks[i]), bareNames, withDetails ? &d : nullptr);
    }
    out.SavePlaylistFile();
    return out.M3UFileName;
}

// The local file a reader's entry names.
QString fileOfUri(const std::string& uri) {
    if (!uri.empty() && uri[0] == '/')
        return QString::fromStdString(uri);
    return QString::fromStdString(LocalPathOfUri(uri));
}

QString canonical(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

const QList<TPlaylistFormat> kFormats = {TPlaylistFormat::M3u, TPlaylistFormat::ExtM3u, TPlaylistFormat::M3u8,
                                         TPlaylistFormat::Pls, TPlaylistFormat::Xspf};

// XSPF through Python's XML parser and URI decoding: location (resolved
// against the playlist's folder), title, creator, album, duration.
QStringList pythonXspf(const QString& file) {
    const char* script = R"(
import sys, os, urllib.parse, xml.etree.ElementTree as ET
ns = {'x': 'http://xspf.org/ns/0/'}
root = ET.parse(sys.argv[1]).getroot()
base = os.path.dirname(sys.argv[1])
for t in root.findall('x:trackList/x:track', ns):
    loc = t.findtext('x:location', '', ns)
    u = urllib.parse.urlparse(loc)
    path = urllib.parse.unquote(u.path)
    if u.scheme == '':
        path = os.path.normpath(os.path.join(base, path))
    elif u.scheme != 'file':
        path = loc
    fields = [path] + [t.findtext('x:' + n, '', ns) for n in ('title', 'creator', 'album', 'duration')]
    sys.stdout.buffer.write(('\t'.join(fields) + '\n').encode('utf-8'))
)";
    QProcess python;
    python.start("python3", {"-c", script, file});
    python.waitForFinished();
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

// The designed output stays byte for byte: the M3U writer with the default
// choices gives what EncodePlaylist gives, for every encoding.
TEST(PlaylistFormats, DefaultChoicesWriteTheDesignedBytes) {
    RecordingReporter reporter;
    TPlaylistOutput out(reporter);
    const QStringList lines = {"01 A.mp3", QString::fromUtf8("Ölçü €.mp3"), "#odd.mp3", "D:\\Music\\x.mp3"};
    for (const QString& line : lines) out.AddTrackLine(line);
    for (TOutputEncoding e : {TOutputEncoding::Ansi, TOutputEncoding::Ascii, TOutputEncoding::Unicode,
                              TOutputEncoding::Utf7, TOutputEncoding::Utf8})
        EXPECT_EQ(out.EncodedFile(e), TPlaylistOutput::EncodePlaylist(lines, e)) << int(e);
}

TEST(PlaylistFormats, ExtendedM3uTextIsExactlyAsWritten) {
    TPlaylistDocument doc;
    doc.Name = "Mix";
    TPlaylistEntry a;
    a.Line = "#1 intro.mp3";
    a.Title = "Intro";
    a.Artist = "Band";
    a.Seconds = 61;
    a.AlbumID = 3;
    a.Album = "Debut";
    a.AlbumArtist = "Band";
    a.Genre = "Pop";
    a.Cover = "Mix.jpg";
    TPlaylistEntry b = a;
    b.Line = "02 b.mp3";
    b.Title = "Line\nbreak";
    b.Artist.clear();
    TPlaylistEntry unknown;
    unknown.Line = "/elsewhere/c d.mp3";
    doc.Entries = {a, b, unknown};
    EXPECT_EQ(TExtM3uWriter().Text(doc, "\n"),
              "#EXTM3U\n#PLAYLIST:Mix\n#EXTALB:Debut\n#EXTART:Band\n#EXTGENRE:Pop\n#EXTALBUMARTURL:Mix.jpg\n"
              "#EXTINF:61,Band - Intro\n./#1 intro.mp3\n#EXTINF:61,Line break\n02 b.mp3\n"
              "#EXTINF:-1,c d.mp3\n/elsewhere/c d.mp3\n");
    EXPECT_EQ(TPlsWriter().Text(doc, "\r\n"),
              "[playlist]\r\nX-GNOME-Title=Mix\r\nFile1=#1 intro.mp3\r\nTitle1=Band - Intro\r\nLength1=61\r\n"
              "File2=02 b.mp3\r\nTitle2=Line break\r\nLength2=61\r\nFile3=/elsewhere/c d.mp3\r\nLength3=-1\r\n"
              "NumberOfEntries=3\r\nVersion=2\r\n");
    // Read back, each writer gives its entries again.
    for (TPlaylistFormat f : kFormats) {
        const auto writer = WriterFor(f);
        const QList<TPlaylistEntry> back = writer->Read(writer->Text(doc, "\r\n"));
        ASSERT_EQ(back.size(), 3) << FormatName(f).toStdString();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(back[i].Line, doc.Entries[i].Line) << FormatName(f).toStdString();
        if (f != TPlaylistFormat::M3u) {
            EXPECT_EQ(back[0].Seconds, 61) << FormatName(f).toStdString();
        }
    }
}

TEST(PlaylistFormats, EncodingsAndMarksPerFormat) {
    const QString text = QString::fromUtf8("é\n");
    EXPECT_EQ(TM3uWriter().Encode(text, TOutputEncoding::Utf8, true), QByteArray("\xEF\xBB\xBF\xC3\xA9\n"));
    EXPECT_EQ(TM3uWriter().Encode(text, TOutputEncoding::Utf8, false), QByteArray("\xC3\xA9\n"));
    EXPECT_EQ(TExtM3uWriter().Encode(text, TOutputEncoding::Ansi, true), QByteArray("\xE9\n"));
    for (TPlaylistFormat f : {TPlaylistFormat::M3u8, TPlaylistFormat::Pls, TPlaylistFormat::Xspf})
        EXPECT_EQ(WriterFor(f)->Encode(text, TOutputEncoding::Unicode, true), QByteArray("\xC3\xA9\n"))
            << "UTF-8 without a mark: " << FormatName(f).toStdString();
}

// Every format in every path form, read back by the GNOME parser: the entries
// are the tracks in order, with titles and playing times where the format
// carries them (the parser gives none for M3U, whose #EXTINF is checked by the
// writer's own reader above).
TEST(PlaylistFormats, TheGnomeParserReadsEveryFormatAndPathForm) {
    Library lib;
    const struct {
        const char* name;
        TPathStyle style;
        bool runRelative;
        bool copies;
    } forms[] = {
        {"full paths", TPathStyle::FullPaths, false, false},
        {"relative to the playlist", TPathStyle::RelativeToPlaylist, false, false},
        {"bare names", TPathStyle::BareNames, true, true},
    };
    for (const auto& form : forms) {
        for (TPlaylistFormat format : kFormats) {
            for (bool forward : {false, true}) {
                const std::string label = std::string(form.name) + " " + FormatName(format).toStdString() +
                                          (forward ? " /" : "");
                TPlaylistChoices c;
                c.Format = format;
                c.PathStyle = form.style;
                c.ForwardSlashes = forward;
                c.LineEnd = forward ? TLineEnd::Lf : TLineEnd::CrLf;
                c.ByteOrderMark = false;  // the parser reads a UTF-8 mark as part of the first line (below)
                RecordingReporter reporter;
                const QString folder = lib.out() + "/" + FormatName(format) + QString::number(int(form.style)) + (forward ? "f" : "");
                QDir().mkpath(folder);
                if (form.copies)  // the run copies the files beside the playlist
                    for (const Track& t : kTracks) QFile::copy(lib.path(t), folder + "/" + QFileInfo(t.relative).fileName());
                const QString file = writePlaylist(lib, c, reporter, folder, true, form.runRelative);
                EXPECT_TRUE(file.endsWith(FormatExtension(format))) << label;
                const QByteArray bytes = readFile(file);
                EXPECT_EQ(bytes.contains("\r\n"), !forward) << label;
                const TotemPlaylist read = ReadWithTotem(file.toStdString());
                ASSERT_TRUE(read.parsed) << label;
                ASSERT_EQ(read.entries.size(), size_t(kTracks.size())) << label;
                for (int i = 0; i < kTracks.size(); ++i) {
                    const TotemEntry& e = read.entries[i];
                    const QString expected = form.copies ? folder + "/" + QFileInfo(kTracks[i].relative).fileName()
                                                         : lib.path(kTracks[i]);
                    QString got = fileOfUri(e.uri);
                    if (format == TPlaylistFormat::Xspf && form.style != TPathStyle::FullPaths) {
                        // This parser takes a relative location as a path, without
                        // undoing its percent-encoding (which XSPF requires): one
                        // decoding more gives the file.
                        got = QUrl::fromPercentEncoding(QFileInfo(got).absoluteFilePath().toUtf8());
                    }
                    EXPECT_EQ(canonical(got), canonical(expected)) << label << " entry " << i;
                    const QString shown = kTracks[i].artist + " - " + kTracks[i].title;
                    if (format == TPlaylistFormat::ExtM3u || format == TPlaylistFormat::M3u8 ||
                        format == TPlaylistFormat::Pls) {
                        EXPECT_EQ(QString::fromStdString(e.field("title")), shown) << label << " entry " << i;
                    }
                    if (format == TPlaylistFormat::Pls) {
                        EXPECT_EQ(e.field("duration"), std::to_string(kTracks[i].seconds)) << label;
                    }
                    if (format == TPlaylistFormat::Xspf) {
                        EXPECT_EQ(QString::fromStdString(e.field("title")), kTracks[i].title) << label;
                        EXPECT_EQ(QString::fromStdString(e.field("author")), kTracks[i].artist) << label;
                        EXPECT_EQ(e.field("album"), "First Album") << label;
                        EXPECT_EQ(e.field("duration-ms"), std::to_string(kTracks[i].seconds * 1000)) << label;
                    }
                }
                if (format == TPlaylistFormat::Xspf) {
                    EXPECT_EQ(read.title, "My list") << label;
                    const QStringList rows = pythonXspf(file);
                    ASSERT_EQ(rows.size(), kTracks.size()) << label;
                    for (int i = 0; i < kTracks.size(); ++i) {
                        const QStringList f = rows[i].split('\t');
                        const QString expected = form.copies ? folder + "/" + QFileInfo(kTracks[i].relative).fileName()
                                                             : lib.path(kTracks[i]);
                        EXPECT_EQ(canonical(f[0]), canonical(expected)) << label;
                        EXPECT_EQ(f.mid(1), QStringList({kTracks[i].title, kTracks[i].artist, "First Album",
                                                         QString::number(kTracks[i].seconds * 1000)}))
                            << label;
                    }
                }
                EXPECT_TRUE(reporter.rows.isEmpty()) << label;
            }
        }
    }
}

// A track the catalogue does not know is written with what is known: its path.
TEST(PlaylistFormats, UnknownTracksAreWrittenWithTheirPathOnly) {
    Library lib;
    for (TPlaylistFormat format : kFormats) {
        TPlaylistChoices c;
        c.Format = format;
        c.PathStyle = TPathStyle::FullPaths;
        c.ByteOrderMark = false;
        RecordingReporter reporter;
        const QString file = writePlaylist(lib, c, reporter, lib.out(), false);
        const TotemPlaylist read = ReadWithTotem(file.toStdString());
        ASSERT_EQ(read.entries.size(), size_t(kTracks.size())) << FormatName(format).toStdString();
        for (int i = 0; i < kTracks.size(); ++i) {
            EXPECT_EQ(fileOfUri(read.entries[i].uri), lib.path(kTracks[i]));
            const std::string title = read.entries[i].field("title");
            EXPECT_TRUE(title.empty() || title == QFileInfo(kTracks[i].relative).fileName().toStdString())
                << FormatName(format).toStdString() << ": " << title;
        }
        QFile::remove(file);
    }
}

// Relative paths are made from the paths as they stand after links are
// resolved: a playlist in a linked folder names its tracks without climbing
// out through the link's own location.
TEST(PlaylistFormats, RelativePathsThroughLinkedFolders) {
    Library lib;
    const QString linkedOut = lib.dir.path() + "/home/user/Playlists";
    QDir().mkpath(lib.dir.path() + "/home/user");
    ASSERT_TRUE(QFile::link(lib.music() + "/Alpha Band", linkedOut));  // playlists kept in the artist's folder
    const QString linkedMusic = lib.dir.path() + "/home/user/Music";
    ASSERT_TRUE(QFile::link(lib.music(), linkedMusic));

    const struct {
        QString track;
        QString folder;
        QString line;
    } cases[] = {
        {linkedMusic + "/Alpha Band/First Album/01 Opening.mp3", linkedOut, "First Album/01 Opening.mp3"},
        {lib.path(kTracks[0]), linkedOut, "First Album/01 Opening.mp3"},
        // Out of the linked folder "../" means one place to a reader that joins
        // the text and another to the system: none of the two is written.
        {lib.path(kTracks[2]), linkedOut, ""},
        {lib.path(kTracks[0]), lib.out(), "../music/Alpha Band/First Album/01 Opening.mp3"},
        {lib.music() + "/Not/There/yet.mp3", lib.out(), "../music/Not/There/yet.mp3"},
    };
    for (const auto& c : cases) {
        const QString rel = TPlaylistPaths::RelativePath(c.track, c.folder);
        EXPECT_EQ(rel, c.line) << c.track.toStdString() << " from " << c.folder.toStdString();
        if (QFileInfo::exists(c.track) && !rel.isEmpty()) {
            EXPECT_EQ(canonical(c.folder + "/" + rel), canonical(c.track));
        }
    }
    // Through the output, read back by the parser from the linked folder.
    TPlaylistChoices choices;
    choices.Format = TPlaylistFormat::M3u8;
    choices.PathStyle = TPathStyle::RelativeToPlaylist;
    RecordingReporter reporter;
    const QString file = writePlaylist(lib, choices, reporter, linkedOut);
    EXPECT_FALSE(readFile(file).contains("../")) << readFile(file).toStdString();
    ASSERT_EQ(reporter.rows.size(), 1) << "the track outside the linked folder";
    EXPECT_EQ(reporter.rows[0].folderOrFile, lib.path(kTracks[2]));
    const TotemPlaylist read = ReadWithTotem(file.toStdString());
    ASSERT_EQ(read.entries.size(), size_t(kTracks.size()));
    for (int i = 0; i < kTracks.size(); ++i)
        EXPECT_EQ(canonical(fileOfUri(read.entries[i].uri)), canonical(lib.path(kTracks[i])));
}

// Where no relative path exists the full path is written, with a notice row.
TEST(PlaylistFormats, NoRelativePathGivesTheFullPathAndANotice) {
    Library lib;
    TPlaylistChoices c;
    c.Format = TPlaylistFormat::M3u8;
    c.PathStyle = TPathStyle::RelativeToPlaylist;
    RecordingReporter reporter;
    TPlaylistOutput out(reporter);
    out.Choices = c;
    out.SelectedFolder = lib.out();
    out.OpenPlaylistFile("x");
    const QStringList elsewhere = {"/proc/zemlisto-test/a.mp3",  // another file system
                                   "D:\\Music\\b.mp3"};          // a host path naming no local file
    for (const QString& path : elsewhere) out.AddTrack(path, false, nullptr);
    EXPECT_EQ(out.TrackList.toList(), elsewhere);
    ASSERT_EQ(reporter.rows.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(reporter.rows[i], (ResultRow{2, "m3u-file", "No relative path; full path written for", elsewhere[i]}));
}

TEST(PlaylistFormats, PrefixRewriteSlashesAndFolding) {
    const struct {
        QString path;
        QString from, to;
        bool forward, fold;
        QString line;
    } cases[] = {
        {"/srv/music/A/b.mp3", "/srv/music/", "smb://nas/music/", false, false, "smb://nas/music/A/b.mp3"},
        {"/srv/musicx/b.mp3", "/srv/music/", "smb://nas/music/", false, false, "/srv/musicx/b.mp3"},
        {"D:\\Music\\A\\b.mp3", "d:/music/", "/storage/emulated/0/Music/", true, false,
         "/storage/emulated/0/Music/A/b.mp3"},
        {"D:\\Music\\A\\b.mp3", "", "", true, false, "D:/Music/A/b.mp3"},
        {"D:\\Music\\A\\b.mp3", "", "", false, false, "D:\\Music\\A\\b.mp3"},
        {QString::fromUtf8("/m/Ærø Straße/Ölçü – 1.mp3"), "", "", false, true, "/m/AEro Strasse/Olcu - 1.mp3"},
        {"/Srv/music/b.mp3", "/srv/music/", "/x/", false, false, "/Srv/music/b.mp3"},
    };
    for (const auto& c : cases) {
        TPlaylistChoices choices;
        choices.PathStyle = TPathStyle::FullPaths;
        choices.PrefixFrom = c.from;
        choices.PrefixTo = c.to;
        choices.ForwardSlashes = c.forward;
        choices.AsciiFold = c.fold;
        EXPECT_EQ(TPlaylistPaths(choices, false).LineFor(c.path, "/tmp").text, c.line) << c.path.toStdString();
    }
    EXPECT_EQ(TXspfWriter::LocationOf("smb://nas/music/A b/#1.mp3"), "smb://nas/music/A%20b/%231.mp3");
    EXPECT_EQ(TXspfWriter::LocationOf("D:\\Music\\a b.mp3"), "file:///D:/Music/a%20b.mp3");
    EXPECT_EQ(TXspfWriter::LocationOf(QString::fromUtf8("/m/é?.mp3")), "file:///m/%C3%A9%3F.mp3");
    EXPECT_EQ(TXspfWriter::LocationOf("a:b/c.mp3"), "a%3Ab/c.mp3");
}

TEST(PlaylistFormats, NamesTheTargetTakes) {
    const QString longName = QString(200, QChar(0x00E9));  // 400 UTF-8 bytes
    const struct {
        QString name;
        bool windows;
        QString safe;
    } cases[] = {
        {"AC/DC: Live?", false, "AC_DC: Live?"},
        {"AC/DC: Live?", true, "AC_DC_ Live_"},
        {"a<b>c|d\"e*f\\g", true, "a_b_c_d_e_f_g"},
        {"Trailing. ", true, "Trailing"},
        {"..", false, "__"},
        {"", false, "_"},
        {QString::fromUtf8("Cafe\u0301"), false, QString::fromUtf8("Café")},  // NFC
        {longName, false, QString(125, QChar(0x00E9))},                      // 250 bytes + ".m3u"
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafePlaylistName(c.name, ".m3u", c.windows), c.safe) << c.name.toStdString();
    // A cut never splits a surrogate pair or a base from its marks.
    const QString clefs = QString::fromUtf8("𝄞").repeated(100);  // 4 bytes each
    const QString cut = CutToFileNameLimit(clefs, ".xspf");
    EXPECT_EQ(cut, QString::fromUtf8("𝄞").repeated(62));
    const QString withMarks = QString("x").repeated(240) + QString::fromUtf8("e\u0301\u0301\u0301\u0301\u0301\u0301\u0301");
    EXPECT_EQ(CutToFileNameLimit(withMarks, ".m3u"), QString("x").repeated(240));
    EXPECT_EQ(ExpandNameTemplate("{artist} - {year} - {title} [{albumid}] {playlist} {ARTIST}",
                                 {"A/B", "{title}", "1999", 42, "Mix"}),
              "A/B - 1999 - {title} [42] Mix A/B");
    EXPECT_EQ(AsciiFolded(QString::fromUtf8("Œuvre ß 日本")), "OEuvre ss __");
}

// A user who appends to an existing playlist keeps its entries in every format.
TEST(PlaylistFormats, AppendingKeepsTheEntriesOfEveryFormat) {
    Library lib;
    for (TPlaylistFormat format : kFormats) {
        TPlaylistChoices c;
        c.Format = format;
        c.PathStyle = TPathStyle::FullPaths;
        c.ByteOrderMark = false;
        RecordingReporter reporter;
        const QString file = writePlaylist(lib, c, reporter, lib.out());
        TPlaylistOutput out(reporter);
        out.Choices = c;
        out.SelectedFolder = lib.out();
        reporter.answerAppend = true;
        out.OpenPlaylistFile("My list");
        ASSERT_EQ(out.TrackList.size(), kTracks.size()) << FormatName(format).toStdString();
        out.AddTrack(lib.path(kTracks[0]), false, nullptr);  // a duplicate
        out.AddTrack(lib.music() + "/new.mp3", false, nullptr);
        out.SavePlaylistFile();
        EXPECT_EQ(out.DuplicateTracks, 1);
        const TotemPlaylist read = ReadWithTotem(file.toStdString());
        ASSERT_EQ(read.entries.size(), size_t(kTracks.size() + 1)) << FormatName(format).toStdString();
        EXPECT_EQ(fileOfUri(read.entries.back().uri), lib.music() + "/new.mp3");
        if (format == TPlaylistFormat::Pls) {
            EXPECT_EQ(read.entries[1].field("duration"), std::to_string(kTracks[1].seconds)) << "kept from the old file";
        }
        QFile::remove(file);
    }
}

// The cover goes beside a one-album playlist under the playlist's own name,
// from a picture on the playlist's file system (the cover is then a second
// name of the picture's copy) or on another one (where /dev/shm is one), and
// again over its own earlier cover.
TEST(PlaylistFormats, TheAlbumCoverIsWrittenBesideThePlaylist) {
    Library lib;
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/zemlisto-test-XXXXXX"));
    QStringList pictureFolders = {lib.dir.path()};
    if (elsewhere.isValid())
        pictureFolders << elsewhere.path();
    for (const QString& folder : pictureFolders) {
        const QString picture = folder + "/AlbumImage(7).jpg";
        writeFile(picture, "JPEG");
        for (TPlaylistFormat format : {TPlaylistFormat::ExtM3u, TPlaylistFormat::Xspf}) {
            for (int run = 1; run <= 2; ++run) {
                const std::string what = (folder + " " + FormatName(format) + " run " + QString::number(run)).toStdString();
                TPlaylistChoices c;
                c.Format = format;
                c.PathStyle = TPathStyle::RelativeToPlaylist;
                c.ByteOrderMark = false;
                RecordingReporter reporter;
                TPlaylistOutput out(reporter);
                out.Choices = c;
                out.SelectedFolder = lib.out();
                out.OpenPlaylistFile("One album");
                out.SetAlbumCover(7, picture);
                for (int i = 0; i < kTracks.size(); ++i) {
                    const TTrackDetails d = detailsOf(kTracks[i], i);
                    out.AddTrack(lib.path(kTracks[i]), false, &d);
                }
                out.SavePlaylistFile();
                EXPECT_TRUE(reporter.rows.isEmpty()) << what;
                EXPECT_EQ(readFile(lib.out() + "/One album.jpg"), "JPEG") << what;
                const TotemPlaylist read = ReadWithTotem(out.M3UFileName.toStdString());
                ASSERT_FALSE(read.entries.empty()) << what;
                if (format == TPlaylistFormat::Xspf) {
                    EXPECT_EQ(read.entries[0].field("image-url"), "One%20album.jpg") << what;
                } else {
                    EXPECT_TRUE(readFile(out.M3UFileName).contains("#EXTALBUMARTURL:One album.jpg\r\n")) << what;
                }
                QFile::remove(out.M3UFileName);
            }
        }
        QFile::remove(lib.out() + "/One album.jpg");
    }
    // A file of the cover's name that holds something else is the user's.
    writeFile(lib.out() + "/Mine.jpg", "MY OWN");
    TPlaylistChoices c;
    c.Format = TPlaylistFormat::M3u8;
    RecordingReporter reporter;
    TPlaylistOutput out(reporter);
    out.Choices = c;
    out.SelectedFolder = lib.out();
    out.OpenPlaylistFile("Mine");
    out.SetAlbumCover(7, lib.dir.path() + "/AlbumImage(7).jpg");
    const TTrackDetails d = detailsOf(kTracks[0], 0);
    out.AddTrack(lib.path(kTracks[0]), false, &d);
    out.SavePlaylistFile();
    EXPECT_EQ(readFile(lib.out() + "/Mine.jpg"), "MY OWN");
    EXPECT_FALSE(readFile(out.M3UFileName).contains("#EXTALBUMARTURL"));
    ASSERT_EQ(reporter.rows.size(), 1);
    EXPECT_EQ(reporter.rows[0], (ResultRow{2, "m3u-file", "Cover not written; another file has its name",
                                           lib.out() + "/Mine.jpg"}));
}

// Every built-in profile's output but the car target's is read by the parser, entries in order.
// "Windows player" is the designed output in the window's default UTF-8 with
// its mark, which this parser reads as part of the first line.
TEST(PlaylistFormats, EveryProfileWritesAPlaylistTheParserReads) {
    Library lib;
    for (const TTargetProfile& p : BuiltInProfiles()) {
        // The car target's mark is for Rockbox, which reads a marked .m3u as
        // UTF-8; no GNOME player reads from a car's stick.
        if (p.Reader == "rockbox")
            continue;
        RecordingReporter reporter;
        const bool markRead = !p.Encoding && p.Choices.ByteOrderMark;
        TPlaylistChoices c = p.Choices;
        if (c.PrefixFrom.isEmpty())
            c.PrefixTo.clear();  // the audio folder of a run; none here
        const QString folder = lib.out() + "/" + AsciiFolded(p.Name).replace('/', '_');
        QDir().mkpath(folder);
        const bool copies = TPlaylistPaths(c, false).CopiesAudio();
        if (copies)
            for (const Track& t : kTracks)
                QFile::copy(lib.path(t), folder + "/" + (c.AsciiFold ? AsciiFolded(QFileInfo(t.relative).fileName())
                                                                     : QFileInfo(t.relative).fileName()));
        const QString file = writePlaylist(lib, c, reporter, folder, true, false, p.Encoding.value_or(TOutputEncoding::Utf8));
        const TotemPlaylist read = ReadWithTotem(file.toStdString());
        ASSERT_EQ(read.entries.size(), size_t(kTracks.size())) << p.Name.toStdString();
        for (int i = 0; i < kTracks.size(); ++i) {
            const QString name = QFileInfo(kTracks[i].relative).fileName();
            const QString expected = copies ? folder + "/" + (c.AsciiFold ? AsciiFolded(name) : name) : lib.path(kTracks[i]);
            if (i == 0 && markRead) {
                EXPECT_EQ(fileOfUri(read.entries[i].uri), folder + "/" + QChar(0xFEFF) + expected) << "a relative name";
            } else {
                EXPECT_EQ(canonical(fileOfUri(read.entries[i].uri)), canonical(expected)) << p.Name.toStdString();
            }
        }
        EXPECT_FALSE(DescribeProfile(p).isEmpty());
    }
}
