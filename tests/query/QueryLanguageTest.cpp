// The query language on its own: what parses, where a wrong query is wrong,
// and that every value of a query reaches the statement as a parameter.
#include "query/QueryLanguage.h"

#include <gtest/gtest.h>

using namespace query;

namespace {

// One row of the table: a query that must fail to parse, the character index Parse must report,
// and a piece of text the error message must contain (a containment check, not equality).
struct WrongQuery {
    QString text;
    int position;      // where the error points
    const char* says;  // part of its message
};

// Value-parameterised fixture: the INSTANTIATE_TEST_SUITE_P below runs PointAtThePlace once for
// each WrongQuery.
class WrongQueries : public ::testing::TestWithParam<WrongQuery> {};

TEST_P(WrongQueries, PointAtThePlace) {
    const WrongQuery& q = GetParam();
    const ParseResult r = Parse(q.text);
    ASSERT_FALSE(r.ok()) << q.text.toStdString();
    // On a wrong position the whole Describe output is printed, so the caret shows where the
    // parser did point.
    EXPECT_EQ(r.error.position, q.position) << r.error.Describe(q.text).toStdString();
    EXPECT_TRUE(r.error.message.contains(QLatin1String(q.says))) << r.error.message.toStdString();
    // The description shows the query with a caret under the place.
    const QStringList lines = r.error.Describe(q.text).split('\n');
    // Describe must give exactly three lines, and the caret is on the third.
    ASSERT_EQ(lines.size(), 3);
    // The caret line is checked as two characters wider than the query text before it, so for
    // position 14 the caret must sit at index 16.
    EXPECT_EQ(lines[2].indexOf('^') - 2, q.position);
}

QString repeated(const QString& piece, int times) { return piece.repeated(times); }

// Positions count characters from 0. In "album.title = x" the x is at 14, and a query that ends
// too soon points at its own length: 14 for "album.title = ", 3 for three blanks. For nesting, the
// errors fall on the 65th "(" (index 64) and on the 65th "not " (64 × 4 = 256). For the long
// query, the error falls on the 501st comparison, at 500 × 16 = 8000, since each "album.id = 1 or
// " is 16 characters. An over-long text is reported at kMaxQueryLength.
INSTANTIATE_TEST_SUITE_P(
    Table, WrongQueries,
    ::testing::Values(
        WrongQuery{"", 0, "empty"}, WrongQuery{"   ", 3, "empty"},
        WrongQuery{"album.titel = \"x\"", 0, "no field is called album.titel"},
        WrongQuery{"album.title = \"x", 14, "no closing"},
        WrongQuery{"album.title = x", 14, "expected a value"},
        WrongQuery{"album.title = ", 14, "ends too soon"},
        WrongQuery{"album.year = \"1965\"", 13, "not text"},
        WrongQuery{"album.title = 5", 14, "double quotes"},
        WrongQuery{"track.live = 1", 13, "yes or no, not a number"},
        WrongQuery{"track.live < yes", 11, "compare it with = or !="},
        WrongQuery{"album.year ~ \"19\"", 11, "compares text"},
        WrongQuery{"album.title ~ yes", 14, "not yes or no"},
        WrongQuery{"album.year 1970..1960", 11, "low end is above"},
        WrongQuery{"album.year 1960", 15, "expected .."},
        WrongQuery{"album.title \"a\"..\"b\"", 12, "only numbers take a range"},
        WrongQuery{"album.year > \"\"", 13, "only = \"\" and != \"\""},
        WrongQuery{"album.title", 11, "expected an operator"},
        WrongQuery{"(album.id = 1", 0, "this ( is not closed"},
        WrongQuery{"album.id = 1)", 12, "this ) has no ( before it"},
        WrongQuery{"()", 1, "nothing between"},
        WrongQuery{"album.id = 1 album.id = 2", 13, "expected and, or"},
        WrongQuery{"album.id = 1 or", 15, "ends too soon"},
        WrongQuery{"and album.id = 1", 0, "expected a field"},
        WrongQuery{"1 = 1", 0, "expected a field"},
        WrongQuery{"yes", 0, "expected a field"},
        // Statement text is no query: it fails where it stops being one.
        WrongQuery{"SELECT * FROM Track", 0, "no field is called SELECT"},
        WrongQuery{"album.title = \"a\"; DROP TABLE Track", 17, "\";\" has no meaning"},
        WrongQuery{"album.title = \"a\" -- x", 18, "\"-\" has no meaning"},
        WrongQuery{"album.title = 'a'", 14, "\"'\" has no meaning"},
        WrongQuery{"album.title = \"a\" OR 1=1", 21, "expected a field"},
        WrongQuery{repeated("(", 100) + "album.id = 1" + repeated(")", 100), 64, "nests too deep"},
        WrongQuery{repeated("not ", 100) + "track.live", 256, "nests too deep"},
        WrongQuery{repeated("album.id = 1 or ", 600) + "album.id = 2", 500 * 16, "too many comparisons"},
        WrongQuery{"album.title = \"" + QString(20000, 'x') + "\"", kMaxQueryLength, "too long"}));

// Each query's statement holds none of its values, and one ? for each parameter.
TEST(QueryStatements, BindEveryValue) {
    // Each query carries text that would change the statement if it were pasted in: quotes,
    // semicolons, statement keywords, escaped double quotes and brackets. It also holds ordinary
    // values: a name, a decimal, a negative number and a range.
    const QStringList queries = {
        "album.title = \"x'; DROP TABLE Track; --\"",
        "album.title ~ \"Robert'); DELETE FROM Album WHERE (\\\"1\\\" = \\\"1\"",
        "track.artist ^= \"[Index]\" or track.composer = \"\\\"quoted\\\"\"",
        "album.genre = \"Jazz\" and album.year 1960..1969 and not track.live",
        "track.bpm >= 120.5 and track.length < -3 and album.label > \"M\"",
    };
    for (const QString& text : queries) {
        const ParseResult r = Parse(text);
        ASSERT_TRUE(r.ok()) << text.toStdString() << ": " << r.error.Describe(text).toStdString();
        // Both statement builders are checked on the same tree; *r.root is only read after the
        // ASSERT above has shown the parse succeeded.
        for (const Statement& s : {TracksStatement(*r.root), CountStatement(*r.root)}) {
            // One bound parameter for each ?, so the count of placeholders and values must agree.
            EXPECT_EQ(s.sql.count('?'), s.parameters.size()) << s.sql.toStdString();
            // No value from the queries may appear in the SQL. Jazz, 120.5 and 1960 show that
            // plain values are bound as well as hostile ones.
            EXPECT_FALSE(s.sql.contains("DROP") || s.sql.contains("DELETE") || s.sql.contains("Robert") ||
                         s.sql.contains("quoted") || s.sql.contains("Jazz") || s.sql.contains("120.5") ||
                         s.sql.contains("1960"))
                << s.sql.toStdString();
            // No double quote at all may reach the SQL, so no quoted literal from a query survives
            // into it.
            EXPECT_FALSE(s.sql.contains('"')) << s.sql.toStdString();
        }
    }
    const ParseResult r = Parse("album.title = \"x'; DROP TABLE Track; --\"");
    // The hostile text is bound unchanged, quotes, semicolons and dashes included, as one QString
    // parameter.
    EXPECT_EQ(TracksStatement(*r.root).parameters, QList<QVariant>{QString("x'; DROP TABLE Track; --")});
}

TEST(QueryStatements, ValuesAsWritten) {
    const ParseResult r = Parse("track.title = \"say \\\"hi\\\" \\\\ there\" OR album.year 1960..1969 and "
                                "album.title ~ \"ÜBER\" AND Track.Live = No");
    ASSERT_TRUE(r.ok()) << r.error.message.toStdString();
    const Statement s = TracksStatement(*r.root);
    // The contains test takes its value in lower case, as LCase gives the field.
    EXPECT_EQ(s.parameters, (QList<QVariant>{QString("say \"hi\" \\ there"), qint64(1960), qint64(1969), QString("über")}));
    // and binds tighter than or: the tree is Or(title test, And(range, contains, live test)),
    // which gives two children at the root and three under And.
    EXPECT_EQ(r.root->kind, Node::Kind::Or);
    ASSERT_EQ(r.root->children.size(), 2u);
    EXPECT_EQ(r.root->children[1]->kind, Node::Kind::And);
    EXPECT_EQ(r.root->children[1]->children.size(), 3u);
}

TEST(QueryOrder, FieldsWithDirections) {
    QList<OrderKey> keys;
    QueryError error;
    // Keys are separated by commas with or without a space, and the direction word may be left out
    // or written in any case.
    ASSERT_TRUE(ParseOrder("album.year desc, track.title,track.length ASC", keys, error));
    ASSERT_EQ(keys.size(), 3);
    EXPECT_STREQ(keys[0].field->name, "album.year");
    EXPECT_TRUE(keys[0].descending);
    EXPECT_FALSE(keys[1].descending);
    // An unknown direction word is reported at its own start, index 11; an unknown field is
    // reported at 0. The same keys and error are reused across calls.
    EXPECT_FALSE(ParseOrder("album.year up", keys, error));
    EXPECT_EQ(error.position, 11);
    EXPECT_FALSE(ParseOrder("album.yeer", keys, error));
    EXPECT_EQ(error.position, 0);
}

TEST(QueryFields, TheIssuesFieldsAreThere) {
    for (const char* name : {"album.title", "album.artist", "album.genre", "album.label", "album.year",
                             "album.compilation", "album.marked", "album.id", "track.title", "track.artist",
                             "track.composer", "track.conductor", "track.genre", "track.year", "track.bpm",
                             "track.length", "track.live", "track.instrumental", "track.demo", "track.bonus",
                             "track.disc", "track.number"})
        EXPECT_NE(FindField(name), nullptr) << name;
    // The group fields come back in this fixed order, and album.decade is among them though it is
    // not in the list above.
    EXPECT_EQ(GroupFieldNames(), (QStringList{"album.artist", "album.genre", "album.label", "album.year",
                                              "album.decade", "track.genre"}));
}

}  // namespace
