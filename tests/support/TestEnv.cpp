/*
 * ScopedHome points HOME, the XDG folders and ZEM_REGISTRY at its own temporary folder, saving
 * each variable's earlier value the first time it is set so that the destructor can put it back or
 * unset it. The free helpers read and write files, find the build tree from ZEM_BUILD_DIR or the
 * working folder, and run the build's zemlisto-run, collecting its exit code and both output
 * streams.
 */
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <cstdlib>

namespace zemtest {

ScopedHome::ScopedHome() {
    const QByteArray home = dir_.path().toUtf8();
    setEnv("HOME", home);
    setEnv("XDG_CONFIG_HOME", home + "/.config");
    setEnv("XDG_DATA_HOME", home + "/.local/share");
    setEnv("XDG_CACHE_HOME", home + "/.cache");
    setEnv("XDG_RUNTIME_DIR", home + "/run");
    setEnv("ZEM_REGISTRY", home + "/.config/zem/HKEY_CURRENT_USER.reg");
    QDir().mkpath(dir_.path() + "/Documents");
    QDir().mkpath(dir_.path() + "/run");
    // The runtime folder is limited to its owner because XDG_RUNTIME_DIR is expected to be a
    // private folder with mode 0700.
    QFile::setPermissions(dir_.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

ScopedHome::~ScopedHome() {
    // A variable that was absent before the object was made is unset, not set to an empty value.
    for (auto& [name, value] : saved_) {
        if (value)
            setenv(name.constData(), value->constData(), 1);
        else
            unsetenv(name.constData());
    }
}

void ScopedHome::setEnv(const char* name, const QByteArray& value) {
    // Only the first call for a name records the old value, so setting the same variable twice
    // still restores what it was before the object existed.
    if (!saved_.count(name)) {
        const char* old = getenv(name);
        saved_[name] = old ? std::optional<QByteArray>(QByteArray(old)) : std::nullopt;
    }
    setenv(name, value.constData(), 1);
}

QString ScopedHome::documents() const { return dir_.path() + "/Documents"; }
QString ScopedHome::registryFile() const { return dir_.path() + "/.config/zem/HKEY_CURRENT_USER.reg"; }

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT here returns only from this helper; the test itself goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QString buildDir() {
    const char* dir = getenv("ZEM_BUILD_DIR");
    return dir ? QString::fromUtf8(dir) : QDir::currentPath();
}

CliResult runCommandLine(const QStringList& args, int timeoutMs) {
    QProcess p;
    p.start(buildDir() + "/bin/zemlisto-run", args);
    // The default timeout of 300000 ms allows a run up to five minutes.
    p.waitForFinished(timeoutMs);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace zemtest
