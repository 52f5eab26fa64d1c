// zemlisto-run's playlist options: parsed into the run's choices over the
// stored settings and a profile, and a whole run on a generated catalogue
// whose playlists the GNOME parser reads back.
#include "app/CommandLineRun.h"
#include "platform/RegistryIniFile.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TotemReader.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <gtest/gtest.h>

using namespace zemtest;

namespace {

}  // namespace

TEST(CommandLineFormats, OptionsAreParsedAndWrongValuesSaid) {
    const struct {
        QStringList args;
        QString error;  // "" parses
    } cases[] = {
        {{"--format", "xspf"}, ""},
        {{"--format", "wpl"}, "--format needs one of: m3u, extm3u, m3u8, pls, xspf"},
        {{"--line-ends", "cr"}, "--line-ends needs crlf or lf"},
        {{"--prefix", "x"}, "--prefix needs FROM=TO, e.g. /srv/music/=/storage/emulated/0/Music/"},
        {{"--prefix", "/a/=smb://nas/"}, ""},
        {{"--prefix", "=smb://nas/"}, ""},  // the audio folder's start
        {{"--path", "from-playlist"}, ""},
        {{"--path", "upward"}, "--path needs relative, absolute or from-playlist"},
        {{"--profile"}, "--profile needs a profile's name, or list"},
        {{"--name-template", "{artist} - {title}"}, ""},
        {{"--forward-slashes"}, ""},
    };
    for (const auto& c : cases) {
        TCommandLineOptions o;
        bool help = false;
        // The action goes first and the row's arguments after it, so a row's own option is the
        // last thing parsed.
        QStringList args = QStringList{"--action", "all-albums"} + c.args;
        // The joined arguments go into the failure message, so a failing row can be told apart
        // from the others in the table.
        EXPECT_EQ(ParseCommandLine(args, o, help), c.error) << c.args.join(' ').toStdString();
    }
    TCommandLineOptions o;
    bool help = false;
    // Listing profiles is the one use that needs no --action; in the next test, an empty argument
    // list gives "--action is required".
    EXPECT_EQ(ParseCommandLine({"--profile", "list"}, o, help), "") << "no action needed to list profiles";
}

// The run's own options: each wrong use is said in the option's own words,
// the first wrong argument wins, and what parses lands in the options.
TEST(CommandLineFormats, TheRunsOptionsAndTheirMistakes) {
    // Here the arguments stand as given, with nothing put in front, so rows without an action or
    // with a misspelled one reach the parser. The last two rows show that the first wrong argument
    // in order is the one reported: "--action wrong" before "--format wpl" reports the action, and
    // the reverse order reports the format.
    const struct {
        QStringList args;
        QString error;  // "" parses
    } cases[] = {
        {{"--action", "all-albums"}, ""},
        {{}, "--action is required"},
        {{"--action"}, "--action needs one of: all-albums, marked-albums, selected-albums, all-playlists, "
                       "marked-playlists, selected-playlists"},
        {{"--action", "some-albums"}, "--action needs one of: all-albums, marked-albums, selected-albums, "
                                      "all-playlists, marked-playlists, selected-playlists"},
        {{"--action", "all-albums", "--bogus"}, "unknown argument: --bogus"},
        {{"--action", "all-albums", "stray"}, "unknown argument: stray"},
        {{"--bogus", "--action", "none"}, "unknown argument: --bogus"},
        {{"--action", "all-albums", "--folder"}, "--folder needs a folder"},
        {{"--action", "all-albums", "--folder", ""}, "--folder needs a folder"},
        {{"--action", "all-albums", "--folder", "/tmp/x"}, "--folder and --name go together"},
        {{"--action", "all-albums", "--name", "x"}, "--folder and --name go together"},
        {{"--action", "all-albums", "--folder", "/tmp/x", "--name"}, "--name needs a playlist name"},
        {{"--action", "all-albums", "--folder", "/tmp/x", "--name", "--path"}, ""},  // a name may start with --
        {{"--action", "all-albums", "--album-folders", "--folder", "/tmp", "--name", "x"},
         "--album-folders and --folder exclude each other"},
        {{"--action", "all-playlists", "--album-folders"}, "--album-folders is for album actions only"},
        {{"--action", "all-playlists"}, "playlist actions need --folder and --name"},
        {{"--action", "all-albums", "--append", "--overwrite"}, "--append and --overwrite exclude each other"},
        {{"--action", "all-albums", "--encoding", "Latin-9"},
         "--encoding needs one of: ANSI, ASCII, Unicode, UTF-7, UTF-8"},
        {{"--action", "all-albums", "--database"}, "--database needs a catalogue file"},
        {{"--action", "selected-albums", "--selected", "Album,1"}, "--selected goes with --database"},
        {{"--action", "all-albums", "--selected"}, "--selected needs a selection text"},
        {{"--action", "all-albums", "--map", "D:\\=relative"},
         "--map needs HOST=LOCAL with a local folder starting with /"},
        {{"--counts-only"}, ""},
        {{"--counts-only", "--action", "all-albums"}, "--counts-only takes no action or output options"},
        {{"--action", "wrong", "--format", "wpl"}, "--action needs one of: all-albums, marked-albums, selected-albums, "
                                                   "all-playlists, marked-playlists, selected-playlists"},
        {{"--format", "wpl", "--action", "wrong"}, "--format needs one of: m3u, extm3u, m3u8, pls, xspf"},
    };
    for (const auto& c : cases) {
        TCommandLineOptions o;
        bool help = false;
        EXPECT_EQ(ParseCommandLine(c.args, o, help), c.error) << c.args.join(' ').toStdString();
        // None of these rows asks for help, so the help flag must stay false whether the parse
        // succeeds or fails.
        EXPECT_FALSE(help);
    }

    TCommandLineOptions o;
    bool help = false;
    // One parse that sets nearly every run option, to check that each value lands in its own field
    // of the options.
    ASSERT_EQ(ParseCommandLine({"--action", "selected-playlists", "--folder", "/tmp/out", "--name", "mix", "--path",
                                "absolute", "--encoding", "UTF-8", "--overwrite", "--database", "/tmp/c.mdb",
                                "--selected", "Playlist,3", "--map", "D:\\=/srv/a", "--map", "E:\\=/srv/b",
                                "--no-wine-drives", "--host-paths"},
                               o, help),
              "");
    EXPECT_EQ(o.Action, TAction::SelectedPlaylists);
    EXPECT_FALSE(o.AlbumFolders);
    EXPECT_EQ(o.Folder, "/tmp/out");
    EXPECT_EQ(o.Name, "mix");
    EXPECT_FALSE(o.BareNames);
    EXPECT_EQ(o.Encoding, TOutputEncoding::Utf8);
    EXPECT_TRUE(o.Overwrite);
    EXPECT_EQ(o.Database, "/tmp/c.mdb");
    EXPECT_EQ(o.Selected, "Playlist,3");
    ASSERT_EQ(o.Map.size(), 2) << "--map is repeatable, in the order given";
    // From "D:\\=/srv/a" the part after "=" is kept as the local folder.
    EXPECT_EQ(o.Map[0].local, "/srv/a");
    EXPECT_EQ(o.Map[1].local, "/srv/b");
    EXPECT_TRUE(o.NoWineDrives);
    EXPECT_TRUE(o.HostPaths);

    // The options are reset so that no value from the full parse above carries into the help case.
    o = {};
    // "--help" after a valid action parses with no error and sets the flag, rather than being
    // refused as an unknown argument.
    EXPECT_EQ(ParseCommandLine({"--action", "all-albums", "--help"}, o, help), "");
    EXPECT_TRUE(help);
}

TEST(CommandLineFormats, StoredChoicesThenTheProfileThenEachOption) {
    ScopedHome home;
    // The settings live in the registry file under the scoped home, so the test never reads or
    // writes a real user's stored choices.
    platform::RegistryIniFile ini(std::make_shared<platform::RegistryHive>(home.registryFile()),
                                  "Software\\ZEM\\ZEMlisto");
    TPlaylistSettings stored;
    // Only the format and the name template differ from the defaults, so the comparison below
    // shows that the stored values were read and are not just defaults.
    stored.Choices.Format = TPlaylistFormat::Pls;
    stored.Choices.NameTemplate = "{title}";
    WritePlaylistSettings(ini, stored);

    TPlaylistChoices c;
    std::optional<TOutputEncoding> encoding;
    QString error;
    // With no playlist options given, the stored choices come back unchanged.
    ASSERT_TRUE(ResolvePlaylistChoices({}, ini, c, encoding, error));
    EXPECT_EQ(c, stored.Choices) << "nothing given: the options page's choices";

    TCommandLineOptions o;
    bool help = false;
    ASSERT_EQ(ParseCommandLine({"--action", "all-albums", "--profile", "phone", "--line-ends", "crlf", "--path",
                                "from-playlist", "--prefix", "/m/=/sd/"},
                               o, help),
              "");
    // Resolution goes in layers: first the stored choices, then the "phone" profile, then each
    // explicit option on top. The format and forward slashes come from the profile, while
    // "--line-ends crlf" overrides the profile's line end.
    ASSERT_TRUE(ResolvePlaylistChoices(o.Playlist, ini, c, encoding, error));
    EXPECT_EQ(c.Format, TPlaylistFormat::M3u8) << "the profile's";
    EXPECT_TRUE(c.ForwardSlashes) << "the profile's";
    EXPECT_EQ(c.LineEnd, TLineEnd::CrLf) << "the option over the profile";
    // "--path from-playlist" becomes the relative-to-playlist path style.
    EXPECT_EQ(c.PathStyle, TPathStyle::RelativeToPlaylist);
    // "/m/=/sd/" is split at "=" into the from and to prefixes, with their trailing slashes kept.
    EXPECT_EQ(c.PrefixFrom, "/m/");
    EXPECT_EQ(c.PrefixTo, "/sd/");
    EXPECT_EQ(encoding, TOutputEncoding::Utf8);

    o = {};
    // An unknown profile name still parses; it only fails when the choices are resolved against
    // the profiles, and the error text points the user to "--profile list".
    ASSERT_EQ(ParseCommandLine({"--action", "all-albums", "--profile", "nonesuch"}, o, help), "");
    EXPECT_FALSE(ResolvePlaylistChoices(o.Playlist, ini, c, encoding, error));
    EXPECT_EQ(error, "unknown profile: nonesuch (--profile list shows them)");
}

TEST(CommandLineFormats, AWholeRunInEachFormatIsReadBackByTheParser) {
    ScopedHome home;
    const QString cat = home.path() + "/cat.mdb";
    jet::CatalogueOptions options;
    // A fixed seed and three albums make the catalogue the same on every run, with its audio
    // generated below home/music.
    options.seed = 23;
    options.albums = 3;
    options.audioDir = (home.path() + "/music").toStdString();
    jet::generateCatalogue(cat.toStdString(), options);
    // The host's audio folder, which the catalogue's folders are below.
    platform::RegistryIniFile host(std::make_shared<platform::RegistryHive>(home.registryFile()), "Software\\Fnp\\CATraxx");
    // The value is written under the host program's key in the same registry file, so the run
    // finds the audio folder that the catalogue's folders are below.
    host.WriteString("Config", "DefaultFolderAudio", home.path() + "/music");

    // runCommandLine starts the program as a child process. Each built-in profile name must appear
    // on a line of its own, either as the first line or after a newline.
    const CliResult list = runCommandLine({"--profile", "list"});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    for (const char* name : {"Windows player", "Linux desktop (MPD, VLC)", "Media server (Navidrome, Jellyfin)", "Kodi",
                             "Phone", "Car stereo / USB stick"})
        EXPECT_TRUE(list.out.contains(QString("\n") + name + "\n") || list.out.startsWith(QString(name) + "\n")) << name;

    // Plain M3U is left out because the title check below needs a format that carries titles.
    for (const QString format : {"extm3u", "m3u8", "pls", "xspf"}) {
        const QString out = home.path() + "/out-" + format;
        QDir().mkpath(out);
        // The Linux desktop profile is chosen and its format is overridden per loop, with lines
        // written relative to the playlist.
        const CliResult r = runCommandLine({"--action", "all-albums", "--database", cat, "--folder", out, "--name", "All",
                                    "--profile", "Linux desktop (MPD, VLC)", "--format", format, "--path", "from-playlist"});
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        TPlaylistFormat f;
        ASSERT_TRUE(FormatForName(format, f));
        // The file name is the --name value plus the extension of the parsed format.
        const QString file = out + "/All" + FormatExtension(f);
        const TotemPlaylist read = ReadWithTotem(file.toStdString());
        ASSERT_TRUE(read.parsed) << file.toStdString();
        // Three generated albums are expected to give more than ten entries.
        EXPECT_GT(read.entries.size(), 10u);
        for (const TotemEntry& e : read.entries) {
            const QString path = QString::fromStdString(LocalPathOfUri(e.uri));
            // An XSPF entry is not checked as a file: for a relative location, the GNOME parser
            // returns the path without undoing its percent-encoding.
            if (format != "xspf") {
                EXPECT_TRUE(QFileInfo(path).isFile()) << e.uri;
            }
            EXPECT_FALSE(e.field("title").empty()) << e.uri;
        }
        // No --line-ends is given, so the profile's line end stands, and it is never CRLF.
        EXPECT_FALSE(readFile(file).contains("\r\n"));
        EXPECT_TRUE(QDir(out).entryList(QDir::Files).size() == 1 ||
                    QDir(out).entryList(QDir::Files).size() == 2) << "the playlist (and a one-album cover), no copies";
    }
}
