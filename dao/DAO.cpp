#include "dao/DAO.h"

#include "dao/JetFunctions.h"
#include "dao/JetProcess.h"
#include "dao/JetSql.h"
#include "dao/JetWire.h"
#include "dao/StatementReads.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <map>
#include <mutex>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* DateDeclType = "JETDATE_REAL";
constexpr size_t MaxPreparedStatements = 128;
// Reader processes at once when a row scope reads several tables: with few
// rows to send each is busy scanning its table and the engine mostly waits.
// The small tables come first in a catalogue; with more readers the scans
// of the large ones start sooner.
constexpr int ReadersAtOnce = 6;

QString quoted(const QString& file) { return "'" + file + "'"; }

const char* declaredType(uint8_t jetType) {
    using namespace jetwire;
    switch (jetType) {
    case Bool: case Byte: case Int: case LongInt: case Complex: return "INTEGER";
    case Float: case DoubleType: return "REAL";
    case DateTime: return DateDeclType;
    case Binary: case Ole: return "BLOB";
    default: return "TEXT";
    }
}

bool isIntegerType(uint8_t jetType) {
    using namespace jetwire;
    return jetType == Byte || jetType == Int || jetType == LongInt;
}

// The keys by which the catalogue's statements look rows up, indexed when
// their table is read: a table's own key (Album.AlbumID, ArtistPerson.
// ArtistPersonID) and, wherever a row belongs to an album, a track or a
// playlist, that record's key (Track.AlbumID, AudioFileLink.TrackID). Keys
// that point from a row to a lookup table (a track's genre, a link's role or
// person) get none: their rows are found first and the lookup table searched
// by its own key, and an index on them would only cost time.
bool isLookupKey(const QString& table, const JetColumn& c) {
    static const QStringList recordKeys = {"AlbumID", "TrackID", "PlaylistID"};
    if (!isIntegerType(c.jetType)) return false;
    return c.name.compare(table + "ID", Qt::CaseInsensitive) == 0 || recordKeys.contains(c.name, Qt::CaseInsensitive);
}

class Statement {
public:
    // What every recordset of the statement shares, read once after preparing.
    QStringList columnNames;
    std::vector<bool> dateColumns;

    Statement() = default;
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt*& ref() { return stmt_; }
    sqlite3_stmt* get() const { return stmt_; }
    void reset() {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const QString& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        QString msg = QString::fromUtf8(err ? err : "unknown error");
        sqlite3_free(err);
        throw DAOException("The catalogue engine failed: " + msg);
    }
}

void bindValue(sqlite3_stmt* stmt, int index, const DAOValue& v) {
    switch (v.type()) {
    case DAOValue::Type::Null: sqlite3_bind_null(stmt, index); break;
    case DAOValue::Type::Integer: sqlite3_bind_int64(stmt, index, v.toInt64()); break;
    case DAOValue::Type::Double:
    case DAOValue::Type::Date: sqlite3_bind_double(stmt, index, v.toDouble()); break;
    case DAOValue::Type::Text: {
        const QByteArray t = v.toText().toUtf8();
        sqlite3_bind_text64(stmt, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case DAOValue::Type::Bytes: {
        const QByteArray b = v.toBytes();
        sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// A value straight from the reader's stream, without a copy: it stays in
// place until the row has been inserted.
void bindCell(sqlite3_stmt* stmt, int index, const JetCell& c) {
    switch (c.tag) {
    case jetwire::Integer: sqlite3_bind_int64(stmt, index, c.integer); break;
    case jetwire::Double:
    case jetwire::Date: sqlite3_bind_double(stmt, index, c.real); break;
    case jetwire::Text: sqlite3_bind_text64(stmt, index, c.data, c.size, SQLITE_STATIC, SQLITE_UTF8); break;
    case jetwire::Bytes: sqlite3_bind_blob64(stmt, index, c.data, c.size, SQLITE_STATIC); break;
    default: sqlite3_bind_null(stmt, index); break;
    }
}

bool isDateColumn(sqlite3_stmt* stmt, int i) {
    const char* decl = sqlite3_column_decltype(stmt, i);
    return decl && std::strcmp(decl, DateDeclType) == 0;
}

DAOValue columnValue(sqlite3_stmt* stmt, int i, bool isDate) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return isDate ? DAOValue::fromDate(double(sqlite3_column_int64(stmt, i)))
                      : DAOValue::fromInteger(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return isDate ? DAOValue::fromDate(sqlite3_column_double(stmt, i))
                      : DAOValue::fromDouble(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return DAOValue::fromText(QString::fromUtf8(t, sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
        const auto* b = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        return DAOValue::fromBytes(QByteArray(b, sqlite3_column_bytes(stmt, i)));
    }
    default: return {};
    }
}

// Checks that can be made without reading the file's structure, so the
// common mistakes get a plain message.
void checkReadableDatabaseFile(const QString& name) {
    const QFileInfo info(name);
    if (name.isEmpty() || !info.exists()) throw DAOException("Could not find file " + quoted(name) + ".");
    if (info.isDir()) throw DAOException(quoted(name) + " is a folder, not a database file.");
    // Without blocking: a FIFO or a device would otherwise hold the open.
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM)
            throw DAOException("No permission to read " + quoted(name) + ".");
        throw DAOException("Cannot open " + quoted(name) + ": " + QString::fromLocal8Bit(std::strerror(err)) + ".");
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw DAOException(quoted(name) + " is not a regular file; it cannot be a database file.");
    }
    char header[32] = {};
    const ssize_t got = ::read(fd, header, sizeof header);
    ::close(fd);
    if (got == 0) throw DAOException(quoted(name) + " is empty; it is not a database file.");
    if (got < 0) throw DAOException("Cannot read " + quoted(name) + ".");
    const bool jet = got >= 20 && header[0] == 0 &&
                     (std::memcmp(header + 4, "Standard Jet DB", 15) == 0 ||
                      std::memcmp(header + 4, "Standard ACE DB", 15) == 0);
    if (!jet) throw DAOException(quoted(name) + " is not a Jet or Access database file.");
}

// What tells one state of the file from another without reading it. The
// change time moves with every write, even one that keeps the size and sets
// the modification time back.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<FileStamp> stampOf(const QString& file) {
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

sqlite3* openMemoryEngine() {
    sqlite3* db = nullptr;
    // One connection per database, used by one thread at a time: no locking.
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        throw DAOException("The catalogue engine cannot start: out of memory.");
    }
    // The statistics only need to tell a selective key from a shared one; a
    // sample of each index is enough for that.
    exec(db, "PRAGMA analysis_limit=1000");
    if (!RegisterJetFunctions(db)) {
        sqlite3_close(db);
        throw DAOException("The catalogue engine cannot start: out of memory.");
    }
    return db;
}

}  // namespace

QString JetVersionText(int versionByte) {
    switch (versionByte) {
    case 0: return "3.0";
    case 1: return "4.0";
    case 2: return "12.0";
    case 3: return "14.0";
    case 4: return "15.0";
    case 5: return "16.0";
    case 6: return "17.0";
    default: return {};
    }
}

// ---- fields and recordsets -------------------------------------------------

QString DAOField::GetName() const { return rs_->names_.at(column_); }
DAOValue DAOField::GetValue() const { return rs_->current(column_); }
qint64 DAOField::FieldSize() const { return rs_->current(column_).size(); }

DAOValue DAOField::GetChunk(qint64 offset, qint64 count) const {
    const DAOValue& v = rs_->current(column_);
    if (v.isNull() || offset < 0 || count <= 0) return {};
    const QByteArray bytes = v.toBytes();
    if (offset >= bytes.size()) return {};
    return DAOValue::fromBytes(bytes.mid(offset, count));
}

int DAOFields::GetCount() const { return int(rs_->names_.size()); }

DAOField DAOFields::GetItem(const QString& name) const {
    const int i = rs_->columnIndex(name);
    if (i < 0) throw DAOException("Item not found in this collection: no field named " + name + ".");
    return DAOField(rs_, i);
}

DAOField DAOFields::GetItem(int index) const {
    if (index < 0 || index >= GetCount()) throw DAOException("Item not found in this collection: no field " +
                                                             QString::number(index) + ".");
    return DAOField(rs_, index);
}

int DAORecordset::columnIndex(const QString& name) const {
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

const DAOValue& DAORecordset::current(int column) const {
    if (GetEOF()) throw DAOException("No current record.");
    return rows_[position_].at(size_t(column));
}

void DAORecordset::MoveNext() {
    if (GetEOF()) throw DAOException("No current record.");
    ++position_;
}

QList<DAOValue> DAORecordset::ColumnValues(const QString& column) const {
    const int i = columnIndex(column);
    if (i < 0) throw DAOException("Item not found in this collection: no field named " + column + ".");
    QList<DAOValue> values;
    for (size_t row = position_; row < rows_.size(); ++row) values << rows_[row][size_t(i)];
    return values;
}

DAOValue DAORecordset::GetCollect(const QString& column) const {
    const int i = columnIndex(column);
    if (i < 0) throw DAOException("Item not found in this collection: no field named " + column + ".");
    return current(i);
}

// ---- database ----------------------------------------------------------------

struct DAODatabase::Impl {
    QString name;
    QString reader;
    JetCatalogue catalogue;
    sqlite3* db = nullptr;
    QSet<QString> loaded;  // lower case
    QStringList loadedNames;
    // What is loaded of each table (keys in lower case): the file's columns,
    // those read into the engine, and whether that is all of them.
    struct LoadedColumns {
        QString name;
        QSet<QString> read; // as the file names them
        bool complete = false;
        QSet<QString> indexes;  // made by EnsureIndexes since the table was read

        // Whether a column the statement reads was not read from the file.
        bool lacks(const TableRead& wanted) const {
            if (complete) return false;
            for (const QString& column : wanted.columns)
                if (!read.contains(column)) return true;
            return false;
        }
    };
    std::map<QString, LoadedColumns> columns;
    // Statements run again and again (one per track and lookup) are prepared
    // once; they are keyed by their text, so parameters make them reusable.
    std::map<QString, std::unique_ptr<Statement>> prepared;
    // The file as it was just before the first of the loaded tables was read.
    std::optional<FileStamp> stamp;
    // Tables that could not be read (keys in lower case), with the reason: a
    // damaged table is read once, not again for every statement that needs it.
    std::map<QString, QString> unreadable;
    QString lastError;
    QList<JetRowFilter> rowFilters;
    // Empty tables of the file's shape, on which statements are prepared to
    // learn what they read; a row scope shares them.
    std::shared_ptr<TableShapes> shapes;
};

DAODatabase::DAODatabase(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

DAODatabase::~DAODatabase() { Close(); }

void DAODatabase::Close() {
    EndRowScope();
    if (d_) d_->prepared.clear();
    if (d_ && d_->db) sqlite3_close(d_->db);
    if (d_) d_->db = nullptr;
}

QString DAODatabase::GetName() const { return d_->name; }
QString DAODatabase::GetVersion() const { return JetVersionText(d_->catalogue.jetVersion); }
QStringList DAODatabase::TableNames() const { return d_->catalogue.tables; }
QStringList DAODatabase::LoadedTables() const { return d_->loadedNames; }

void DAODatabase::forgetTables() {
    d_->prepared.clear();
    sqlite3_close(d_->db);
    d_->db = nullptr;
    d_->db = openMemoryEngine();
    d_->loaded.clear();
    d_->loadedNames.clear();
    d_->columns.clear();
    d_->unreadable.clear();
    d_->stamp.reset();
}

bool DAODatabase::ForgetTablesIfChanged() {
    if (!d_->db || (d_->loaded.isEmpty() && d_->unreadable.empty()) || (d_->stamp && stampOf(d_->name) == d_->stamp))
        return false;
    forgetTables();
    // Tables may have come or gone; a file that cannot be listed now keeps
    // the old list, and the statements that read it say what is wrong.
    try {
        d_->catalogue = ReadJetCatalogue(d_->reader, d_->name);
        d_->shapes = std::make_shared<TableShapes>(d_->catalogue);
    } catch (const std::exception&) {
    }
    return true;
}

void DAODatabase::BeginRowScope() {
    assert(!outer_ && "row scopes do not nest");
    if (!d_->db) throw DAOException("The database is closed.");
    auto scope = std::make_unique<Impl>();
    scope->name = d_->name;
    scope->reader = d_->reader;
    scope->catalogue = d_->catalogue;
    scope->shapes = d_->shapes;
    scope->db = openMemoryEngine();
    outer_ = std::move(d_);
    d_ = std::move(scope);
}

void DAODatabase::SetRowFilters(const QList<DAORowFilter>& filters) {
    assert(outer_ && "row filters hold inside a row scope only");
    d_->rowFilters.clear();
    for (const DAORowFilter& f : filters) d_->rowFilters << JetRowFilter{f.column, f.keys};
}

void DAODatabase::EndRowScope() {
    if (!outer_) return;
    d_->prepared.clear();
    sqlite3_close(d_->db);
    d_ = std::move(outer_);
}

void DAODatabase::loadTable(const QString& name, const QStringList& columns, JetTableReadAhead* ahead) {
    // Reading ahead began after the stamp was taken.
    if (d_->loaded.isEmpty() && !ahead) d_->stamp = stampOf(d_->name);
    if (const auto failed = d_->unreadable.find(name.toLower()); failed != d_->unreadable.end())
        throw DAOException(failed->second);
    try {
        readTable(name, columns, ahead);
    } catch (const DAOException& e) {
        d_->unreadable[name.toLower()] = e.message();
        throw;
    }
}

void DAODatabase::readTable(const QString& name, const QStringList& columns, JetTableReadAhead* ahead) {
    sqlite3* db = d_->db;
    std::vector<JetColumn> kept;
    std::vector<size_t> keptIndex;
    Impl::LoadedColumns loaded;
    loaded.name = name;
    Statement insert;
    exec(db, "BEGIN");
    try {
        const auto read = [&](const auto& onColumns, const auto& onRow) {
            if (ahead)
                ahead->Read(name, columns, onColumns, onRow);
            else
                ReadJetTable(d_->reader, d_->name, name, onColumns, onRow, columns, d_->rowFilters);
        };
        read(
            [&](const std::vector<JetColumn>& cols) {
                // the reader sends the values of the columns asked for (at least one)
                for (const JetColumn& c : cols) {
                    if (c.included) {
                        keptIndex.push_back(kept.size());
                        kept.push_back(c);
                    }
                }
                QStringList defs, marks;
                for (const JetColumn& c : kept) {
                    defs << QuotedSqlName(c.name) + ' ' + declaredType(c.jetType);
                    marks << "?";
                    loaded.read.insert(c.name);
                }
                loaded.complete = kept.size() == cols.size();
                exec(db, "CREATE TABLE " + QuotedSqlName(name) + " (" + defs.join(", ") + ")");
                const QByteArray insertSql =
                    ("INSERT INTO " + QuotedSqlName(name) + " VALUES (" + marks.join(',') + ")").toUtf8();
                if (sqlite3_prepare_v2(db, insertSql.constData(), int(insertSql.size()), &insert.ref(), nullptr) !=
                    SQLITE_OK)
                    throw DAOException("The catalogue engine failed: " + QString::fromUtf8(sqlite3_errmsg(db)));
            },
            [&](const std::vector<JetCell>& row) {
                for (size_t i = 0; i < keptIndex.size(); ++i) bindCell(insert.get(), int(i) + 1, row[keptIndex[i]]);
                if (sqlite3_step(insert.get()) != SQLITE_DONE)
                    throw DAOException("The catalogue engine failed: " + QString::fromUtf8(sqlite3_errmsg(db)));
                sqlite3_reset(insert.get());
            });
        insert.reset();
        indexLookupKeys(name, kept);
        exec(db, "COMMIT");
    } catch (...) {
        insert.reset();
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (!d_->loaded.contains(name.toLower())) {
        d_->loaded.insert(name.toLower());
        d_->loadedNames << name;
    }
    d_->columns[name.toLower()] = loaded;
    // Statements prepared on the table as it was are prepared again.
    d_->prepared.clear();
}

void DAODatabase::indexLookupKeys(const QString& table, const std::vector<JetColumn>& columns) {
    bool indexed = false;
    for (const JetColumn& c : columns) {
        if (!isLookupKey(table, c)) continue;
        exec(d_->db, "CREATE INDEX " + QuotedSqlName("ix_" + table + "_" + c.name) + " ON " + QuotedSqlName(table) +
                         " (" + QuotedSqlName(c.name) + ")");
        indexed = true;
    }
    // With the statistics a lookup by a selective key (a track ID) is not
    // made through a key that many rows share (an album ID).
    if (indexed) exec(d_->db, "ANALYZE " + QuotedSqlName(table));
}

StatementReads DAODatabase::readsOf(const QString& sql, const QByteArray& translated) {
    // A table the file lists without columns is read to learn why.
    return d_->shapes->readsOf(sql, translated, [this](const QString& table) { loadTable(table, {}); });
}

QStringList DAODatabase::columnsToRead(const TableRead& wanted) const {
    if (!wanted.columns.isEmpty()) return wanted.columns;
    // No columns asks the reader for all of them; one is enough to count rows.
    const QString first = d_->shapes->firstColumn(wanted.table);
    return first.isEmpty() ? QStringList() : QStringList{first};
}

void DAODatabase::loadReads(const StatementReads& reads) {
    for (const auto& [key, wanted] : reads.tables) {
        const auto loaded = d_->columns.find(key);
        if (loaded == d_->columns.end()) {
            loadTable(wanted.table, columnsToRead(wanted));
        } else if (loaded->second.lacks(wanted)) {
            // Statements prepared on the narrower table are prepared again by
            // the engine when they next run; the columns they use are still there.
            exec(d_->db, "DROP TABLE " + QuotedSqlName(wanted.table));
            loadTable(wanted.table, {});
        }
    }
}

StatementReads DAODatabase::readsOfStatements(const QStringList& statements,
                                              const std::function<void(const QString&)>& readUnshaped) const {
    StatementReads wanted;
    for (const QString& sql : statements) {
        try {
            wanted.add(d_->shapes->readsOf(sql, TranslateJetSql(sql).toUtf8(), readUnshaped));
        } catch (const std::exception&) {
            // the statement fails with its reason when it runs
        }
    }
    return wanted;
}

bool DAODatabase::Prepares(const QStringList& statements) const {
    for (const QString& sql : statements) {
        try {
            d_->shapes->readsOf(sql, TranslateJetSql(sql).toUtf8(), [](const QString&) {});
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

bool DAODatabase::HoldsTablesFor(const QStringList& statements) const {
    for (const auto& [key, read] : readsOfStatements(statements, [](const QString&) {}).tables) {
        const auto loaded = d_->columns.find(key);
        if (loaded == d_->columns.end() || loaded->second.lacks(read))
            return false;
    }
    return true;
}

void DAODatabase::LoadTablesFor(const QStringList& statements, const QStringList& later) {
    if (!d_->db) throw DAOException("The database is closed.");
    const StatementReads wanted = readsOfStatements(statements, [this](const QString& table) { loadTable(table, {}); });
    std::vector<JetTableReadAhead::Table> toRead;
    for (const QString& table : d_->catalogue.tables) {
        if (later.contains(table, Qt::CaseInsensitive))
            continue;
        const auto read = wanted.tables.find(table.toLower());
        if (read == wanted.tables.end())
            continue;
        const auto loaded = d_->columns.find(table.toLower());
        if (loaded != d_->columns.end() && !loaded->second.lacks(read->second))
            continue;
        toRead.push_back({table, columnsToRead(read->second)});
    }
    // In a row scope only the rows the filters choose leave the readers, so
    // a few of them run at once; tables read whole stay one at a time.
    std::unique_ptr<JetTableReadAhead> ahead;
    if (outer_ && !d_->rowFilters.isEmpty()) {
        std::vector<JetTableReadAhead::Table> plan;
        for (const JetTableReadAhead::Table& table : toRead)
            if (!d_->unreadable.count(table.name.toLower()))
                plan.push_back(table);
        if (plan.size() > 1) {
            if (d_->loaded.isEmpty())
                d_->stamp = stampOf(d_->name);
            ahead = std::make_unique<JetTableReadAhead>(d_->reader, d_->name, d_->rowFilters, plan, ReadersAtOnce);
        }
    }
    for (const JetTableReadAhead::Table& table : toRead) {
        const QString key = table.name.toLower();
        try {
            if (const auto loaded = d_->columns.find(key); loaded != d_->columns.end()) {
                exec(d_->db, "DROP TABLE " + QuotedSqlName(table.name));
                d_->columns.erase(loaded);
                d_->loaded.remove(key);
                d_->loadedNames.removeAll(table.name);
            }
            loadTable(table.name, table.wanted, ahead.get());
        } catch (const std::exception&) {
            // known from now on as unreadable; the statements that need it fail with its reason
        }
    }
}

QStringList DAODatabase::ColumnsReadBy(const QStringList& statements, const QString& table) const {
    const StatementReads reads = readsOfStatements(statements, [](const QString&) {});
    const auto found = reads.tables.find(table.toLower());
    return found == reads.tables.end() ? QStringList() : found->second.columns;
}

void DAODatabase::EnsureIndexes(const QList<DAOIndex>& indexes) {
    if (!d_->db) throw DAOException("The database is closed.");
    for (const DAOIndex& index : indexes) {
        assert(!index.columns.isEmpty());
        const auto loaded = d_->columns.find(index.table.toLower());
        if (loaded == d_->columns.end()) continue;
        Impl::LoadedColumns& table = loaded->second;
        const QString name = "ixq_" + table.name + "_" + index.columns.join('_');
        if (table.indexes.contains(name)) continue;
        const bool holdsColumns = std::all_of(index.columns.begin(), index.columns.end(), [&table](const QString& c) {
            return std::any_of(table.read.begin(), table.read.end(),
                               [&c](const QString& r) { return r.compare(c, Qt::CaseInsensitive) == 0; });
        });
        if (!holdsColumns || (index.onlyOnWiderTable && table.read.size() <= index.columns.size())) continue;
        QStringList columns;
        for (const QString& c : index.columns) columns << QuotedSqlName(c);
        exec(d_->db, "CREATE INDEX " + QuotedSqlName(name) + " ON " + QuotedSqlName(table.name) + " (" +
                         columns.join(", ") + ")");
        exec(d_->db, "ANALYZE " + QuotedSqlName(name));
        table.indexes.insert(name);
        d_->prepared.clear();
    }
}

QStringList DAODatabase::TablesKeyedBy(const QString& column) const {
    QStringList tables;
    for (size_t i = 0; i < d_->catalogue.columns.size() && i < size_t(d_->catalogue.tables.size()); ++i)
        for (const JetColumn& c : d_->catalogue.columns[i])
            if (isIntegerType(c.jetType) && c.name.compare(column, Qt::CaseInsensitive) == 0) {
                tables << d_->catalogue.tables[qsizetype(i)];
                break;
            }
    return tables;
}

QStringList DAODatabase::TableFailures() const {
    QStringList reasons;
    for (const auto& [table, reason] : d_->unreadable) reasons << reason;
    return reasons;
}

QString DAODatabase::LastError() const { return d_->lastError; }

void DAODatabase::runStatement(const QString& sql, const QList<DAOValue>& parameters,
                               const std::function<void(const QStringList&)>& started,
                               const std::function<void(sqlite3_stmt*, const std::vector<bool>&)>& onRow) {
    try {
        stepStatement(sql, parameters, started, onRow);
        d_->lastError.clear();
    } catch (const DAOException& e) {
        d_->lastError = e.message();
        throw;
    }
}

void DAODatabase::stepStatement(const QString& sql, const QList<DAOValue>& parameters,
                                const std::function<void(const QStringList&)>& started,
                                const std::function<void(sqlite3_stmt*, const std::vector<bool>&)>& onRow) {
    if (!d_->db) throw DAOException("The database is closed.");
    const auto prepare = [&](const QString& sql, Statement& stmt) {
        const QByteArray translated = TranslateJetSql(sql).toUtf8();
        loadReads(readsOf(sql, translated));
        if (sqlite3_prepare_v2(d_->db, translated.constData(), int(translated.size()), &stmt.ref(), nullptr) != SQLITE_OK)
            throw DAOException("The catalogue engine failed: " + QString::fromUtf8(sqlite3_errmsg(d_->db)));
        assert(stmt.get() && "the statement was prepared on the tables' shapes");
        for (int i = 0; i < sqlite3_column_count(stmt.get()); ++i) {
            stmt.columnNames << QString::fromUtf8(sqlite3_column_name(stmt.get(), i));
            stmt.dateColumns.push_back(isDateColumn(stmt.get(), i));
        }
    };
    const Statement* entry = nullptr;
    if (const auto cached = d_->prepared.find(sql); cached != d_->prepared.end()) {
        entry = cached->second.get();
    } else {
        auto fresh = std::make_unique<Statement>();
        prepare(sql, *fresh);
        if (d_->prepared.size() >= MaxPreparedStatements) d_->prepared.clear();
        entry = fresh.get();
        d_->prepared.emplace(sql, std::move(fresh));
    }
    sqlite3_stmt* stmt = entry->get();
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    struct ResetAfterUse {
        sqlite3_stmt* stmt;
        ~ResetAfterUse() { sqlite3_reset(stmt); }
    } resetAfterUse{stmt};
    if (sqlite3_bind_parameter_count(stmt) != parameters.size())
        throw DAOException(QString("The statement needs %1 parameters, %2 given: ")
                               .arg(sqlite3_bind_parameter_count(stmt))
                               .arg(parameters.size()) + sql);
    for (int i = 0; i < parameters.size(); ++i) bindValue(stmt, i + 1, parameters[i]);
    started(entry->columnNames);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) onRow(stmt, entry->dateColumns);
    if (rc != SQLITE_DONE)
        throw DAOException("The statement failed (" + QString::fromUtf8(sqlite3_errmsg(d_->db)) + "): " + sql);
}

std::unique_ptr<DAORecordset> DAODatabase::OpenRecordset(const QString& sql, int /*type*/,
                                                         const QList<DAOValue>& parameters) {
    std::unique_ptr<DAORecordset> rs(new DAORecordset());
    runStatement(
        sql, parameters, [&](const QStringList& names) { rs->names_ = names; },
        [&](sqlite3_stmt* stmt, const std::vector<bool>& dateColumns) {
            const int columns = int(rs->names_.size());
            std::vector<DAOValue> row;
            row.reserve(size_t(columns));
            for (int i = 0; i < columns; ++i) row.push_back(columnValue(stmt, i, dateColumns[size_t(i)]));
            rs->rows_.push_back(std::move(row));
        });
    return rs;
}

void DAODatabase::ForEachRow(const QString& sql, const QList<DAOValue>& parameters,
                             const std::function<void(const std::vector<DAOValue>&)>& onRow) {
    std::vector<DAOValue> row;
    runStatement(
        sql, parameters, [&](const QStringList& names) { row.resize(size_t(names.size())); },
        [&](sqlite3_stmt* stmt, const std::vector<bool>& dateColumns) {
            for (size_t i = 0; i < row.size(); ++i) row[i] = columnValue(stmt, int(i), dateColumns[i]);
            onRow(row);
        });
}

// ---- engine ------------------------------------------------------------------

DAOLocalEngine::DAOLocalEngine() : reader_(JetReaderProgram()) {
    // Statements allocate on every step; the allocation statistics would
    // take a global lock each time. Only possible before SQLite starts.
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    if (reader_.isEmpty())
        throw DAOException(JetReaderUnavailable());
}

std::unique_ptr<DAODatabase> DAOLocalEngine::OpenDatabase(const QString& name, bool, bool, const QString&) {
    checkReadableDatabaseFile(name);
    auto impl = std::make_unique<DAODatabase::Impl>();
    impl->name = name;
    impl->reader = reader_;
    impl->catalogue = ReadJetCatalogue(reader_, name);
    impl->shapes = std::make_shared<TableShapes>(impl->catalogue);
    impl->db = openMemoryEngine();
    return std::unique_ptr<DAODatabase>(new DAODatabase(std::move(impl)));
}
