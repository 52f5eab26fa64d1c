// Files made by Microsoft Access read through the engine as mdbtools'
// own export reads them, whole and with row filters.
#include "dao/DAO.h"
#include "tests/dao/JetTestSupport.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace jettest;

namespace {

// Turns mdb-ver's answer into the form the engine's GetVersion gives: JET3 becomes "3.0", JET4
// "4.0", an answer starting with ACE loses those three letters and gains ".0" (so "ACE12" gives
// "12.0"), and anything else is passed on unchanged.
QString versionFromMdbVer(const std::string& file) {
    std::string v = run({"mdb-ver", file}).out;
    // mdb-ver ends its answer with a newline; left in, it would keep every comparison below from
    // matching.
    v.erase(std::remove(v.begin(), v.end(), '\n'), v.end());
    if (v == "JET3") return "3.0";
    if (v == "JET4") return "4.0";
    if (v.rfind("ACE", 0) == 0) return QString::fromStdString(v.substr(3)) + ".0";
    return QString::fromStdString(v);
}

// Every Access-made file must open in the engine, report the version mdb-ver reports, name the
// same tables as mdb-tables, and give each of those tables exactly as mdb-export prints it.
TEST(RealAccessFiles, EveryTableReadsAsMdbExportReadsIt) {
    const std::string dir = realFixturesDir();
    if (dir.empty()) GTEST_SKIP() << "no Access-made files beside the project";
    const QStringList files = QDir(QString::fromStdString(dir)).entryList({"*.mdb", "*.accdb"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    DAOLocalEngine engine;
    size_t tablesCompared = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const std::string path = dir + "/" + name.toStdString();
        std::unique_ptr<DAODatabase> db;
        ASSERT_NO_THROW(db = engine.OpenDatabase(QString::fromStdString(path)));
        // GetVersion is called on the database before the pointer is checked; if opening threw,
        // the assertion above has already left the test.
        EXPECT_EQ(db->GetVersion(), versionFromMdbVer(path));
        std::vector<std::string> ours;
        for (const QString& t : db->TableNames()) ours.push_back(t.toStdString());
        std::vector<std::string> theirs = mdbTables(path);
        // Both lists are sorted because neither side's order is compared, only the names;
        // duplicates are kept, so a table named twice on one side still shows as a difference.
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(ours, theirs);
        // The loop goes over mdbtools' list, so a table only the engine names is caught by the
        // list comparison above and not here.
        for (const std::string& table : theirs) EXPECT_EQ(compareTableWithExport(*db, path, table), "");
        tablesCompared += theirs.size();
    }
    // On average at least one table per file; a folder whose files hold no tables fails here.
    EXPECT_GE(tablesCompared, files.size());
}

// Every value of a row with its type, so rows compare exactly.
QStringList rowsOf(DAODatabase& db, const QString& table, const QString& keyColumn, const std::set<int>* keys) {
    QStringList rows;
    auto rs = db.OpenRecordset("SELECT * FROM [" + table + "]");
    const QStringList names = rs->ColumnNames();
    for (; !rs->GetEOF(); rs->MoveNext()) {
        // With a key set, rows whose key is NULL or not in the set are passed over; with nullptr
        // every row is kept, which is how the filtered read is set against the whole read.
        const DAOValue key = rs->GetCollect(keyColumn);
        if (keys && (key.isNull() || !keys->count(key.toInt())))
            continue;
        QString row;
        for (const QString& name : names) {
            const DAOValue v = rs->GetCollect(name);
            // Each value carries its type's number, bytes go as hex and doubles and dates with 17
            // significant digits, enough to tell any two doubles apart (0.1 prints as
            // "0.10000000000000001"), so rows compare equal only when types and values both match.
            row += QString::number(int(v.type())) + ':' +
                   (v.type() == DAOValue::Type::Bytes ? QString::fromLatin1(v.toBytes().toHex())
                    : v.type() == DAOValue::Type::Double || v.type() == DAOValue::Type::Date
                        ? QString::number(v.toDouble(), 'g', 17)
                        : v.toText()) +
                   '|';
        }
        rows << row;
    }
    return rows;
}

// For each integer column, every table that has it read in one row scope
// with a filter on it (the engine reads them side by side, the reader looks
// at the key before it decodes a row) gives the rows of the whole table
// whose key is chosen, in the same order. Returns the rows compared.
size_t expectFilteredRowsAsWhole(const QString& path) {
    DAOLocalEngine engine;
    const auto db = engine.OpenDatabase(path);
    std::map<QString, QStringList> keyedTables;  // by lower-case column name
    for (const QString& table : db->TableNames()) {
        QStringList columns;
        // Opening each table once here only learns its column names.
        try {
            columns = db->OpenRecordset("SELECT * FROM [" + table + "]")->ColumnNames();
        } catch (const DAOException&) {
            continue;  // the whole-file test says why
        }
        // A column counts only where the engine reports the table as keyed by it; grouping by
        // lower-case name puts "AlbumID" and "albumid" under one filter.
        for (const QString& column : columns)
            if (db->TablesKeyedBy(column).contains(table))
                keyedTables[column.toLower()] << table;
    }
    size_t compared = 0;
    for (const auto& [column, tables] : keyedTables) {
        SCOPED_TRACE(column.toStdString());
        // every second key value the tables hold: runs of chosen and passed-over rows
        std::set<int> all;
        for (const QString& table : tables) {
            auto rs = db->OpenRecordset("SELECT [" + column + "] AS K FROM [" + table + "]");
            for (const DAOValue& k : rs->ColumnValues("K"))
                if (!k.isNull() && k.toInt() >= 0) all.insert(k.toInt());
        }
        std::set<int> chosen;
        QList<int> keys;
        // Every second key in ascending order is chosen, starting with the smallest: keys {1, 2,
        // 3, 5, 8} sit at positions 0 to 4 and give {1, 3, 8}. A single key is always chosen.
        // std::distance walks the set from its start for each key.
        for (int k : all)
            if (all.size() < 2 || std::distance(all.begin(), all.find(k)) % 2 == 0) {
                chosen.insert(k);
                keys << k;
            }
        std::map<QString, QStringList> expected;
        // The expected rows come from whole-table reads filtered here in the test, before any row
        // scope is opened.
        for (const QString& table : tables) expected[table] = rowsOf(*db, table, column, &chosen);
        QStringList statements;
        for (const QString& table : tables) statements << "SELECT * FROM [" + table + "]";
        // Scope opened, filter set on the column with the chosen keys, then all the group's tables
        // loaded for their statements together; the reads below then see the filtered tables.
        db->BeginRowScope();
        db->SetRowFilters({DAORowFilter{column, keys}});
        db->LoadTablesFor(statements);
        for (const QString& table : tables) {
            SCOPED_TRACE(table.toStdString());
            // Reading with no key set takes every row the engine now gives; they must be the
            // chosen rows of the whole table, in the same order.
            EXPECT_EQ(rowsOf(*db, table, column, nullptr), expected[table]);
            compared += size_t(expected[table].size());
        }
        // The message lists each table the engine failed to load in this scope.
        EXPECT_TRUE(db->TableFailures().isEmpty()) << db->TableFailures().join('\n').toStdString();
        // Each column's group gets its own scope and its own filter.
        db->EndRowScope();
    }
    return compared;
}

TEST(RowFilters, ChooseTheRowsOfTheWholeTableWhoseKeyIsChosen) {
    QTemporaryDir dir;
    const std::string generated = (dir.path() + "/generated.mdb").toStdString();
    jet::CatalogueOptions options;
    // A fixed seed and album count give the same generated catalogue on every run.
    options.seed = 7;
    options.albums = 30;
    jet::generateCatalogue(generated, options);
    {
        SCOPED_TRACE("generated catalogue");
        // The generated catalogue alone must give more than 100 compared rows, so the filter is
        // checked even where there are no Access-made files.
        EXPECT_GT(expectFilteredRowsAsWhole(QString::fromStdString(generated)), 100u);
    }
    const std::string fixtures = realFixturesDir();
    // The generated catalogue has already been checked when this skips.
    if (fixtures.empty()) GTEST_SKIP() << "no Access-made files beside the project";
    size_t compared = 0;
    for (const QString& name :
         QDir(QString::fromStdString(fixtures)).entryList({"*.mdb", "*.accdb"}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        compared += expectFilteredRowsAsWhole(QString::fromStdString(fixtures) + "/" + name);
    }
    EXPECT_GT(compared, 100u);
}

}  // namespace
