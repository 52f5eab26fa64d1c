#pragma once
// What a statement reads, as SQLite itself tells it: the statement is
// prepared on empty tables of the file's shape, and SQLite's authorizer
// hears of every table and column it reads. The engine then reads those
// columns of those tables from the file, and nothing else.

#include "dao/JetProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

struct sqlite3;

// What a statement reads of one table; no columns when it only counts rows.
struct TableRead {
    QString table;       // as the file names it
    QStringList columns; // as the file names them, each once
};

struct StatementReads {
    std::map<QString, TableRead> tables;  // keyed by the table's name in lower case

    void add(const StatementReads& other);
};

// A name as SQLite reads it whatever it holds: "Odd ""Name""".
QString QuotedSqlName(const QString& name);

class TableShapes {
public:
    explicit TableShapes(const JetCatalogue& catalogue);
    ~TableShapes();
    TableShapes(const TableShapes&) = delete;
    TableShapes& operator=(const TableShapes&) = delete;

    // What `sql` reads (`translated`: its SQLite text). Throws DAOException
    // with the statement's own fault when it cannot run: a table or column
    // the file lacks, a syntax error, more than one statement, a change to
    // the catalogue. A table the file lists without columns is handed to
    // `readUnshaped` first, whose reading of the table says what is wrong.
    StatementReads readsOf(const QString& sql, const QByteArray& translated,
                           const std::function<void(const QString& table)>& readUnshaped);

    // The file's name of the table (case ignored); empty when it has none.
    QString tableNamed(const QString& name) const;
    // The first column of the table; empty when none is known.
    QString firstColumn(const QString& table) const;

private:
    struct Shape {
        QString name;
        std::vector<JetColumn> columns;
        bool created = false;  // in the engine of shapes
    };
    struct Heard;
    static int hear(void* heard, int action, const char* table, const char* column, const char*, const char*);
    bool createShape(const QString& table);

    std::map<QString, Shape> shapes_;  // keyed by the table's name in lower case
    // What each statement that prepared reads, by its text: the shapes stay
    // as they are, and a statement asked about again (a query's tables
    // before each count) is not prepared again.
    std::map<QByteArray, StatementReads> known_;
    sqlite3* db_ = nullptr;
};
