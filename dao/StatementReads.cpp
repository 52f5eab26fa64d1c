/*
 * TableShapes keeps the catalogue's tables by lower-case name, together with an in-memory SQLite
 * database in which empty copies of those tables are created only when a statement needs them.
 * readsOf prepares the translated text with hear installed as authorizer, and hear gathers into a
 * Heard every catalogued table and column SQLite reports reading. Each "no such table" error
 * creates that one table and prepares the statement again. Shapes are only ever added, so answers
 * cached in known_ by translated text stay valid. StatementReads::add merges the reads of several
 * statements.
 */
#include "dao/StatementReads.h"

#include "dao/DAOException.h"
#include "dao/JetFunctions.h"

#include <cassert>
#include <cctype>
#include <memory>
#include <sqlite3.h>

namespace {

// Each retry in readsOf creates one table, so a statement needing more new tables than this fails
// as though a table were missing.
constexpr int MaxTablesPerStatement = 64;

QString afterPrefix(const QString& text, const QString& prefix) {
    return text.startsWith(prefix) ? text.mid(prefix.size()).trimmed() : QString();
}

// tail is the text prepare left unread; anything other than blanks and semicolons is a second
// statement. A null tail counts as empty.
bool onlyBlanksAndSemicolons(const char* tail) {
    for (; tail && *tail; ++tail)
        if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';') return false;
    return true;
}

QString engineError(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

QString cannotFind(const QString& table) {
    return "The database engine cannot find the input table or query '" + table +
           "'. Make sure it exists and that its name is spelled correctly.";
}

struct Finalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using PreparedShape = std::unique_ptr<sqlite3_stmt, Finalize>;

}  // namespace

// A table found in both keeps each column once: this object's columns first, then the other's new
// ones in order.
void StatementReads::add(const StatementReads& other) {
    for (const auto& [key, read] : other.tables) {
        TableRead& mine = tables[key];
        mine.table = read.table;
        for (const QString& column : read.columns)
            if (!mine.columns.contains(column)) mine.columns << column;
    }
}

QString QuotedSqlName(const QString& name) { return '"' + QString(name).replace('"', "\"\"") + '"'; }

TableShapes::TableShapes(const JetCatalogue& catalogue) {
    for (qsizetype i = 0; i < catalogue.tables.size(); ++i) {
        Shape shape;
        shape.name = catalogue.tables[i];
        // Columns are matched by index. A table beyond the end of catalogue.columns has none and
        // cannot be shaped. Of two names that differ only in case, emplace keeps the first.
        if (size_t(i) < catalogue.columns.size()) shape.columns = catalogue.columns[size_t(i)];
        shapes_.emplace(shape.name.toLower(), shape);
    }
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK ||
        !RegisterJetFunctions(db_)) {
        // The handle is closed on either failure, whether or not the open itself worked.
        sqlite3_close(db_);
        throw DAOException("The catalogue engine cannot start: out of memory.");
    }
}

TableShapes::~TableShapes() { sqlite3_close(db_); }

QString TableShapes::tableNamed(const QString& name) const {
    const auto shape = shapes_.find(name.toLower());
    return shape == shapes_.end() ? QString() : shape->second.name;
}

QString TableShapes::firstColumn(const QString& table) const {
    const auto shape = shapes_.find(table.toLower());
    return shape == shapes_.end() || shape->second.columns.empty() ? QString() : shape->second.columns.front().name;
}

struct TableShapes::Heard {
    const TableShapes* shapes;
    StatementReads reads;
};

// SQLite's authorizer, called while a statement is prepared. A statement
// that only counts a table's rows names the table with an empty column.
int TableShapes::hear(void* user, int action, const char* table, const char* column, const char*, const char*) {
    // Other actions are allowed so that preparation completes; readsOf then judges writes with
    // sqlite3_stmt_readonly.
    if (action != SQLITE_READ || !table) return SQLITE_OK;
    auto* heard = static_cast<Heard*>(user);
    const auto shape = heard->shapes->shapes_.find(QString::fromUtf8(table).toLower());
    // Tables outside the catalogue, such as SQLite's own, are not recorded.
    if (shape == heard->shapes->shapes_.end()) return SQLITE_OK;
    TableRead& read = heard->reads.tables[shape->first];
    read.table = shape->second.name;
    // An empty column, as from a bare row count, matches no column, but the table entry made above
    // still records the read.
    const QString name = QString::fromUtf8(column ? column : "");
    for (const JetColumn& c : shape->second.columns)
        if (c.name == name && !read.columns.contains(c.name)) read.columns << c.name;
    return SQLITE_OK;
}

// An empty table with the file's columns, made when a statement first names
// it; false when the file gives the table no columns.
bool TableShapes::createShape(const QString& table) {
    Shape& shape = shapes_.at(table.toLower());
    // A CREATE TABLE with no columns is not valid, so readsOf passes such a table to readUnshaped
    // instead.
    if (shape.columns.empty()) return false;
    // A created table never produces "no such table" again, so no shape is created twice.
    assert(!shape.created);
    QStringList columns;
    for (const JetColumn& c : shape.columns) columns << QuotedSqlName(c.name);
    const QByteArray create = ("CREATE TABLE " + QuotedSqlName(shape.name) + " (" + columns.join(", ") + ")").toUtf8();
    if (sqlite3_exec(db_, create.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DAOException("The catalogue engine failed: " + engineError(db_));
    shape.created = true;
    return true;
}

StatementReads TableShapes::readsOf(const QString& sql, const QByteArray& translated,
                                    const std::function<void(const QString& table)>& readUnshaped) {
    if (const auto known = known_.find(translated); known != known_.end()) return known->second;
    for (int attempt = 0;; ++attempt) {
        Heard heard{this, {}};
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        // The authorizer is installed only around prepare, so createShape's CREATE TABLE is never
        // heard.
        sqlite3_set_authorizer(db_, &TableShapes::hear, &heard);
        const int rc = sqlite3_prepare_v2(db_, translated.constData(), int(translated.size()), &raw, &tail);
        sqlite3_set_authorizer(db_, nullptr, nullptr);
        // Finalizes the statement on every return and throw.
        const PreparedShape stmt(raw);
        if (rc == SQLITE_OK) {
            // SQLITE_OK with no statement means the text held only blanks or comments.
            if (!stmt) throw DAOException("The statement is empty.");
            if (!onlyBlanksAndSemicolons(tail)) throw DAOException("Only one statement can be run at a time: " + sql);
            if (!sqlite3_stmt_readonly(stmt.get()))
                throw DAOException("The catalogue is only read; this statement would change it: " + sql);
            // Each attempt starts with a fresh Heard, so reads from failed preparations are
            // dropped.
            return known_.emplace(translated, heard.reads).first->second;
        }
        const QString error = engineError(db_);
        QString missing = afterPrefix(error, "no such table:");
        // For example, "no such table: main.Orders" gives Orders.
        if (missing.startsWith("main.", Qt::CaseInsensitive)) missing = missing.mid(5);
        if (!missing.isEmpty()) {
            const QString table = tableNamed(missing);
            if (table.isEmpty() || attempt >= MaxTablesPerStatement) throw DAOException(cannotFind(missing));
            // Retry: the next prepare finds this table and may stop at the next missing one.
            if (createShape(table)) continue;
            readUnshaped(table);
            // Reached when readUnshaped returns without throwing.
            throw DAOException(cannotFind(missing));
        }
        const QString column = afterPrefix(error, "no such column:");
        if (!column.isEmpty()) throw DAOException("Unknown column '" + column + "' in the statement: " + sql);
        throw DAOException("Syntax error in the statement (" + error + "): " + sql);
    }
}
