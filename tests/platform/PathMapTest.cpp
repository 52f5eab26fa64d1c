/*
 * Exercises the map that turns host paths, Windows-style or foreign POSIX, into local ones. It
 * covers prefix rules matched by whole names, reading rules from "host=local" text,
 * case-insensitive lookup against real folders with a per-map folder cache, and rules drawn from a
 * Wine prefix's dosdevices links. It also covers the stored settings and the order in which
 * MakePathMap puts run, stored and Wine rules. Tests on real trees build them in temporary
 * folders, and the settings tests work on a default-constructed RegistryHive through a
 * RegistryIniFile.
 */
#include "platform/PathMap.h"
#include "platform/PathMapSettings.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::PathMap;
using platform::PathRule;

namespace {

void makeFile(const QString& path) { zemtest::writeFile(path, "x"); }

// QFile::link makes no folders, so the link's parent is created first; a failed link is a fatal
// failure that returns from this helper.
void makeLink(const QString& target, const QString& link) {
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
}

}  // namespace

// Folders that do not exist: the map's text rules alone decide.
TEST(PathMap, PrefixRulesMapHostPathsByTheirWholeNames) {
    // Host prefixes compare without case and accept either separator, and the longest matching
    // prefix wins whatever its place in the list; between equal prefixes the earlier rule wins.
    const PathMap map({
        {"D:\\Music\\", "/srv/music/"},
        {"d:\\music\\classical", "/srv/classical"},
        {"\\\\nas\\music", "/mnt/nas/music"},
        {"E:", "/mnt/e"},
        {"F:\\", "/"},
        {"/old/library", "/new/library"},
        {"D:\\Music", "/never/used"},  // same prefix as the first rule: the earlier one wins
    });
    // The rest of the host path after the prefix has its backslashes turned into slashes:
    // "D:\\Music\\Rock\\A\\01 Song.mp3" becomes "/srv/music/Rock/A/01 Song.mp3". With "F:\\"
    // mapped to "/", "F:\\x\\y.mp3" becomes "/x/y.mp3" with no doubled slash.
    const struct {
        const char* host;
        const char* local;  // nullptr: no rule maps it
    } cases[] = {
        {"D:\\Music\\Rock\\A\\01 Song.mp3", "/srv/music/Rock/A/01 Song.mp3"},
        {"d:\\MUSIC\\Rock\\01.mp3", "/srv/music/Rock/01.mp3"},
        {"D:/Music/Rock/01.mp3", "/srv/music/Rock/01.mp3"},
        {"D:\\Music\\Classical\\Bach\\1.flac", "/srv/classical/Bach/1.flac"},  // the longer prefix
        {"D:\\Music\\", "/srv/music/"},
        {"D:\\Music", "/srv/music"},
        {"D:\\Musicals\\x.mp3", nullptr},  // not a whole name
        {"D:\\Other\\x.mp3", nullptr},
        {"\\\\NAS\\Music\\Jazz\\x.mp3", "/mnt/nas/music/Jazz/x.mp3"},
        {"\\\\nas\\musicbox\\x.mp3", nullptr},
        {"\\\\other\\music\\x.mp3", nullptr},
        {"e:\\a\\b.mp3", "/mnt/e/a/b.mp3"},
        {"F:\\x\\y.mp3", "/x/y.mp3"},
        {"/old/library/a/b.mp3", "/new/library/a/b.mp3"},
        {"/OLD/library/a/b.mp3", nullptr},  // a local prefix matches exactly
        {"/old/libraryx/b.mp3", nullptr},
        {"C:\\x.mp3", nullptr},
        {"Rock\\x.mp3", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QString> local = map.toLocal(c.host);
        if (c.local) {
            ASSERT_TRUE(local) << c.host;
            EXPECT_EQ(*local, QString(c.local)) << c.host;
        } else {
            // gtest builds this message only when the expectation fails, that is when local holds
            // a value, so the dereference only runs then.
            EXPECT_FALSE(local) << c.host << " -> " << local->toStdString();
        }
        // localOrSame gives the mapped path, or the input unchanged when no rule matches.
        EXPECT_EQ(map.localOrSame(c.host), c.local ? QString(c.local) : QString(c.host)) << c.host;
    }
    // A map with no rules leaves every path as it is given.
    EXPECT_EQ(PathMap().localOrSame("D:\\Music\\x.mp3"), "D:\\Music\\x.mp3");
}

// A rule needs a non-empty host part, an '=' and an absolute local part; "\\\\nas\\a=b=/mnt/x"
// shows the split falling after "a=b", so a host name may itself hold '='.
TEST(PathMap, RulesAreReadFromHostEqualsLocal) {
    const struct {
        const char* text;
        const char* host;  // nullptr: refused
        const char* local;
    } cases[] = {
        {"D:\\Music\\=/srv/music", "D:\\Music\\", "/srv/music"},
        {"\\\\nas\\a=b=/mnt/x", "\\\\nas\\a=b", "/mnt/x"},
        {"D:\\Music=relative", nullptr, nullptr},
        {"=/srv", nullptr, nullptr},
        {"D:\\Music", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto rule = platform::parsePathRule(c.text);
        if (!c.host) {
            EXPECT_FALSE(rule) << c.text;
            continue;
        }
        ASSERT_TRUE(rule) << c.text;
        EXPECT_EQ(rule->host, QString(c.host));
        EXPECT_EQ(rule->local, QString(c.local));
    }
}

// Below the mapped root each name is matched against the real folder without case, and the exact
// spelling is taken when both exist. From the first name that is not found on, the rest is kept as
// written, so "JAZZ\\X.MP3\\more" ends in "/Jazz/x.mp3/more".
TEST(PathMap, NamesThatDifferOnlyInCaseAreFoundAtEveryLevel) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/Music";
    makeFile(root + "/Rock/The Artist/01 Song.MP3");
    makeFile(root + "/Rock/The Artist/cover.jpg");
    makeFile(root + "/Rock/The Artist/Cover.jpg");  // both cases: the exact one is taken
    makeFile(root + "/Jazz/x.mp3");
    const PathMap map({{"D:\\Music", root}});
    const struct {
        const char* host;
        const char* local;  // below root
    } cases[] = {
        {"D:\\Music\\Rock\\The Artist\\01 Song.MP3", "/Rock/The Artist/01 Song.MP3"},
        {"D:\\Music\\ROCK\\the artist\\01 song.mp3", "/Rock/The Artist/01 Song.MP3"},
        {"D:\\Music\\rock\\The Artist\\Cover.jpg", "/Rock/The Artist/Cover.jpg"},
        {"D:\\Music\\rock\\The Artist\\cover.jpg", "/Rock/The Artist/cover.jpg"},
        {"D:\\Music\\rock\\THE ARTIST\\", "/Rock/The Artist/"},
        // From the first name found in no case on, the path is kept as written.
        {"D:\\Music\\rock\\Nobody\\Song.mp3", "/Rock/Nobody/Song.mp3"},
        {"D:\\Music\\JAZZ\\X.MP3\\more", "/Jazz/x.mp3/more"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(map.toLocal(c.host).value_or("<none>"), root + c.local) << c.host;
}

// Fifty lookups list only two folders: the mapped root once, to resolve "ALBUM", and the album
// once, to resolve every track name after it.
TEST(PathMap, EachFolderIsReadOnceForManyLookups) {
    QTemporaryDir dir;
    for (int i = 0; i < 50; ++i)
        makeFile(dir.path() + QString("/Album/Track %1.mp3").arg(i));
    const PathMap map({{"D:\\", dir.path()}});
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(*map.toLocal(QString("D:\\ALBUM\\track %1.MP3").arg(i)), dir.path() + QString("/Album/Track %1.mp3").arg(i));
    EXPECT_EQ(map.foldersRead(), 2);  // the drive's folder and the album's
    // A path whose exact name exists reads no folder.
    const PathMap exact({{"D:\\", dir.path()}});
    EXPECT_EQ(*exact.toLocal("D:\\Album\\Track 3.mp3"), dir.path() + "/Album/Track 3.mp3");
    EXPECT_EQ(exact.foldersRead(), 0);
}

// A prefix laid out as Wine lays one out: "dosdevices" holds a link per drive
// letter ("c:" to "../drive_c", "z:" to "/"), "d::" style links name raw
// devices, and "unc/server/share" names network shares.
TEST(PathMap, WinePrefixDrivesAndSharesBecomeRules) {
    // Link targets are resolved, so the relative "../drive_c" ends under the prefix. The
    // raw-device "d::" link and the dangling "e:" link give no rule, drive letters come out upper
    // case, and "unc/nas/music" becomes the share "\\\\nas\\music".
    QTemporaryDir dir;
    const QString prefix = dir.path() + "/prefix";
    const QString data = dir.path() + "/data";
    makeFile(prefix + "/drive_c/windows/win.ini");
    makeFile(data + "/Music/Song.mp3");
    makeFile(dir.path() + "/nas/music/Jazz.mp3");
    makeLink("../drive_c", prefix + "/dosdevices/c:");
    makeLink(data, prefix + "/dosdevices/d:");
    makeLink("/", prefix + "/dosdevices/z:");
    makeLink("/dev/null", prefix + "/dosdevices/d::");
    makeLink(dir.path() + "/gone", prefix + "/dosdevices/e:");
    makeLink(dir.path() + "/nas/music", prefix + "/dosdevices/unc/nas/music");

    // The temporary folder may itself lie under a link, and the rules hold resolved paths, so
    // expectations use its canonical form.
    const QString canonicalRoot = QFileInfo(dir.path()).canonicalFilePath();
    const QList<PathRule> expected = {
        {"C:", canonicalRoot + "/prefix/drive_c"},
        {"D:", canonicalRoot + "/data"},
        {"Z:", "/"},
        {"\\\\nas\\music", canonicalRoot + "/nas/music"},
    };
    EXPECT_EQ(PathMap::wineDriveRules(prefix), expected);
    // A folder with no dosdevices inside yields no rules at all.
    EXPECT_TRUE(PathMap::wineDriveRules(dir.path() + "/no-prefix").isEmpty());

    const PathMap map(PathMap::wineDriveRules(prefix));
    EXPECT_EQ(*map.toLocal("c:\\WINDOWS\\WIN.INI"), canonicalRoot + "/prefix/drive_c/windows/win.ini");
    EXPECT_EQ(*map.toLocal("D:\\music\\song.mp3"), canonicalRoot + "/data/Music/Song.mp3");
    EXPECT_EQ(*map.toLocal("\\\\NAS\\Music\\jazz.mp3"), canonicalRoot + "/nas/music/Jazz.mp3");
    // "Z:" mapped to "/" opens the whole local tree to drive Z paths.
    EXPECT_EQ(*map.toLocal("Z:\\etc\\hostname"), "/etc/hostname");
    EXPECT_FALSE(map.toLocal("E:\\x.mp3"));
}

// WINEPREFIX wins when it is set, otherwise the prefix is ".wine" in the home folder; the test
// puts back whatever value the variable had before.
TEST(PathMap, WinePrefixComesFromTheEnvironmentOrTheHomeFolder) {
    zemtest::ScopedHome home;
    const QByteArray old = qgetenv("WINEPREFIX");
    qunsetenv("WINEPREFIX");
    EXPECT_EQ(PathMap::defaultWinePrefix(), home.path() + "/.wine");
    qputenv("WINEPREFIX", "/opt/prefix");
    EXPECT_EQ(PathMap::defaultWinePrefix(), "/opt/prefix");
    if (old.isNull())
        qunsetenv("WINEPREFIX");
    else
        qputenv("WINEPREFIX", old);
}

// Settings live in a "PathMap" subkey of the program's key, with a DWORD rule count, string values
// Host1..HostN and Local1..LocalN counted from one, and each flag stored as the string "0" or "1".
TEST(PathMapSettings, StoredBesideTheProgramsSettingsInTheirTypedForm) {
    zemtest::ScopedHome home;
    auto hive = std::make_shared<platform::RegistryHive>();
    platform::RegistryIniFile ini(hive, "Software\\ZEM\\ZEMlisto");
    EXPECT_EQ(platform::ReadPathMapSettings(ini), platform::PathMapSettings());  // wine drives on, host paths off

    platform::PathMapSettings s;
    s.rules = {{"D:\\Music\\", "/srv/music"}, {"\\\\nas\\music", "/mnt/nas"}, {"E:", "/mnt/e"}};
    s.wineDrives = false;
    s.hostPaths = true;
    ASSERT_TRUE(platform::WritePathMapSettings(ini, s));
    EXPECT_EQ(platform::ReadPathMapSettings(ini), s);
    const QString key = "Software\\ZEM\\ZEMlisto\\PathMap";
    EXPECT_EQ(hive->value(key, "RuleCount"), platform::RegValue::fromDword(3));
    EXPECT_EQ(hive->value(key, "Host1"), platform::RegValue::string("D:\\Music\\"));
    EXPECT_EQ(hive->value(key, "Local3"), platform::RegValue::string("/mnt/e"));
    EXPECT_EQ(hive->value(key, "WineDrives"), platform::RegValue::string("0"));
    EXPECT_EQ(hive->value(key, "HostPaths"), platform::RegValue::string("1"));

    s.rules.removeFirst();  // fewer rules: the old last one goes
    ASSERT_TRUE(platform::WritePathMapSettings(ini, s));
    EXPECT_EQ(platform::ReadPathMapSettings(ini), s);
    // Writing a shorter list removes the numbered values past the new count, so reading back
    // yields exactly the list written.
    EXPECT_FALSE(ini.ValueExists("PathMap", "Host3"));
}

// WINEPREFIX is unset so the Wine drives come from ".wine" in the scoped home, where the "d:" link
// was just made.
TEST(PathMapSettings, RunRulesComeBeforeStoredOnesAndWineDrivesLast) {
    zemtest::ScopedHome home;
    QTemporaryDir dir;
    makeLink(dir.path(), home.path() + "/.wine/dosdevices/d:");
    const QByteArray old = qgetenv("WINEPREFIX");
    qunsetenv("WINEPREFIX");
    platform::PathMapSettings s;
    s.rules = {{"D:\\Music", "/stored"}};
    const QList<PathRule> run = {{"D:\\Music", "/given"}};
    const QString wineD = QFileInfo(dir.path()).canonicalFilePath();
    // Rules given for this run come first, then the stored ones, then one rule per Wine drive.
    EXPECT_EQ(platform::MakePathMap(run, s)->rules(), QList<PathRule>({run[0], s.rules[0], {"D:", wineD}}));
    // Both of the first two rules cover "D:\\Music" with an equal prefix, so the earlier run rule
    // gives "/given".
    EXPECT_EQ(*platform::MakePathMap(run, s)->toLocal("D:\\Music\\x.mp3"), "/given/x.mp3");
    // Only the Wine drive rule covers "D:\\Other", so it maps into the linked folder.
    EXPECT_EQ(*platform::MakePathMap({}, s)->toLocal("D:\\Other\\x.mp3"), wineD + "/Other/x.mp3");
    s.wineDrives = false;
    // With wineDrives off, no rule covers "D:\\Other" and the lookup fails.
    EXPECT_FALSE(platform::MakePathMap({}, s)->toLocal("D:\\Other\\x.mp3"));
    if (!old.isNull())
        qputenv("WINEPREFIX", old);
}
