// Helper process for the concurrency test: writes <count> values named
// <prefix><n> into one key of the hive, each through its own locked update,
// plus one integer per value through the ini store.
#include "platform/RegistryHive.h"
#include "platform/RegistryIniFile.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s HIVE PREFIX COUNT\n", argv[0]);
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    auto hive = std::make_shared<platform::RegistryHive>(QString::fromLocal8Bit(argv[1]));
    platform::RegistryIniFile ini(hive, QStringLiteral("Software\\ZEM\\Concurrent"));
    for (int n = 0; n < count; ++n) {
        const QString name = prefix + QString::number(n);
        if (!hive->setValue(QStringLiteral("Software\\ZEM\\Concurrent"), name, platform::RegValue::string(name)))
            return 1;
        if (!ini.WriteInteger(QStringLiteral("Numbers"), name, n))
            return 1;
    }
    return 0;
}
