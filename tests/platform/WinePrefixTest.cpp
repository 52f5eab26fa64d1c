// A Wine prefix made by Wine's own tools: skipped where Wine is not installed
// (the Debian package wine64 brings it).
#include "platform/PathMap.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The command that runs wineboot: "wineboot" itself, or Wine's loader with it.
QStringList winebootCommand() {
    // A wineboot found on PATH is run directly. Otherwise the first executable loader among
    // wine64, wine and a fixed path is given "wineboot" as its first argument. An empty list makes
    // the test skip.
    const QString wineboot = QStandardPaths::findExecutable("wineboot");
    if (!wineboot.isEmpty())
        return {wineboot};
    for (const QString& loader : {QStandardPaths::findExecutable("wine64"), QStandardPaths::findExecutable("wine"),
                                  QString("/usr/lib/wine/wine64")}) {
        if (!loader.isEmpty() && QFileInfo(loader).isExecutable())
            return {loader, "wineboot"};
    }
    return {};
}

// Checks each name in turn, first next to the program and then on PATH, so a wineserver on PATH
// wins over a wineserver64 next to the program.
QString wineserverNextTo(const QString& program) {
    for (const char* name : {"wineserver", "wineserver64"}) {
        const QString beside = QFileInfo(program).absolutePath() + "/" + QString(name);
        if (QFileInfo(beside).isExecutable())
            return beside;
        const QString onPath = QStandardPaths::findExecutable(QString(name));
        if (!onPath.isEmpty())
            return onPath;
    }
    return {};
}

}  // namespace

TEST(WinePrefix, DrivesOfAPrefixMadeByWinebootMapHostPaths) {
    const QStringList command = winebootCommand();
    if (command.isEmpty())
        GTEST_SKIP() << "Wine is not installed";
    zemtest::ScopedHome home;
    QTemporaryDir dir;
    const QString prefix = dir.path() + "/prefix";
    // The prefix goes into the temporary folder, debug output is off, and the display variables
    // are removed so the boot runs without a graphical session.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WINEPREFIX", prefix);
    env.insert("WINEDEBUG", "-all");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    QProcess boot;
    boot.setProcessEnvironment(env);
    boot.setProcessChannelMode(QProcess::MergedChannels);
    boot.start(command.first(), command.mid(1) + QStringList{"--init"});
    // The first boot of a new prefix can take long, so up to 600000 ms (ten minutes) is allowed.
    ASSERT_TRUE(boot.waitForFinished(600000)) << "wineboot did not finish";
    const QString server = wineserverNextTo(command.first());
    if (!server.isEmpty()) {  // let the prefix's server finish writing it
        QProcess wait;
        wait.setProcessEnvironment(env);
        wait.start(server, {"-w"});
        wait.waitForFinished(120000);
    }
    // The c: link in dosdevices shows the prefix was built; wineboot's merged output is printed if
    // it was not.
    ASSERT_TRUE(QFileInfo(prefix + "/dosdevices/c:").isSymLink()) << boot.readAll().constData();

    // A drive letter added as winecfg adds one: a link in dosdevices.
    zemtest::writeFile(dir.path() + "/Music/Rock/Song One.mp3", "x");
    ASSERT_TRUE(QFile::link(dir.path() + "/Music", prefix + "/dosdevices/m:"));

    // Drive rules come back with upper-case host labels, so the test's m: link shows up as M:
    // beside the prefix's own C: and Z:.
    const QList<platform::PathRule> rules = platform::PathMap::wineDriveRules(prefix);
    QStringList drives;
    for (const auto& r : rules) drives << r.host;
    EXPECT_TRUE(drives.contains("C:")) << drives.join(",").toStdString();
    EXPECT_TRUE(drives.contains("M:")) << drives.join(",").toStdString();
    EXPECT_TRUE(drives.contains("Z:")) << drives.join(",").toStdString();

    const platform::PathMap map(rules);
    const QString canonical = QFileInfo(dir.path()).canonicalFilePath();
    // The lookup must ignore case and return the on-disk spelling under the canonical temporary
    // path, because the path given to the test may pass through symlinks.
    EXPECT_EQ(map.toLocal("m:\\ROCK\\song one.MP3").value_or("<none>"), canonical + "/Music/Rock/Song One.mp3");
    const QString winIni = map.toLocal("C:\\WINDOWS\\WIN.INI").value_or("<none>");
    EXPECT_TRUE(QFileInfo(winIni).isFile()) << winIni.toStdString();
    // The Z: path is the canonical path without its leading slash and with backslashes, for
    // example "/tmp/x" becomes "Z:\tmp\x\Music", and it must map back to the canonical path plus
    // /Music.
    EXPECT_EQ(map.toLocal("Z:\\" + canonical.mid(1).replace('/', '\\') + "\\Music").value_or("<none>"),
              canonical + "/Music");
}
