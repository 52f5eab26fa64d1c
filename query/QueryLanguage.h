#pragma once
// The query language of query playlists: comparisons of catalogue fields
// joined by `and`, `or`, `not` and parentheses, e.g.
//
//   album.genre = "Jazz" and album.year 1960..1969 and not track.live
//
// Operators: = != < <= > >= (texts compare exactly, by character code),
// ~ (contains, any case), ^= (starts with, case as written); a number field
// takes a range `low..high` (both ends included); a yes/no field standing
// alone means `= yes`. Text is in double quotes (a backslash before a quote
// or a backslash takes it as it is); numbers are whole or decimal, with a
// minus sign where needed; yes and no are the yes/no values. Words (and, or,
// not, yes, no, field names) are taken in any case.
//
// A track matches when the expression holds for it and its album. A field
// the catalogue leaves empty matches no comparison but `= ""` (so `!= ""`
// asks for a value). A field of people (artists, composers, conductors)
// matches a comparison when any one of its people does.
//
// A query never becomes statement text: the compiler writes statements from
// the field list below and binds every value the query holds as a parameter.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace query {

// What a field holds, which decides the comparisons it takes.
enum class FieldKind { Text, Number, YesNo, People };

// A text found through an ID: the table, its key and value columns, and the
// column of Track or Album that holds the ID.
struct Lookup {
    const char* table;
    const char* key;
    const char* value;
    const char* id;
};

struct Field {
    const char* name;  // as the query names it, lower case
    FieldKind kind;
    // The field's value for one row of Track joined with Album, as a
    // statement expression. People: the link table, the column that holds
    // the track's or album's ID and that ID's expression, and the roles
    // that count (none: every link).
    const char* expression;
    bool groupable = false;  // takes --group-by
    const char* link = nullptr;
    const char* linkKey = nullptr;
    const char* roles = nullptr;
    const Lookup* lookup = nullptr;  // a text found through an ID (genres, labels)
};

// Every field a query may name, in the order the help lists them.
const std::vector<Field>& Fields();
// The field of that name (any case); null when there is none.
const Field* FindField(const QString& name);
QStringList FieldNames();
QStringList GroupFieldNames();

// Where a query is wrong: `position` and `length` in characters of the
// query's text (0-based), and what is wrong there.
struct QueryError {
    int position = 0;
    int length = 1;
    QString message;
    // "column N: message", then the query and a line with ^ under the place.
    QString Describe(const QString& queryText) const;
};

enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Contains, StartsWith, Range };

struct Value {
    enum class Type { Text, Number, YesNo } type = Type::Text;
    QString text;
    double number = 0;
    bool yes = false;
    bool wholeNumber = true;
};

// A node of a parsed query.
struct Node {
    enum class Kind { And, Or, Not, Compare } kind = Kind::Compare;
    std::vector<std::unique_ptr<Node>> children;  // And, Or: two or more; Not: one
    const Field* field = nullptr;                 // Compare
    Op op = Op::Equal;
    Value value;  // the low end of a range
    Value high;   // Range only
    int position = 0;  // of the field's name in the query
};

// Bounds that keep any query, however written, a statement SQLite takes.
constexpr int kMaxQueryLength = 10000;   // characters
constexpr int kMaxNesting = 64;          // parentheses and `not`, one inside another
constexpr int kMaxComparisons = 500;

struct ParseResult {
    std::unique_ptr<Node> root;  // null when the query is wrong
    QueryError error;
    bool ok() const { return bool(root); }
};

ParseResult Parse(const QString& text);

// The order of a query playlist: fields, each rising or falling.
struct OrderKey {
    const Field* field = nullptr;
    bool descending = false;
};
// "album.year desc, track.title": fields by commas, each with an optional
// asc or desc. False with `error` (its place in `text`) when wrong.
bool ParseOrder(const QString& text, QList<OrderKey>& keys, QueryError& error);

// One statement of the catalogue's engine (Jet SQL) and the values for its
// ? marks in order.
struct Statement {
    QString sql;
    QList<QVariant> parameters;  // QString, qint64, double
};

// The matching tracks: columns TrackID and AlbumID, then GroupValue when
// `group` is given (a track whose album has two artists comes once for
// each; a track whose group field is empty does not come). In album, disc
// and track order, after the order keys when there are any.
Statement TracksStatement(const Node& query, const QList<OrderKey>& order = {}, const Field* group = nullptr);
// The number of matching tracks: one row, column Count.
Statement CountStatement(const Node& query);
// A statement that reads every column any query reads, so that they can all
// be read at once before the first count: a table read again for a column it
// lacks is read whole, and every count then walks its larger rows.
Statement EveryFieldStatement();

}  // namespace query
