#pragma once
// Writes Jet 4 (Access 2000) database files: tables of plain columns, no
// indexes, read back by any Jet reader. Rows are streamed to disk page by
// page, so tables of millions of rows and files of several GB need little
// memory.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace jet {

enum class ColumnKind { YesNo, Byte, Integer, LongInteger, Double, DateTime, Text, Memo, LongBinary };

struct Column {
    std::string name;
    ColumnKind kind = ColumnKind::LongInteger;
    int textLength = 255;  // characters; Text columns only (1..255)
};

// One cell. Text and Memo hold UTF-8; LongBinary holds raw bytes; DateTime
// holds days since 1899-12-30 (the fraction is the time of day).
struct Value {
    enum class Kind { Null, Bool, Int, Double, Text, Binary } kind = Kind::Null;
    int64_t i = 0;
    double d = 0;
    std::string bytes;

    static Value null() { return {}; }
    static Value boolean(bool b) { Value v; v.kind = Kind::Bool; v.i = b; return v; }
    static Value integer(int64_t n) { Value v; v.kind = Kind::Int; v.i = n; return v; }
    static Value real(double x) { Value v; v.kind = Kind::Double; v.d = x; return v; }
    static Value text(std::string s) { Value v; v.kind = Kind::Text; v.bytes = std::move(s); return v; }
    static Value binary(std::string b) { Value v; v.kind = Kind::Binary; v.bytes = std::move(b); return v; }
};

class JetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class UsageMapStyle { Automatic, AlwaysIndirect };

class JetWriter {
public:
    static constexpr int PageSize = 4096;

    // Creates (or replaces) the file. Throws JetError when it cannot.
    explicit JetWriter(const std::string& path, UsageMapStyle maps = UsageMapStyle::Automatic);
    ~JetWriter();
    JetWriter(const JetWriter&) = delete;
    JetWriter& operator=(const JetWriter&) = delete;

    // Returns a handle for addRow. Table names are unique ignoring case.
    int addTable(const std::string& name, const std::vector<Column>& columns);
    void addRow(int table, const std::vector<Value>& values);

    // Writes the table definitions, usage maps and catalogue, and closes the file.
    void finish();

    uint64_t pagesWritten() const { return nextPage_; }

private:
    struct Table;
    struct PageBuffer;

    uint32_t allocatePage();
    void writePage(uint32_t page, const std::vector<uint8_t>& bytes);
    std::string encodeRow(Table& t, const std::vector<Value>& values);
    std::string encodeLongValue(const std::string& data);
    uint32_t storeLongValueRow(const std::string& row);
    void appendRow(Table& t, const std::string& row);
    void flushDataPage(Table& t);
    void flushLvalPage();
    uint32_t storeMapRow(const std::string& row);
    std::string usageMapRow(const std::vector<uint32_t>& pages);
    void writeTableDefinition(Table& t, uint32_t usageMap, uint32_t freeMap);
    void writeHeaderPage();
    void closeFile();

    std::FILE* file_ = nullptr;
    std::string path_;
    UsageMapStyle maps_;
    uint32_t nextPage_ = 3;  // 0 header, 1 global map, 2 catalogue definition
    std::vector<std::unique_ptr<Table>> tables_;
    std::unique_ptr<PageBuffer> lval_;
    std::unique_ptr<PageBuffer> mapPage_;
    bool finished_ = false;
};

// UTF-8 to UTF-16LE bytes; throws JetError on malformed input.
std::string utf8ToUtf16le(const std::string& utf8);

}  // namespace jet
