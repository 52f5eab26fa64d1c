// Times what the program's start asks of the settings file: opening the
// three stores the data module opens (each makes sure its key exists) and
// then reading settings one by one, as the window and the runs read them.
//
//   zem-bench-settings HIVE [READS]
//
// HIVE is a registry export file of any size; it is read, never changed
// (its keys exist already, so opening a store writes nothing).

#include "platform/RegistryIniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long peakResidentKilobytes() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// What the process holds now ("VmRSS" of /proc/self/status), in kilobytes.
long residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s HIVE [READS]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int reads = argc == 3 ? std::atoi(argv[2]) : 200;
    if (!QFileInfo(path).isFile()) {
        std::fprintf(stderr, "%s: no such file\n", argv[1]);
        return 2;
    }
    const QStringList names = {"LogMode", "Encoding", "LastSelectedFolder", "CheckUpdates", "PathForm"};

    const Clock::time_point start = Clock::now();
    auto hive = std::make_shared<platform::RegistryHive>(path);
    platform::RegistryIniFile program(hive, QStringLiteral("Software\\ZEM\\ZEMlisto"));
    platform::RegistryIniFile host(hive, QStringLiteral("Software\\Fnp\\CATraxx"));
    platform::RegistryIniFile common(hive, QStringLiteral("Software\\ZEM\\Common"));
    const double opened = millisecondsSince(start);

    const Clock::time_point firstStart = Clock::now();
    const QString first = program.ReadString(QString(), names.first(), QString());
    const double firstRead = millisecondsSince(firstStart);

    const Clock::time_point readsStart = Clock::now();
    int found = 0;
    for (int n = 0; n < reads; ++n)
        found += program.ValueExists(QString(), names.at(n % names.size())) ? 1 : 0;
    const double allReads = millisecondsSince(readsStart);

    std::printf("%s: %lld bytes\n", argv[1], static_cast<long long>(QFileInfo(path).size()));
    std::printf("  three stores opened    %10.1f ms\n", opened);
    std::printf("  first read             %10.1f ms (LogMode=\"%s\")\n", firstRead, qPrintable(first));
    std::printf("  %5d further reads     %10.1f ms (%.3f ms each, %d found)\n", reads, allReads,
                reads ? allReads / reads : 0.0, found);
    std::printf("  total                  %10.1f ms, memory %ld MB (peak %ld MB)\n", millisecondsSince(start),
                residentKilobytes() / 1024, peakResidentKilobytes() / 1024);
    return 0;
}
