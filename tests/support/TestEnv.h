#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QByteArray>
#include <map>
#include <optional>

namespace zemtest {

// Points HOME, XDG_* and ZEM_REGISTRY at a fresh temporary folder for the
// lifetime of the object and restores the previous values afterwards, so a
// test never reads or writes the real user's settings or documents.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    QString path() const { return dir_.path(); }
    QString documents() const;      // the documents folder the program will use
    QString registryFile() const;   // the hive file the program will use

private:
    void setEnv(const char* name, const QByteArray& value);
    QTemporaryDir dir_;
    std::map<QByteArray, std::optional<QByteArray>> saved_;
};

// Folder of the build tree (for helper programs such as the stand-in host).
QString buildDir();

// A file's bytes, or "<missing>" when it cannot be read.
QByteArray readFile(const QString& path);
// Writes a file, making its folder first.
void writeFile(const QString& path, const QByteArray& bytes);

// What a run of the build's zemlisto-run printed, and how it ended.
struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};
CliResult runCommandLine(const QStringList& args, int timeoutMs = 300000);

}  // namespace zemtest

// Readable QString values in test failure messages.
#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
