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
        QStringList args = QStringList{"--action", "all-albums"} + c.args;
        EXPECT_EQ(ParseCommandLine(args, o, help), c.error) << c.args.join(' ').toStdString();
    }
    TCommandLineOptions o;
    bool help = false;
    EXPECT_EQ(ParseCommandLine({"--profile", "list"}, o, help), "") << "no action needed to list profiles";
}

TEST(CommandLineFormats, StoredChoicesThenTheProfileThenEachOption) {
    ScopedHome home;
    platform::RegistryIniFile ini(std::make_shared<platform::RegistryHive>(home.registryFile()),
                                  "Software\\ZEM\\ZEMlisto");
    TPlaylistSettings stored;
    stored.Choices.Format = TPlaylistFormat::Pls;
    stored.Choices.NameTemplate = "{title}";
    WritePlaylistSettings(ini, stored);

    TPlaylistChoices c;
    std::optional<TOutputEncoding> encoding;
    QString error;
    ASSERT_TRUE(ResolvePlaylistChoices({}, ini, c, encoding, error));
    EXPECT_EQ(c, stored.Choices) << "nothing given: the options page's choices";

    TCommandLineOptions o;
    bool help = false;
    ASSERT_EQ(ParseCommandLine({"--action", "all-albums", "--profile", "phone", "--line-ends", "crlf", "--path",
                                "from-playlist", "--prefix", "/m/=/sd/"},
                               o, help),
              "");
    ASSERT_TRUE(ResolvePlaylistChoices(o.Playlist, ini, c, encoding, error));
    EXPECT_EQ(c.Format, TPlaylistFormat::M3u8) << "the profile's";
    EXPECT_TRUE(c.ForwardSlashes) << "the profile's";
    EXPECT_EQ(c.LineEnd, TLineEnd::CrLf) << "the option over the profile";
    EXPECT_EQ(c.PathStyle, TPathStyle::RelativeToPlaylist);
    EXPECT_EQ(c.PrefixFrom, "/m/");
    EXPECT_EQ(c.PrefixTo, "/sd/");
    EXPECT_EQ(encoding, TOutputEncoding::Utf8);

    o = {};
    ASSERT_EQ(ParseCommandLine({"--action", "all-albums", "--profile", "nonesuch"}, o, help), "");
    EXPECT_FALSE(ResolvePlaylistChoices(o.Playlist, ini, c, encoding, error));
    EXPECT_EQ(error, "unknown profile: nonesuch (--profile list shows them)");
}

TEST(CommandLineFormats, AWholeRunInEachFormatIsReadBackByTheParser) {
    ScopedHome home;
    const QString cat = home.path() + "/cat.mdb";
    jet::CatalogueOptions options;
    options.seed = 23;
    options.albums = 3;
    options.audioDir = (home.path() + "/music").toStdString();
    jet::generateCatalogue(cat.toStdString(), options);
    // The host's audio folder, which the catalogue's folders are below.
    platform::RegistryIniFile host(std::make_shared<platform::RegistryHive>(home.registryFile()), "Software\\Fnp\\CATraxx");
    host.WriteString("Config", "DefaultFolderAudio", home.path() + "/music");

    const CliResult list = runCommandLine({"--profile", "list"});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    for (const char* name : {"Windows player", "Linux desktop (MPD, VLC)", "Media server (Navidrome, Jellyfin)", "Kodi",
                             "Phone", "Car stereo / USB stick"})
        EXPECT_TRUE(list.out.contains(QString("\n") + name + "\n") || list.out.startsWith(QString(name) + "\n")) << name;

    for (const QString format : {"extm3u", "m3u8", "pls", "xspf"}) {
        const QString out = home.path() + "/out-" + format;
        QDir().mkpath(out);
        const CliResult r = runCommandLine({"--action", "all-albums", "--database", cat, "--folder", out, "--name", "All",
                                    "--profile", "Linux desktop (MPD, VLC)", "--format", format, "--path", "from-playlist"});
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        TPlaylistFormat f;
        ASSERT_TRUE(FormatForName(format, f));
        const QString file = out + "/All" + FormatExtension(f);
        const TotemPlaylist read = ReadWithTotem(file.toStdString());
        ASSERT_TRUE(read.parsed) << file.toStdString();
        EXPECT_GT(read.entries.size(), 10u);
        for (const TotemEntry& e : read.entries) {
            const QString path = QString::fromStdString(LocalPathOfUri(e.uri));
            if (format != "xspf") {
                EXPECT_TRUE(QFileInfo(path).isFile()) << e.uri;
            }
            EXPECT_FALSE(e.field("title").empty()) << e.uri;
        }
        EXPECT_FALSE(readFile(file).contains("\r\n"));
        EXPECT_TRUE(QDir(out).entryList(QDir::Files).size() == 1 ||
                    QDir(out).entryList(QDir::Files).size() == 2) << "the playlist (and a one-album cover), no copies";
    }
}
