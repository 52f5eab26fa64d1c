// zem-jetwrite: writes a Jet 4 .mdb file from a JSON table description.
#include "tools/jet/JetDescription.h"
#include "tools/jet/JetWriter.h"

#include <QFile>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Exactly one argument, whatever it is, prints the help to stdout and exits 0; any other
    // count, or --help followed by a second argument, prints it to stderr with status 2.
    if (argc != 3 || !std::strcmp(argv[1], "--help")) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: zem-jetwrite DESCRIPTION.json OUTPUT.mdb\n"
                     "Writes a Jet 4 database from a JSON description of tables, columns and rows.\n");
        return argc == 2 ? 0 : 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zem-jetwrite: cannot read %s\n", argv[1]);
        return 1;
    }
    // Only JetError is turned into a message; any other exception escapes main uncaught.
    try {
        jet::writeDescription(in.readAll(), QString::fromLocal8Bit(argv[2]));
    } catch (const jet::JetError& e) {
        std::fprintf(stderr, "zem-jetwrite: %s\n", e.what());
        return 1;
    }
    return 0;
}
