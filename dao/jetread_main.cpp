// zem-jetread: the catalogue engine's reader process. It reads a Jet or
// Access file with libmdb and writes the table list or one table's rows to
// standard output; the engine starts it for each file and table it needs.
#include "dao/JetReader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>
#include <cstring>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: zem-jetread catalogue FILE\n       zem-jetread table FILE TABLE [COLUMN...]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    std::string error;
    int rc;
    if (argc == 3 && !std::strcmp(argv[1], "catalogue")) {
        rc = jetreader::writeCatalogue(argv[2], stdout, error);
    } else if (argc >= 4 && !std::strcmp(argv[1], "table")) {
        std::vector<std::string> wanted;
        for (int i = 4; i < argc; ++i) {
            std::string column = argv[i];
            std::transform(column.begin(), column.end(), column.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            wanted.push_back(column);
        }
        rc = jetreader::writeTable(argv[2], argv[3], wanted, stdout, error);
    } else {
        return usage();
    }
    if (rc != 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "\nzem-jetread: %s\n", error.empty() ? "reading failed" : error.c_str());
        return 1;
    }
    return 0;
}
