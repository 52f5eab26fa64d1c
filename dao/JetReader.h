#pragma once
// Reads Jet and Access files with libmdb and writes what it finds as the
// byte stream of JetWire.h. Runs inside the separate reader process, so
// that damaged files cannot take the program down with them.

#include <cstdio>
#include <string>
#include <vector>

namespace jetreader {

// Each returns 0 on success; otherwise writes a one-line reason to `error`.
int writeCatalogue(const std::string& path, std::FILE* out, std::string& error);
// `wanted`: the columns whose values are written (lower case; none: all).
int writeTable(const std::string& path, const std::string& table, const std::vector<std::string>& wanted,
               std::FILE* out, std::string& error);

}  // namespace jetreader
