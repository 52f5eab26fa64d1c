/*
 * Helpers the sync tests share, keeping no state between calls beyond a FatImage's path. A
 * catalogue is generated with its audio files, and its music folder is stored in the test home's
 * settings. A sync is run in process by loading the target's manifest, planning against it and
 * executing the plan, and its effect is judged by snapshots of the target tree and by a playlist's
 * path lines. The FAT32 image is formatted once in its constructor and is afterwards written and
 * listed only through mtools, each tool started with a fixed environment.
 */
#include "tests/sync/SyncTestSupport.h"

#include "platform/RegistryHive.h"
#include "platform/RegistryIniFile.h"
#include "tests/support/TestEnv.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace synctest {

Catalogue MakeCatalogue(const zemtest::ScopedHome& home, int albums, int seed) {
    Catalogue c{home.path() + "/cat.mdb", home.path() + "/music"};
    jet::CatalogueOptions options;
    options.seed = uint64_t(seed);
    options.albums = albums;
    options.audioDir = c.music.toStdString();
    jet::generateCatalogue(c.file.toStdString(), options);
    // Stored under the host's key in the home's registry file, so code that reads the host's
    // Config settings sees the generated music folder.
    platform::RegistryIniFile host(std::make_shared<platform::RegistryHive>(home.registryFile()),
                                   "Software\\Fnp\\CATraxx");
    host.WriteString("Config", "DefaultFolderAudio", c.music);
    return c;
}

QMap<QString, QString> TreeState(const QString& folder) {
    QMap<QString, QString> state;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString rel = QDir(folder).relativeFilePath(info.filePath());
        // Size, modification time in ms and an MD5 of the contents, so a rewrite with equal size
        // and time still changes the state; a folder only records that it exists.
        state[rel] = info.isDir() ? QStringLiteral("folder")
                                  : QStringLiteral("%1 %2 %3")
                                        .arg(info.size())
                                        .arg(info.lastModified().toMSecsSinceEpoch())
                                        .arg(QString::fromLatin1(QCryptographicHash::hash(zemtest::readFile(info.filePath()),
                                                                                          QCryptographicHash::Md5)
                                                                     .toHex()));
    }
    return state;
}

TSyncOutcome SyncOnce(const QList<TSyncGroup>& groups, const TSyncOptions& options, TRunReporter& reporter) {
    TSyncManifest manifest;
    QString error;
    // A manifest that fails to load fails the test, but the sync still runs with whatever the
    // manifest then holds.
    EXPECT_TRUE(manifest.Load(options.Target, error)) << error;
    TSyncOutcome outcome;
    outcome.Plan = MakeSyncPlan(groups, manifest, options);
    TSyncExecutor executor(options, reporter);
    outcome.Result = executor.Run(outcome.Plan);
    return outcome;
}

QStringList PlaylistLines(const QString& playlist) {
    QStringList lines;
    // Splitting on \r?\n accepts both line ends; blank lines and lines starting with # are
    // dropped.
    for (const QString& line : QString::fromUtf8(zemtest::readFile(playlist)).split(QRegularExpression("\r?\n")))
        if (!line.isEmpty() && !line.startsWith('#'))
            lines << line;
    return lines;
}

namespace {
QProcess::ExitStatus runMtools(const QString& program, const QStringList& args, int& code, QString* out = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // MTOOLS_SKIP_CHECK turns off mtools' consistency checks of the image, and the UTF-8 locale
    // lets non-ASCII names pass in and out as UTF-8, matching the fromUtf8 decoding below.
    env.insert("MTOOLS_SKIP_CHECK", "1");
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(60000);
    // The exit code is read whether or not the tool ended within the minute; callers ignore the
    // returned exit status.
    code = p.exitCode();
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus();
}
}  // namespace

FatImage::FatImage(const QString& path) : image_(path) {
    // -C makes mkfs.fat create the image file itself, so any earlier image at the path is removed
    // first; 65536 blocks of 1 KiB give a 64 MiB image.
    QFile::remove(path);
    QProcess mkfs;
    mkfs.start("mkfs.fat", {"-F", "32", "-C", path, "65536"});
    mkfs.waitForFinished(60000);
    EXPECT_EQ(mkfs.exitCode(), 0) << mkfs.readAllStandardError().toStdString();
}

QString FatImage::listing() {
    int code = 0;
    QString out;
    // -/ lists recursively and -b prints bare paths, one per line, in the form ::/folder/name.
    runMtools("mdir", {"-i", image_, "-/", "-b", "::"}, code, &out);
    return out;
}

bool FatImage::TakesExactly(const QString& path) {
    const QStringList parts = path.split('/');
    QString folder;
    int code = 0;
    // Makes each folder on the way, one level at a time; the last part is the file.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        folder += (i ? "/" : "") + parts[i];
        runMtools("mmd", {"-i", image_, "-D", "s", "::" + folder}, code);  // an existing folder is fine
    }
    const QString small = image_ + ".file";
    zemtest::writeFile(small, "x");
    // Only mcopy's exit code decides, since it overwrites the code left by the last mmd; a name
    // that mtools stored altered fails the exact match in the listing.
    runMtools("mcopy", {"-i", image_, "-D", "s", small, "::" + path}, code);
    return code == 0 && listing().split('\n').contains("::/" + path);
}

}  // namespace synctest
