/*
 * Helpers shared by the engine tests. They run the mdbtools command-line programs and compare
 * their output with what the engine reads, build catalogue files through jet::JetWriter, and
 * change a file's bytes page by page to damage it. mdbExport goes through run and parseCsv, and
 * compareTableWithExport walks a recordset beside the parsed rows, matching each cell with
 * sameAsExport. The jetpages functions find pages and row offsets in a raw copy of a file; tests
 * change that copy with put16 or nameInUsageMap and write it back with writeAll. countingReader
 * writes a script that logs every reader start, and readerCalls reads that log.
 */
#include "tests/dao/JetTestSupport.h"

#include "tests/support/TestEnv.h"

#include <mdbtools.h>

#include <QDir>
#include <QFile>
#include <string_view>
#include <gtest/gtest.h>
#include <cctype>
#include <fstream>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace jettest {

// Runs the program found on PATH with these arguments and returns its standard output and exit
// code; standard error is not captured.
CommandResult run(const std::vector<std::string>& argv) {
    CommandResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        // In the child, standard output becomes the pipe's write end, and both original ends are
        // closed so that the parent sees end of file once the child exits.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails; _exit keeps the child from running the test process's
        // exit handlers.
        _exit(127);
    }
    // The parent must close its own write end, or read would never see end of file.
    close(fds[1]);
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, and a failed exec gives 127.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {
// Keeps empty pieces: "a\n\nb\n" split at '\n' gives "a", "", "b" and a last "", which mdbTables
// then drops.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}
}  // namespace

namespace {
// CSV as mdb-export writes it: text in double quotes (doubled inside), other
// values bare, rows ending in a line feed outside quotes.
std::vector<std::vector<std::string>> parseCsv(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (quoted) {
            // A doubled quote inside a quoted cell stands for one literal quote, and the second
            // quote is skipped.
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(cell);
            cell.clear();
        } else if (c == '\n') {
            row.push_back(cell);
            rows.push_back(row);
            row.clear();
            cell.clear();
        } else {
            cell += c;
        }
    }
    // Output without a final line feed still gives its last row.
    if (!row.empty() || !cell.empty()) {
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}
}  // namespace

Exported mdbExport(const std::string& file, const std::string& table) {
    const std::string dateFormat = "%Y-%m-%d %H:%M:%S";
    // -b hex prints binary columns as hex, and date and time columns both use the format
    // mdbDateText prints.
    CommandResult r = run({"mdb-export", "-b", "hex", "-D", dateFormat, "-T", dateFormat, file, table});
    Exported e;
    // A failed run or empty output gives an Exported with no header, which compareTableWithExport
    // reports as unreadable.
    if (r.exitCode != 0) return e;
    auto rows = parseCsv(r.out);
    if (rows.empty()) return e;
    e.header = rows.front();
    e.rows.assign(rows.begin() + 1, rows.end());
    return e;
}

std::vector<std::string> mdbTables(const std::string& file) {
    std::vector<std::string> tables;
    for (const std::string& t : split(run({"mdb-tables", "-1", file}).out, '\n'))
        if (!t.empty()) tables.push_back(t);
    return tables;
}

long mdbCount(const std::string& file, const std::string& table) {
    CommandResult r = run({"mdb-count", file, table});
    // std::stol throws if mdb-count exits with 0 but prints no number.
    return r.exitCode == 0 ? std::stol(r.out) : -1;
}

std::string mdbDateText(double days) {
    struct tm t {};
    // Uses libmdb's own date conversion, so a date number is printed the way mdb-export prints it.
    mdb_date_to_tm(days, &t);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
    return buf;
}

namespace {
std::string printed(const char* format, double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, d);
    return buf;
}
std::string lowerHex(const QByteArray& b) { return b.toHex().toStdString(); }
std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

QString MdbTextForm(const QString& text) {
    QString out;
    for (QChar c : text) out += c.isSurrogate() ? QChar('?') : c;
    return out;
}

bool sameAsExport(const DAOValue& v, const std::string& e) {
    constexpr size_t ExportTextLimit = 190000;  // mdb-export cuts long memo text near 200000 bytes
    switch (v.type()) {
    case DAOValue::Type::Null: return e.empty();
    case DAOValue::Type::Integer:
        // For yes/no columns the engine gives -1 for yes, while mdb-export may print 1.
        return std::to_string(v.toInt64()) == e || (v.toInt64() == -1 && e == "1");  // yes/no
    case DAOValue::Type::Double:
        // Accepts either 16 significant digits or the value rounded to single precision and
        // printed with 8 digits.
        return printed("%.16lg", v.toDouble()) == e || printed("%.8g", double(float(v.toDouble()))) == e;
    case DAOValue::Type::Date: return mdbDateText(v.toDouble()) == e;
    case DAOValue::Type::Text: {
        const std::string t = MdbTextForm(v.toText()).toStdString();
        // Past the limit the exported text is cut short, so the engine's text only has to start
        // with it.
        if (e.size() > ExportTextLimit) return t.rfind(e, 0) == 0;
        return t == e;
    }
    // Hex digits are compared in lower case on both sides.
    case DAOValue::Type::Bytes: return lowerHex(v.toBytes()) == lower(e);
    }
    return false;
}

// Returns an empty string when the column names, the column count, every cell and the row count
// all agree; otherwise it describes the first difference.
std::string compareTableWithExport(DAODatabase& db, const std::string& file, const std::string& table) {
    const Exported e = mdbExport(file, table);
    if (e.header.empty()) return "mdb-export could not read " + table;
    auto rs = db.OpenRecordset(QString::fromStdString("SELECT * FROM [" + table + "]"));
    const QStringList names = rs->ColumnNames();
    if (size_t(names.size()) != e.header.size())
        return table + ": " + std::to_string(names.size()) + " columns, mdb-export has " + std::to_string(e.header.size());
    for (size_t c = 0; c < e.header.size(); ++c)
        if (names[qsizetype(c)].toStdString() != e.header[c])
            return table + ": column " + names[qsizetype(c)].toStdString() + " vs " + e.header[c];
    size_t row = 0;
    for (; !rs->GetEOF(); rs->MoveNext(), ++row) {
        if (row >= e.rows.size()) return table + ": more rows than mdb-export";
        for (size_t c = 0; c < e.header.size(); ++c) {
            const DAOValue v = rs->GetCollect(names[qsizetype(c)]);
            // Cells missing from a short exported row are compared as empty.
            const std::string& x = c < e.rows[row].size() ? e.rows[row][c] : std::string();
            if (!sameAsExport(v, x))
                return table + " row " + std::to_string(row) + " column " + e.header[c] + ": engine '" +
                       v.toText().left(200).toStdString() + "' vs mdb-export '" + x.substr(0, 200) + "'";
        }
    }
    if (row != e.rows.size()) return table + ": " + std::to_string(row) + " rows, mdb-export has " + std::to_string(e.rows.size());
    return {};
}

// Adds every table of the catalogue schema except those named in without, and keeps each table's
// handle under its name.
CatalogueBuilder::CatalogueBuilder(const std::string& path, const std::set<std::string>& without) : writer_(path) {
    for (const jet::TableSchema& t : jet::catalogueSchema())
        if (!without.count(t.name)) handles_[t.name] = writer_.addTable(t.name, t.columns);
}

void CatalogueBuilder::add(const std::string& table, const std::vector<std::pair<std::string, jet::Value>>& values) {
    const jet::TableSchema* schema = nullptr;
    for (const auto& t : jet::catalogueSchema())
        if (t.name == table) schema = &t;
    // A schema table left out in the constructor counts as unknown here, just like a table the
    // schema lacks.
    if (!schema || !handles_.count(table)) throw jet::JetError("no table " + table + " in the catalogue layout");
    // Columns that are not given keep a default jet::Value. Given values go to their schema
    // position whatever their order here, and a column given twice keeps its last value.
    std::vector<jet::Value> row(schema->columns.size());
    for (const auto& [name, value] : values) {
        size_t i = 0;
        while (i < schema->columns.size() && schema->columns[i].name != name) ++i;
        if (i == schema->columns.size()) throw jet::JetError("no column " + name + " in " + table);
        row[i] = value;
    }
    writer_.addRow(handles_.at(table), row);
}

std::string writeAlbumsOnlyCatalogue(const QString& folder) {
    const std::string path = (folder + "/albums-only.mdb").toStdString();
    jet::JetWriter w(path);
    // One Album table with a single integer column and one row, AlbumID 1.
    w.addRow(w.addTable("Album", {{"AlbumID", jet::ColumnKind::LongInteger}}), {N(1)});
    w.finish();
    return path;
}

jet::Value N(int64_t n) { return jet::Value::integer(n); }
jet::Value T(const std::string& s) { return jet::Value::text(s); }
jet::Value B(bool b) { return jet::Value::boolean(b); }

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& bytes) {
    // Replaces any earlier contents of the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

namespace jetpages {

namespace {

uint32_t le32At(const std::string& file, size_t at) {
    uint32_t v = 0;
    // Little-endian: the byte at the given offset is the lowest.
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(file[at + size_t(i)])) << (8 * i);
    return v;
}

}  // namespace

uint32_t definitionPage(const std::string& file, const std::string& columnName) {
    const std::string name = jet::utf8ToUtf16le(columnName);
    // Pages 0 to 2 are never looked at, and a partial page at the end is ignored.
    for (size_t page = 3; (page + 1) * PageSize <= file.size(); ++page) {
        const std::string_view bytes(file.data() + page * PageSize, PageSize);
        // The first page whose first byte is 0x02 and that holds the column name in UTF-16LE. If
        // no page matches, the test is marked failed and 0 is returned.
        if (bytes[0] == 0x02 && bytes.find(name) != std::string_view::npos) return uint32_t(page);
    }
    ADD_FAILURE() << "no definition page with a column " << columnName;
    return 0;
}

std::vector<uint32_t> dataPages(const std::string& file, uint32_t definition) {
    std::vector<uint32_t> pages;
    for (size_t page = 3; (page + 1) * PageSize <= file.size(); ++page)
        if (file[page * PageSize] == 0x01 && le32At(file, page * PageSize + 4) == definition)
            pages.push_back(uint32_t(page));
    return pages;
}

// Offsets are 16-bit entries that follow the 16-bit row count, so row 0's entry is at RowCountAt +
// 2 and row 1's at RowCountAt + 4.
size_t rowOffsetAt(uint32_t page, unsigned row) { return page * PageSize + RowCountAt + 2 + 2 * row; }

size_t rowAt(const std::string& file, uint32_t page, unsigned row) {
    const size_t at = rowOffsetAt(page, row);
    // Only the low 13 bits (0x1fff) give the row's offset in its page. The higher bits, where the
    // tests set 0x4000 and 0x8000, are masked off.
    return page * PageSize + ((uint8_t(file[at]) | uint8_t(file[at + 1]) << 8) & 0x1fff);
}

void put16(std::string& file, size_t at, uint16_t value) {
    file[at] = char(value & 0xff);
    file[at + 1] = char(value >> 8);
}

void nameInUsageMap(std::string& file, uint32_t definition, uint32_t page) {
    constexpr size_t UsageMapAt = 55;  // of a Jet 4 definition page: the map's page and row
    // The upper 24 bits give the page holding the map, and the low 8 bits give its row on that
    // page.
    const uint32_t pageRow = le32At(file, definition * PageSize + UsageMapAt);
    const uint32_t mapPage = pageRow >> 8;
    const unsigned row = pageRow & 0xff;
    const size_t start = rowAt(file, mapPage, row);
    // A row ends where the row before it starts, and row 0 ends at the end of the page.
    const size_t end = row == 0 ? (mapPage + 1) * PageSize : rowAt(file, mapPage, row - 1);
    ASSERT_EQ(file[start], '\0') << "not a map kept in its row";
    // After the leading zero byte comes, in 4 bytes, the first page the map covers; from start + 5
    // there is one bit per page.
    const uint32_t first = le32At(file, start + 1);
    // Example: with first 100 and page 117, bit 17 is bit 1 of the byte at start + 5 + 2.
    const size_t bit = page - first;
    // A failed ASSERT returns from this void function and leaves the file unchanged.
    ASSERT_TRUE(page >= first && start + 5 + bit / 8 < end) << "page " << page << " lies outside the map";
    file[start + 5 + bit / 8] = char(file[start + 5 + bit / 8] | 1 << (bit % 8));
}

}  // namespace jetpages

QString countingReader(const QString& folder, const QString& counter) {
    const QString wrapper = folder + "/counting-reader";
    QFile script(wrapper);
    // Returns an empty path when the script cannot be written.
    if (!script.open(QIODevice::WriteOnly)) return {};
    // The script appends its arguments, each followed by a tab, as one line to the counter file,
    // then replaces itself with the built zem-jetread given the same arguments.
    script.write(("#!/bin/sh\n{ printf '%s\\t' \"$@\"; echo; } >> '" + counter + "'\nexec '" +
                  QString::fromStdString(buildProgram("dao/zem-jetread")) + "' \"$@\"\n")
                     .toUtf8());
    script.close();
    // Read, write and execute for the owner only, which is enough for the test process to run it.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return wrapper;
}

// Counts the lines in the counter file; this is 0 when the file does not exist.
int readerStarts(const QString& counter) { return int(readerCalls(counter).size()); }

QStringList readerCalls(const QString& counter) {
    QFile starts(counter);
    if (!starts.open(QIODevice::ReadOnly)) return {};
    QStringList calls = QString::fromUtf8(starts.readAll()).split('\n');
    // The file ends in a line feed, so splitting it leaves an empty last piece.
    calls.removeLast();  // after the last line's end
    return calls;
}

std::string buildProgram(const std::string& relativePath) {
    return (zemtest::buildDir() + "/" + QString::fromStdString(relativePath)).toStdString();
}

std::string realFixturesDir() {
    const QString dir = QString(ZEM_SOURCE_DIR) + "/../shared/fixtures/jet";
    // Empty when the shared fixture folder beside the source tree is missing, which the tests take
    // as a reason to skip.
    return QDir(dir).exists() ? QDir(dir).canonicalPath().toStdString() : std::string();
}

}  // namespace jettest
