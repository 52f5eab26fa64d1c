/*
 * Tests DAOValue's conversions, its QVariant forms, its comparisons and its + operator, and also
 * TranslateJetSql's rewriting of Jet SQL into SQLite SQL. Each table-driven test puts every case
 * through the same checks and names the failing case in a trace or a streamed message.
 */
#include "dao/DAOValue.h"
#include "dao/JetSql.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// One value and what each of its conversions must give; name labels the case in the failure trace.
struct Conversion {
    const char* name;
    DAOValue value;
    QString text;
    qint64 integer;
    double number;
    bool truth;
};

TEST(DAOValue, ConvertsLeniently) {
    // Making a number whole rounds it rather than truncating it: 2.5 gives 3 and the text "12.75"
    // gives 13. Text is read as a number once the spaces around it are dropped, so " 42 " gives 42
    // but keeps " 42 " as its text. Plain text, empty text and bytes give 0 and false.
    const Conversion cases[] = {
        {"null", DAOValue(), "", 0, 0, false},
        {"yes", DAOValue::fromInteger(-1), "-1", -1, -1, true},
        {"no", DAOValue::fromInteger(0), "0", 0, 0, false},
        {"whole number", DAOValue::fromInteger(1234567890123), "1234567890123", 1234567890123, 1234567890123.0, true},
        {"fraction", DAOValue::fromDouble(2.5), "2.5", 3, 2.5, true},
        {"numeric text", DAOValue::fromText(" 42 "), " 42 ", 42, 42, true},
        {"decimal text", DAOValue::fromText("12.75"), "12.75", 13, 12.75, true},
        {"plain text", DAOValue::fromText("Blue"), "Blue", 0, 0, false},
        {"empty text", DAOValue::fromText(""), "", 0, 0, false},
        {"bytes", DAOValue::fromBytes("ab"), "ab", 0, 0, false},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.toText(), c.text);
        EXPECT_EQ(c.value.toInt64(), c.integer);
        EXPECT_EQ(c.value.toInt(), int(c.integer));
        EXPECT_DOUBLE_EQ(c.value.toDouble(), c.number);
        EXPECT_EQ(c.value.toBool(), c.truth);
    }
}

TEST(DAOValue, GivesQVariants) {
    EXPECT_TRUE(DAOValue().toVariant().isNull());
    EXPECT_EQ(DAOValue::fromInteger(-1).toVariant(), QVariant(-1));
    EXPECT_EQ(DAOValue::fromText("x").toVariant(), QVariant(QString("x")));
    EXPECT_EQ(DAOValue::fromBytes("\x01\x02").toVariant(), QVariant(QByteArray("\x01\x02")));
    // Day 0 is 1899-12-30, because 36526 days later is 2000-01-01, and .75 of a day is 18:00. For
    // -1.25 the whole part goes back one day to 1899-12-29, and .25 still adds 06:00 forward.
    EXPECT_EQ(DAOValue::fromDate(36526.75).toVariant().toDateTime(), QDateTime(QDate(2000, 1, 1), QTime(18, 0)));
    EXPECT_EQ(DAOValue::fromDate(-1.25).toVariant().toDateTime(), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
}

TEST(DAOValue, ComparesAsTheCatalogueCodeDoes) {
    EXPECT_TRUE(DAOValue::fromInteger(-1) == true);
    EXPECT_FALSE(DAOValue::fromInteger(0) == true);
    EXPECT_TRUE(DAOValue::fromInteger(0) == false);
    // A null equals neither true nor false, and it does not equal another null either.
    EXPECT_FALSE(DAOValue() == true);
    EXPECT_FALSE(DAOValue() == false);
    EXPECT_TRUE(DAOValue::fromInteger(-1) == -1);
    // Numbers compare by value across types, so 3.0 equals the integer 3.
    EXPECT_TRUE(DAOValue::fromDouble(3.0) == DAOValue::fromInteger(3));
    EXPECT_FALSE(DAOValue() == DAOValue());
}

TEST(DAOValue, VariantSumIsNullWithANull) {
    struct Case {
        DAOValue a, b;
        bool null;
        QString text;
    } cases[] = {
        {DAOValue::fromText("C:\\Music\\"), DAOValue::fromText("Jazz\\"), false, "C:\\Music\\Jazz\\"},
        {DAOValue::fromText("C:\\Music\\"), DAOValue(), true, ""},
        {DAOValue(), DAOValue::fromText("x"), true, ""},
        {DAOValue::fromText("first"), DAOValue::fromText("\rsecond"), false, "first\rsecond"},
        {DAOValue::fromText(""), DAOValue::fromText(""), false, ""},
        {DAOValue::fromInteger(2), DAOValue::fromInteger(3), false, "5"},
        {DAOValue::fromInteger(2), DAOValue::fromDouble(0.5), false, "2.5"},
    };
    for (const Case& c : cases) {
        // A null on either side makes the sum null, and its text is empty. Two texts join
        // unchanged, even with a leading carriage return. Two numbers add, so 2 + 0.5 gives "2.5".
        // Empty text plus empty text stays non-null.
        const DAOValue sum = c.a + c.b;
        EXPECT_EQ(sum.isNull(), c.null);
        EXPECT_EQ(sum.toText(), c.text);
    }
}

// True and False become -1 and 0, and Index and Order get brackets when they stand bare or after a
// dot. & becomes ||, and double-quoted strings become single-quoted with their apostrophes
// doubled. Quoted text, bracketed names, Truee and 1e5 stay as they are.
TEST(JetSql, TranslatesWhatSQLiteReadsDifferently) {
    struct Case {
        const char* jet;
        const char* sqlite;
    } cases[] = {
        {"SELECT * FROM Album WHERE (((Album.Marked)=True));", "SELECT * FROM Album WHERE (((Album.Marked)=-1));"},
        {"WHERE Marked = false", "WHERE Marked = 0"},
        {"ORDER BY Track.DiscNo, Track.Index;", "ORDER BY Track.DiscNo, Track.[Index];"},
        {"WHERE ((AlbumImage.Index)=1)", "WHERE ((AlbumImage.[Index])=1)"},
        {"SELECT Index FROM x", "SELECT [Index] FROM x"},
        {"SELECT [Index], [True] FROM x", "SELECT [Index], [True] FROM x"},
        {"WHERE Title = 'True Index' AND Name = \"it's\"", "WHERE Title = 'True Index' AND Name = 'it''s'"},
        {"WHERE Title = 'O''Neil True'", "WHERE Title = 'O''Neil True'"},
        {"SELECT Name & ' ' & SortBy FROM p", "SELECT Name || ' ' || SortBy FROM p"},
        {"SELECT t.Order FROM t", "SELECT t.[Order] FROM t"},
        {"SELECT Truee, 1e5 FROM t", "SELECT Truee, 1e5 FROM t"},
    };
    for (const Case& c : cases) EXPECT_EQ(TranslateJetSql(c.jet), QString(c.sqlite)) << c.jet;
}

}  // namespace
