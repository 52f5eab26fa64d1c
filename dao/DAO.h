#pragma once
// The catalogue engine as the catalogue code uses it: an engine opens a
// Jet/Access database file; the database runs Jet SQL statements and hands
// out recordsets positioned on their first row; fields give long binary
// values in chunks. The file is only ever read. Every failure is a
// DAOException whose message says what went wrong.

#include "dao/DAOException.h"
#include "dao/DAOValue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// Recordset types of OpenRecordset; every type gives the same read-only rows.
constexpr int dbOpenTable = 1;
constexpr int dbOpenDynaset = 2;
constexpr int dbOpenSnapshot = 4;
constexpr int dbOpenForwardOnly = 8;

class DAORecordset;
class JetTableReadAhead;
struct sqlite3_stmt;
struct JetColumn;
struct StatementReads;
struct TableRead;

// Of a table with an integer column of this name (case ignored), only the
// rows whose value in it is one of the keys.
struct DAORowFilter {
    QString column;
    QList<int> keys;
};

// An index that some statements need beyond the lookup keys every table
// gets (a link table searched by its person, say).
struct DAOIndex {
    QString table;
    QStringList columns;  // as the file names them, in the index's order
    // Made only on a table read with more columns than these: the index then
    // stands for a narrow copy of the table, walked instead of its wide rows.
    bool onlyOnWiderTable = false;
};

class DAOField {
public:
    QString GetName() const;
    DAOValue GetValue() const;
    qint64 FieldSize() const;  // bytes of the current row's value (0 for NULL)
    // Up to `count` bytes from `offset`; NULL when that part is empty.
    DAOValue GetChunk(qint64 offset, qint64 count) const;

private:
    friend class DAOFields;
    DAOField(const DAORecordset* rs, int column) : rs_(rs), column_(column) {}
    const DAORecordset* rs_;
    int column_;
};

class DAOFields {
public:
    int GetCount() const;
    DAOField GetItem(const QString& name) const;  // name ignoring case; throws when absent
    DAOField GetItem(int index) const;

private:
    friend class DAORecordset;
struct JetColumn;
struct StatementReads;
struct TableRead;
    explicit DAOFields(const DAORecordset* rs) : rs_(rs) {}
    const DAORecordset* rs_;
};

class DAORecordset {
public:
    DAORecordset(const DAORecordset&) = delete;
    DAORecordset& operator=(const DAORecordset&) = delete;

    bool GetEOF() const { return position_ >= rows_.size(); }
    void MoveNext();
    // The named column of the current row; names match ignoring case.
    DAOValue GetCollect(const QString& column) const;
    int GetAbsolutePosition() const { return GetEOF() ? -1 : int(position_); }
    int GetRecordCount() const { return int(rows_.size()); }
    // The named column of the current row and every row after it; the
    // position stays where it is.
    QList<DAOValue> ColumnValues(const QString& column) const;
    DAOFields& GetFields() { return fields_; }
    QStringList ColumnNames() const { return names_; }
    void Close() { rows_.clear(); position_ = 0; }

private:
    friend class DAODatabase;
    friend class DAOField;
    friend class DAOFields;
    DAORecordset() : fields_(this) {}
    int columnIndex(const QString& name) const;  // -1 when absent
    const DAOValue& current(int column) const;

    QStringList names_;
    std::vector<std::vector<DAOValue>> rows_;
    size_t position_ = 0;
    DAOFields fields_;
};

class DAODatabase {
public:
    ~DAODatabase();
    DAODatabase(const DAODatabase&) = delete;
    DAODatabase& operator=(const DAODatabase&) = delete;

    QString GetName() const;
    // The version of the file format: "3.0" (Jet 3), "4.0" (Jet 4), "12.0"
    // (Access 2007), "14.0" (2010), "15.0", "16.0", "17.0" (later Access).
    QString GetVersion() const;

    // Runs one SELECT statement in Jet SQL. Parameters, when given, fill the
    // statement's ? marks in order. Tables are read from the file when a
    // statement first needs them.
    std::unique_ptr<DAORecordset> OpenRecordset(const QString& sql, int type = dbOpenDynaset,
                                                const QList<DAOValue>& parameters = {});
    // Runs the statement as OpenRecordset does, handing each row's values to
    // `onRow` in turn instead of keeping them: for statements over a whole
    // table, read once.
    void ForEachRow(const QString& sql, const QList<DAOValue>& parameters,
                    const std::function<void(const std::vector<DAOValue>&)>& onRow);

    // Reads the tables that the statements use, each once with every column
    // any of them needs, ahead of running them one after another (each would
    // otherwise read only its own columns, and a later one read the table
    // again). A table that cannot be read is left to the statement that needs
    // it, which then fails as it would have. The tables named in `later`
    // are not read now (a row scope reads them once it knows their keys).
    void LoadTablesFor(const QStringList& statements, const QStringList& later = {});
    // Why each table that could not be read failed, once each. Such a table
    // is not read again: statements that need it fail with that reason.
    QStringList TableFailures() const;
    // Why the last statement failed (empty when it ran).
    QString LastError() const;

    // Whether the file changed since its tables were read: another device or
    // inode, size, modification or status-change time, or the file is gone.
    // When it did, every table read so far is forgotten, so the statements
    // that need them read the file as it is now. Runs and counts ask first:
    // a catalogue edited in the host while the program stays open is never
    // seen as it was.
    bool ForgetTablesIfChanged();

    // A row scope: until it ends, statements run on tables of its own, read
    // from the file with the row filters in force when each is read (a table
    // takes the first filter whose column it has). A run over a few records
    // reads their rows only, and the tables read before, whole, stay for the
    // statements after it. Inside a scope, run only statements about the
    // records the filters keep.
    void BeginRowScope();
    void SetRowFilters(const QList<DAORowFilter>& filters);
    void EndRowScope();
    bool InRowScope() const { return bool(outer_); }
    // Whether every statement can run on the file's tables as they are shaped
    // (tables and columns there, the text well formed); nothing is read.
    bool Prepares(const QStringList& statements) const;
    // Whether every table the statements use is read, with the columns they use.
    bool HoldsTablesFor(const QStringList& statements) const;
    // The columns of `table` that the statements read, as the file names them.
    QStringList ColumnsReadBy(const QStringList& statements, const QString& table) const;
    // Makes those of the indexes that the tables read so far lack. A table
    // read again (wider, or after the file changed) comes without them, so
    // callers ask before their statements run; asking again costs nothing.
    // An index on a table not read, or naming a column not read, is not made.
    void EnsureIndexes(const QList<DAOIndex>& indexes);

    QStringList TableNames() const;   // the file's user tables
    // Those with an integer column of this name (case ignored): the tables
    // whose rows a row filter on it chooses.
    QStringList TablesKeyedBy(const QString& column) const;
    QStringList LoadedTables() const; // those read so far
    void Close();

private:
    friend class DAOLocalEngine;
    struct Impl;
    explicit DAODatabase(std::unique_ptr<Impl> impl);
    // Reads a table into the engine with the named columns (none: all of
    // them) and indexes its lookup keys; a table that failed is not read again.
    void loadTable(const QString& name, const QStringList& columns, JetTableReadAhead* ahead = nullptr);
    void readTable(const QString& name, const QStringList& columns, JetTableReadAhead* ahead);
    void indexLookupKeys(const QString& table, const std::vector<JetColumn>& columns);
    // stepStatement, keeping why it failed for LastError (cleared when it ran).
    void runStatement(const QString& sql, const QList<DAOValue>& parameters,
                      const std::function<void(const QStringList&)>& started,
                      const std::function<void(sqlite3_stmt*, const std::vector<bool>&)>& onRow);
    // Prepares the statement (once), binds the parameters and steps through
    // its rows; `started` is given the columns' names first.
    void stepStatement(const QString& sql, const QList<DAOValue>& parameters,
                       const std::function<void(const QStringList&)>& started,
                       const std::function<void(sqlite3_stmt*, const std::vector<bool>&)>& onRow);
    // What the statement reads, as SQLite says; throws when it cannot run.
    StatementReads readsOf(const QString& sql, const QByteArray& translated);
    // What the statements read together; one that cannot run adds nothing.
    StatementReads readsOfStatements(const QStringList& statements,
                                     const std::function<void(const QString&)>& readUnshaped) const;
    QStringList columnsToRead(const TableRead& wanted) const;
    // Reads what the statement reads and is not read yet; a table read
    // before without some of its columns is read again whole.
    void loadReads(const StatementReads& reads);
    void forgetTables();
    std::unique_ptr<Impl> d_;
    std::unique_ptr<Impl> outer_;  // the tables outside the row scope
};

class DAOLocalEngine {
public:
    // Throws DAOException when the engine's reader program is missing.
    DAOLocalEngine();

    // Opens the file for reading, shared with other programs; `exclusive`,
    // `readOnly` and `connect` are accepted as DAO takes them, and the file
    // is read, never written, whatever they say.
    std::unique_ptr<DAODatabase> OpenDatabase(const QString& name, bool exclusive = false, bool readOnly = false,
                                              const QString& connect = {});

private:
    QString reader_;
};

QString JetVersionText(int versionByte);
