// Files of the Jet writer read back by mdbtools' own tools and by the
// catalogue engine, value for value.
#include "dao/DAO.h"
#include "tests/dao/JetTestSupport.h"
#include "tools/jet/JetWriter.h"

#include <mdbtools.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <filesystem>

using namespace jettest;
using jet::Column;
using jet::ColumnKind;
using jet::Value;

namespace {

// Builds long texts for the memo and text cases, up to 600,000 bytes for one memo below.
std::string repeatText(const std::string& unit, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i) s += unit;
    return s;
}

// Deterministic filler: each byte mixes the index, the salt and index/251, so the salts give
// different content and the i/251 term shifts the pattern past a plain 256-byte cycle. Example:
// i=1, salt=2 gives 131+14+0 = 145.
std::string bytesOf(size_t n, int salt) {
    std::string b(n, '\0');
    for (size_t i = 0; i < n; ++i) b[i] = char((i * 131 + size_t(salt) * 7 + i / 251) & 0xff);
    return b;
}

// Upper-case hex, the form in which the tests expect mdb-export to print binary cells.
std::string hex(const std::string& b) { return QByteArray::fromStdString(b).toHex().toUpper().toStdString(); }

// Text mdb-export should print for a written value in a column of this kind: yes/no prints 1 or 0,
// with null counting as 0; dates go through mdbDateText; text goes through MdbTextForm; binary
// becomes hex.
std::string exportedText(const Value& v, ColumnKind kind) {
    if (kind == ColumnKind::YesNo) return v.kind != Value::Kind::Null && v.i ? "1" : "0";
    switch (v.kind) {
    case Value::Kind::Null: return "";
    case Value::Kind::Bool:
    case Value::Kind::Int: return std::to_string(v.i);
    case Value::Kind::Double: {
        if (kind == ColumnKind::DateTime) return mdbDateText(v.d);
        char buf[64];
        // 16 significant digits with trailing zeros dropped, so 0.1 prints as 0.1 and
        // 3.141592653589793 keeps all its digits.
        std::snprintf(buf, sizeof buf, "%.16lg", v.d);
        return buf;
    }
    case Value::Kind::Text: return MdbTextForm(QString::fromStdString(v.bytes)).toStdString();
    case Value::Kind::Binary: return hex(v.bytes);
    }
    return "";
}

// Value the engine should return for what was written: yes/no reads as -1 for true and 0
// otherwise, a double in a DateTime column as a date, and null as an empty DAOValue.
DAOValue engineValue(const Value& v, ColumnKind kind) {
    if (kind == ColumnKind::YesNo) return DAOValue::fromInteger(v.kind != Value::Kind::Null && v.i ? -1 : 0);
    switch (v.kind) {
    case Value::Kind::Null: return {};
    case Value::Kind::Bool:
    case Value::Kind::Int: return DAOValue::fromInteger(v.i);
    case Value::Kind::Double: return kind == ColumnKind::DateTime ? DAOValue::fromDate(v.d) : DAOValue::fromDouble(v.d);
    case Value::Kind::Text: return DAOValue::fromText(QString::fromStdString(v.bytes));
    case Value::Kind::Binary: return DAOValue::fromBytes(QByteArray::fromStdString(v.bytes));
    }
    return {};
}

bool sameEngineValue(const DAOValue& a, const DAOValue& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case DAOValue::Type::Null: return true;
    case DAOValue::Type::Bytes: return a.toBytes() == b.toBytes();
    case DAOValue::Type::Text: return a.toText() == b.toText();
    default: return a.toDouble() == b.toDouble();
    }
}

// Type names as mdb-schema prints them; expectReadBackEverywhere searches the schema output for
// each one.
const char* schemaTypeName(ColumnKind k) {
    switch (k) {
    case ColumnKind::YesNo: return "Boolean";
    case ColumnKind::Byte: return "Byte";
    case ColumnKind::Integer: return "Integer";
    case ColumnKind::LongInteger: return "Long Integer";
    case ColumnKind::Double: return "Double";
    case ColumnKind::DateTime: return "DateTime";
    case ColumnKind::Text: return "Text";
    case ColumnKind::Memo: return "Memo/Hyperlink";
    case ColumnKind::LongBinary: return "OLE";
    }
    return "";
}

struct TableData {
    std::string name;
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
};

// EveryKind has one column of each kind and rows at the edges of each range: an all-null row,
// empty strings, the integer limits, 255-character text, memos from 32 to 600,000 bytes and a
// 500,000-byte picture. Second Table has 700 rows, far more than EveryKind.
std::vector<TableData> everyKindTables() {
    const std::vector<Column> columns = {
        {"Flag", ColumnKind::YesNo},     {"Small", ColumnKind::Byte},      {"Medium", ColumnKind::Integer},
        {"Large", ColumnKind::LongInteger}, {"Amount", ColumnKind::Double}, {"When", ColumnKind::DateTime},
        {"Name", ColumnKind::Text, 255}, {"Notes", ColumnKind::Memo},      {"Picture", ColumnKind::LongBinary}};
    const std::string accents = "Ünïcödé ✓ 😀 ";
    std::vector<std::vector<Value>> rows = {
        {Value::null(), Value::null(), Value::null(), Value::null(), Value::null(), Value::null(), Value::null(),
         Value::null(), Value::null()},
        {Value::boolean(true), Value::integer(0), Value::integer(-32768), Value::integer(INT32_MIN), Value::real(-1.5e300),
         Value::real(-1.25), Value::text(""), Value::text(""), Value::binary("")},
        {Value::boolean(false), Value::integer(255), Value::integer(32767), Value::integer(INT32_MAX),
         Value::real(3.141592653589793), Value::real(44000.5), Value::text(accents), Value::text(repeatText("a", 32)),
         Value::binary(bytesOf(64, 1))},
        {Value::boolean(true), Value::integer(7), Value::integer(-1), Value::integer(-1), Value::real(0.1),
         Value::real(2.0), Value::text(repeatText("x", 255)), Value::text(repeatText("a", 33)),
         Value::binary(bytesOf(65, 2))},
        {Value::boolean(true), Value::integer(1), Value::integer(1), Value::integer(123456), Value::real(1e-300),
         Value::real(73050.999988426), Value::text("line\r\nbreak \"quoted\", comma"),
         Value::text(repeatText("Memo text é ✓\r\n", 2000)), Value::binary(bytesOf(4000, 3))},
        {Value::boolean(false), Value::null(), Value::null(), Value::null(), Value::null(), Value::null(),
         Value::text(repeatText(accents, 15)), Value::text(repeatText("Long memo, ", 15000)),
         Value::binary(bytesOf(500000, 4))},
        {Value::boolean(true), Value::integer(3), Value::integer(3), Value::integer(3), Value::real(3), Value::real(3),
         Value::text("big"), Value::text(repeatText("Very long memo ", 40000)), Value::binary(bytesOf(4080, 5))},
    };
    // Every fifth row gets a memo of i 'n' characters, so row 0 gets an empty one and row 695 one
    // of 695 characters; the other rows hold null.
    std::vector<std::vector<Value>> second;
    for (int i = 0; i < 700; ++i)
        second.push_back({Value::integer(i), Value::text("row " + std::to_string(i)),
                          i % 5 ? Value::null() : Value::text(repeatText("n", size_t(i)))});
    return {{"EveryKind", columns, rows},
            {"Second Table", {{"ID", ColumnKind::LongInteger}, {"Label", ColumnKind::Text, 20}, {"Info", ColumnKind::Memo}},
             second}};
}

// Writes the tables with their rows interleaved, so their pages mix in the file.
void writeTables(const std::string& path, const std::vector<TableData>& tables, jet::UsageMapStyle maps) {
    // Every table is declared before the first row is written; the handles index the tables in the
    // order of the vector.
    jet::JetWriter w(path, maps);
    std::vector<int> handles;
    for (const auto& t : tables) handles.push_back(w.addTable(t.name, t.columns));
    size_t most = 0;
    for (const auto& t : tables) most = std::max(most, t.rows.size());
    // Round robin: row r of each table in turn up to the longest table, skipping tables whose rows
    // have run out.
    for (size_t r = 0; r < most; ++r)
        for (size_t t = 0; t < tables.size(); ++t)
            if (r < tables[t].rows.size()) w.addRow(handles[t], tables[t].rows[r]);
    // The file is completed here; the readers run only after this call.
    w.finish();
}

void expectReadBackEverywhere(const std::string& path, const std::vector<TableData>& tables) {
    // Checks a written file three ways: mdb-schema must list each column with its type, mdb-export
    // must print each cell's expected text, and the engine must return each cell's expected value.
    // The engine must also report version 4.0.
    const std::string schema = run({"mdb-schema", path}).out;
    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path));
    EXPECT_EQ(db->GetVersion(), "4.0");
    for (const TableData& t : tables) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(mdbCount(path, t.name), long(t.rows.size()));
        for (const Column& c : t.columns) {
            // mdb-schema prints a column as its bracketed name, three tabs and the type name; the
            // search relies on that exact spacing.
            const std::string line = "[" + c.name + "]\t\t\t" + schemaTypeName(c.kind);
            EXPECT_NE(schema.find(line), std::string::npos) << line;
        }
        const Exported e = mdbExport(path, t.name);
        ASSERT_EQ(e.rows.size(), t.rows.size());
        auto rs = db->OpenRecordset(QString::fromStdString("SELECT * FROM [" + t.name + "]"));
        // The recordset advances with the row index, so the engine must return rows in the order
        // they were written.
        for (size_t r = 0; r < t.rows.size(); ++r, rs->MoveNext()) {
            ASSERT_FALSE(rs->GetEOF());
            for (size_t c = 0; c < t.columns.size(); ++c) {
                const Column& col = t.columns[c];
                const Value& v = t.rows[r][c];
                const std::string expected = exportedText(v, col.kind);
                const std::string& got = e.rows[r][c];
                if (got.size() > 190000)  // mdb-export stops long memo text near its 200000-byte buffer
                    EXPECT_EQ(expected.rfind(got, 0), 0u) << "row " << r << " " << col.name;
                else
                    EXPECT_EQ(got, expected) << "row " << r << " " << col.name;
                EXPECT_TRUE(sameEngineValue(rs->GetCollect(QString::fromStdString(col.name)), engineValue(v, col.kind)))
                    << "row " << r << " " << col.name;
            }
        }
        // The engine must return no rows beyond those written.
        EXPECT_TRUE(rs->GetEOF());
    }
}

TEST(JetWriter, EveryColumnKindReadsBackUnchanged) {
    QTemporaryDir dir;
    const auto tables = everyKindTables();
    // The same tables are written to the same path once with automatic page maps and once with
    // indirect maps forced, and each file is checked in full.
    for (auto maps : {jet::UsageMapStyle::Automatic, jet::UsageMapStyle::AlwaysIndirect}) {
        SCOPED_TRACE(maps == jet::UsageMapStyle::Automatic ? "direct page maps" : "indirect page maps");
        const std::string path = (dir.path() + "/kinds.mdb").toStdString();
        writeTables(path, tables, maps);
        expectReadBackEverywhere(path, tables);
    }
}

// Each refused call must throw JetError: table or column names differing only in case, 40000 in an
// Integer column, text over its size of 5, a negative Byte, malformed text bytes, and a row with
// too few values. After these, a fitting row is still accepted, and a path in a folder that does
// not exist is refused.
TEST(JetWriter, RefusesWhatAJetFileCannotHold) {
    QTemporaryDir dir;
    jet::JetWriter w((dir.path() + "/refused.mdb").toStdString());
    const int t = w.addTable("T", {{"N", ColumnKind::Integer}, {"S", ColumnKind::Text, 5}, {"B", ColumnKind::Byte}});
    EXPECT_THROW(w.addTable("t", {{"X", ColumnKind::Integer}}), jet::JetError);
    EXPECT_THROW(w.addTable("U", {{"X", ColumnKind::Integer}, {"x", ColumnKind::Byte}}), jet::JetError);
    EXPECT_THROW(w.addRow(t, {Value::integer(40000), Value::null(), Value::null()}), jet::JetError);
    EXPECT_THROW(w.addRow(t, {Value::null(), Value::text("too long"), Value::null()}), jet::JetError);
    EXPECT_THROW(w.addRow(t, {Value::null(), Value::null(), Value::integer(-1)}), jet::JetError);
    EXPECT_THROW(w.addRow(t, {Value::null(), Value::text("\xff\xfe"), Value::null()}), jet::JetError);
    EXPECT_THROW(w.addRow(t, {Value::null()}), jet::JetError);
    EXPECT_NO_THROW(w.addRow(t, {Value::integer(1), Value::text("fits"), Value::integer(255)}));
    EXPECT_THROW(jet::JetWriter("/nonexistent-folder/x.mdb"), jet::JetError);
}

// Reads a table's page map kind with libmdb itself.
int usageMapType(const std::string& path, const char* table) {
    // Returns -1 when the file cannot be opened or no table has that name, otherwise the first
    // byte of the table's usage map; if names repeat, the last match wins.
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb) return -1;
    int type = -1;
    mdb_read_catalog(mdb, MDB_TABLE);
    for (guint i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (std::string(entry->object_name) != table) continue;
        if (MdbTableDef* t = mdb_read_table(entry)) {
            type = t->usage_map[0];
            mdb_free_tabledef(t);
        }
    }
    mdb_close(mdb);
    return type;
}

// A million rows go to Big, with a row in Small after every thousandth, so Small's pages are
// spread across a file larger than 128 MiB; both tables must then carry usage map type 1.
TEST(JetWriter, MillionRowsInAFileBeyondTheReachOfDirectPageMaps) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/large.mdb").toStdString();
    const int rows = 1000000;
    auto nameOf = [](int i) { return "Row number " + std::to_string(i) + " " + std::string(size_t(40 + i % 20), 'z'); };
    {
        jet::JetWriter w(path);
        const int t = w.addTable("Big", {{"ID", ColumnKind::LongInteger}, {"Name", ColumnKind::Text, 100},
                                         {"Even", ColumnKind::YesNo}, {"Half", ColumnKind::Double}});
        const int small = w.addTable("Small", {{"ID", ColumnKind::LongInteger}, {"Pad", ColumnKind::Text, 255}});
        for (int i = 1; i <= rows; ++i) {
            w.addRow(t, {Value::integer(i), Value::text(nameOf(i)), Value::boolean(i % 2 == 0), Value::real(i / 2.0)});
            if (i % 1000 == 0) w.addRow(small, {Value::integer(i), Value::text(std::string(255, 'p'))});
        }
        w.finish();
    }
    // uint64_t(128) << 20 is 134,217,728 bytes.
    EXPECT_GT(std::filesystem::file_size(path), uint64_t(128) << 20);
    EXPECT_EQ(usageMapType(path, "Big"), 1);
    EXPECT_EQ(usageMapType(path, "Small"), 1);
    EXPECT_EQ(mdbCount(path, "Big"), rows);
    EXPECT_EQ(mdbCount(path, "Small"), rows / 1000);

    const Exported e = mdbExport(path, "Big");
    ASSERT_EQ(e.rows.size(), size_t(rows));
    // Samples the first, second, middle and last rows; export order must follow ID order, so row i
    // sits at index i-1.
    for (int i : {1, 2, 333333, 500000, 999999, rows}) {
        const auto& r = e.rows[size_t(i - 1)];
        EXPECT_EQ(r[0], std::to_string(i));
        EXPECT_EQ(r[1], nameOf(i));
        EXPECT_EQ(r[2], i % 2 == 0 ? "1" : "0");
    }

    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path));
    // Aggregates over the whole table through the engine; Sum(Even) is -500000 because each true
    // yes/no reads as -1.
    auto totals = db->OpenRecordset("SELECT Count(*) AS [Count], Sum(ID) AS Total, Sum(Even) AS Evens, Max(Half) AS Top FROM Big;");
    EXPECT_EQ(totals->GetCollect("Count").toInt64(), rows);
    // The sum of 1..n is n(n+1)/2, here 500,000,500,000, computed in 64 bits because it is far
    // beyond the range of int.
    EXPECT_EQ(totals->GetCollect("Total").toInt64(), int64_t(rows) * (rows + 1) / 2);
    EXPECT_EQ(totals->GetCollect("Evens").toInt64(), -rows / 2);
    // The largest Half is 1000000 / 2.0 = 500000.
    EXPECT_EQ(totals->GetCollect("Top").toDouble(), rows / 2.0);
    auto one = db->OpenRecordset("SELECT Name FROM Big WHERE ID = 765432;");
    EXPECT_EQ(one->GetCollect("Name").toText().toStdString(), nameOf(765432));
}

// The description tool must write what the JSON lists: an ISO date comes back in mdb-export's date
// form, the base64 Cover in hex, and the second row's nulls as empty cells, except the yes/no
// column, which reads 0.
TEST(JetWriter, DescriptionFileMakesTheSameFile) {
    QTemporaryDir dir;
    const QString json = dir.path() + "/d.json";
    QFile f(json);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"tables": [{"name": "Album", "columns": [
        {"name": "AlbumID", "type": "long"}, {"name": "Marked", "type": "yesno"},
        {"name": "Title", "type": "text", "size": 40}, {"name": "Added", "type": "datetime"},
        {"name": "Notes", "type": "memo"}, {"name": "Cover", "type": "binary"}, {"name": "Rating", "type": "byte"},
        {"name": "Discs", "type": "integer"}, {"name": "Price", "type": "double"}],
      "rows": [[1, true, "Blue \"Train\"", "2001-02-03T04:05:06", "two\r\nlines", "AAEC/w==", 5, 2, 9.99],
               [2, false, null, null, null, null, null, null, null]]}]})");
    f.close();
    const std::string out = (dir.path() + "/d.mdb").toStdString();
    const std::string tool = buildProgram("tools/jet/zem-jetwrite");
    ASSERT_EQ(run({tool, json.toStdString(), out}).exitCode, 0);
    const Exported e = mdbExport(out, "Album");
    ASSERT_EQ(e.rows.size(), 2u);
    EXPECT_EQ(e.rows[0], (std::vector<std::string>{"1", "1", "Blue \"Train\"", "2001-02-03 04:05:06", "two\r\nlines",
                                                   "000102FF", "5", "2", "9.99"}));
    EXPECT_EQ(e.rows[1], (std::vector<std::string>{"2", "0", "", "", "", "", "", "", ""}));

    // Each bad description must make the tool exit with 1 and write the quoted phrase to standard
    // error; the third expects the message to name the table and row 1.
    struct Bad {
        const char* json;
        const char* says;
    } bad[] = {{"{", "not JSON"},
               {R"({"tables":[{"name":"T","columns":[{"name":"A","type":"money"}],"rows":[]}]})", "unknown type"},
               {R"({"tables":[{"name":"T","columns":[{"name":"A","type":"long"}],"rows":[["x"]]}]})", "table T, row 1"}};
    for (const Bad& b : bad) {
        QFile g(json);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
        g.write(b.json);
        g.close();
        const std::string errFile = (dir.path() + "/err.txt").toStdString();
        // The shell redirects only standard error into errFile; the tool and paths arrive as $0 to
        // $3, so they need no quoting inside the script.
        const CommandResult r = run({"sh", "-c", "\"$0\" \"$1\" \"$2\" 2>\"$3\"", tool, json.toStdString(), out, errFile});
        EXPECT_EQ(r.exitCode, 1) << b.json;
        QFile err(QString::fromStdString(errFile));
        ASSERT_TRUE(err.open(QIODevice::ReadOnly));
        EXPECT_TRUE(err.readAll().contains(b.says)) << b.json;
    }
}

}  // namespace
