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
    std::fprintf(stderr, "usage: zem-jetread catalogue FILE\n       zem-jetread table FILE TABLE [--rows COLUMN=FIRST-LAST,...]... [COLUMN...]\n");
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
        std::vector<jetreader::RowFilter> rows;
        for (int i = 4; i < argc; ++i) {
            std::string word = argv[i];
            std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            if (word != "--rows") {
                wanted.push_back(word);
                continue;
            }
            // --rows COLUMN=RANGES
            const std::string filter = i + 1 < argc ? std::string(argv[++i]) : std::string();
            const size_t equals = filter.find('=');
            jetreader::RowFilter f;
            if (equals == std::string::npos || !jetreader::parseRanges(filter.substr(equals + 1), f.ranges))
                return usage();
            f.column = word = filter.substr(0, equals);
            std::transform(f.column.begin(), f.column.end(), f.column.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            rows.push_back(f);
        }
        rc = jetreader::writeTable(argv[2], argv[3], wanted, rows, stdout, error);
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
