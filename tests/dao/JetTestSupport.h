#pragma once
// Helpers shared by the catalogue engine and Jet writer tests: running
// mdbtools' command-line tools, comparing engine values with their output,
// and building small catalogues row by row.

#include "dao/DAO.h"
#include "tools/jet/CatalogueSchema.h"
#include "tools/jet/JetWriter.h"

#include <QString>
#include <QStringList>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace jettest {

struct CommandResult {
    int exitCode = -1;
    std::string out;
};

// Runs a program with arguments (no shell) and collects its standard output.
CommandResult run(const std::vector<std::string>& argv);

struct Exported {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// mdb-export of one table: NULL and empty text both come out empty, dates
// as "%Y-%m-%d %H:%M:%S", binary values in hex.
Exported mdbExport(const std::string& file, const std::string& table);
std::vector<std::string> mdbTables(const std::string& file);
long mdbCount(const std::string& file, const std::string& table);

// A date as mdbtools prints it with the format above.
std::string mdbDateText(double days);

// Text as mdbtools prints it: it reads Jet text as UCS-2, so each half of a
// character beyond the first 65536 comes out as "?".
QString MdbTextForm(const QString& text);

// Whether an engine value is what mdb-export printed for it.
bool sameAsExport(const DAOValue& value, const std::string& exported);

// Compares every row and column of the table as read by the engine with
// mdb-export; returns a description of the first difference, or "".
std::string compareTableWithExport(DAODatabase& db, const std::string& file, const std::string& table);

// Builds a catalogue with every table of the host's layout (but those left
// out); rows name only the columns they set, the others are NULL.
class CatalogueBuilder {
public:
    explicit CatalogueBuilder(const std::string& path, const std::set<std::string>& without = {});
    void add(const std::string& table, const std::vector<std::pair<std::string, jet::Value>>& values);
    void finish() { writer_.finish(); }

private:
    jet::JetWriter writer_;
    std::map<std::string, int> handles_;
};

// A catalogue with one table, Album, holding the single AlbumID 1: the
// statements on any other table or column cannot run on it.
std::string writeAlbumsOnlyCatalogue(const QString& folder);

jet::Value N(int64_t n);
jet::Value T(const std::string& s);
jet::Value B(bool b);

// A file's bytes, whole; and a file written with exactly these bytes.
std::string readAll(const std::string& path);
void writeAll(const std::string& path, const std::string& bytes);

// Damaged copies of a Jet 4 file written by the project's writer, made by
// changing bytes of its pages. Pages are found by their contents: a table's
// definition page by the name of one of its columns, its data pages by the
// definition page they name.
namespace jetpages {
constexpr size_t PageSize = 4096;
constexpr size_t RowCountAt = 12;  // the row count of a data page; row offsets follow it
uint32_t definitionPage(const std::string& file, const std::string& columnName);
std::vector<uint32_t> dataPages(const std::string& file, uint32_t definition);
// Where the offset of row `row` (from 0) of a data page lies in the file.
size_t rowOffsetAt(uint32_t page, unsigned row);
// Where the row itself starts.
size_t rowAt(const std::string& file, uint32_t page, unsigned row);
void put16(std::string& file, size_t at, uint16_t value);
// Sets the bit of `page` in the table's usage map; the map must be one the
// writer keeps in the row itself (a start page and a bitmap) and reach `page`.
void nameInUsageMap(std::string& file, uint32_t definition, uint32_t page);
}  // namespace jetpages

// A script in `folder` that runs the built reader and adds a line with its
// arguments to the file `counter` at each start; set it as ZEM_JETREAD to
// count the starts.
QString countingReader(const QString& folder, const QString& counter);
// The lines of that file: how often the reader was started.
int readerStarts(const QString& counter);
// The arguments of each start, each followed by a tab.
QStringList readerCalls(const QString& counter);

// Paths of the programs built with the tests.
std::string buildProgram(const std::string& relativePath);
// The folder of Access-made files, or "" when it is not there.
std::string realFixturesDir();

}  // namespace jettest
