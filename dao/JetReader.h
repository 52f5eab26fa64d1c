#pragma once
// Reads Jet and Access files with libmdb and writes what it finds as the
// byte stream of JetWire.h. Runs inside the separate reader process, so
// that damaged files cannot take the program down with them.

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace jetreader {

// Each returns 0 on success; otherwise writes a one-line reason to `error`.
int writeCatalogue(const std::string& path, std::FILE* out, std::string& error);
// The rows a table gives: those whose value in an integer column lies in
// one of the ranges (inclusive, ascending, apart).
struct RowFilter {
    std::string column;  // lower case
    std::vector<std::pair<int64_t, int64_t>> ranges;
};
// "4-9,12" into ranges; false when the text is not of that form.
bool parseRanges(const std::string& text, std::vector<std::pair<int64_t, int64_t>>& ranges);

// `wanted`: the columns whose values are written (lower case; none: all).
// `rows`: the first filter whose column the table has (as an integer
// column) chooses its rows; none of them: all rows.
int writeTable(const std::string& path, const std::string& table, const std::vector<std::string>& wanted,
               const std::vector<RowFilter>& rows, std::FILE* out, std::string& error);

}  // namespace jetreader
