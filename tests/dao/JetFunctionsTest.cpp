// The engine's text functions on SQLite itself: ContainsAnyCase against
// LCase and instr, which it stands for.
#include "dao/JetFunctions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QString>

#include <optional>

namespace {

// Owns an in-memory SQLite database with the engine's functions registered; it is closed when the
// Engine is destroyed.
class Engine {
public:
    Engine() {
        EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        EXPECT_TRUE(RegisterJetFunctions(db_));
    }
    ~Engine() { sqlite3_close(db_); }
    // The integer the statement gives for the two texts; none for NULL.
    std::optional<qint64> value(const char* sql, const std::optional<QString>& a, const std::optional<QString>& b) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        // Placeholders are numbered from 1, so a binds to the first and b to the second.
        int i = 1;
        for (const auto& text : {a, b}) {
            // SQLITE_TRANSIENT makes SQLite copy the text, because utf8 is destroyed at the end of
            // each loop pass, before the statement runs.
            const QByteArray utf8 = text ? text->toUtf8() : QByteArray();
            if (text)
                sqlite3_bind_text(stmt, i++, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(stmt, i++);
        }
        // Only one step is taken, because each statement here returns one row with one column.
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        std::optional<qint64> v;
        if (sqlite3_column_type(stmt, 0) != SQLITE_NULL)
            v = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return v;
    }

private:
    sqlite3* db_ = nullptr;
};

TEST(JetFunctions, ContainsAnyCaseIsLCaseThenInstr) {
    const QString kelvin = QString(QChar(0x212A));  // lowers to k
    const QString dottedI = QString(QChar(0x0130));  // lowers to i and a combining dot
    struct Case {
        QString text, find;
        bool holds;
    };
    // There is no accent folding, so Über does not contain uber and Åsa does not contain asa. An
    // empty search text is found in any text, even in an empty one.
    const Case cases[] = {
        {"Night Owls", "night", true},      {"Night Owls", "OWLS", true},     {"Night Owls", "owlz", false},
        {"Café Über", "über", true},        {"CAFÉ", "café", true},           {"Über", "uber", false},
        {"Åsa Björn", "BJÖRN", true},       {"Åsa Björn", "asa", false},      {"Night", "", true},
        {"5 " + kelvin, "5 k", true},       {"Über" + kelvin + "x", "kx", true}, {dottedI + "stanbul", "i", true},
        {"ΣΟΦΟΣ", "σοφ", true},             {"abc", "abcd", false},           {"", "", true},
    };
    Engine engine;
    for (const Case& c : cases) {
        const auto got = engine.value("SELECT ContainsAnyCase(?, ?)", c.text, c.find);
        EXPECT_EQ(got, std::optional<qint64>(c.holds)) << c.text.toStdString() << " / " << c.find.toStdString();
        EXPECT_EQ(got, engine.value("SELECT instr(LCase(?), LCase(?)) > 0", c.text, c.find))
            << c.text.toStdString() << " / " << c.find.toStdString();
    }
    // A NULL on either side gives NULL, not false.
    EXPECT_EQ(engine.value("SELECT ContainsAnyCase(?, ?)", std::nullopt, QString("a")), std::nullopt);
    EXPECT_EQ(engine.value("SELECT ContainsAnyCase(?, ?)", QString("a"), std::nullopt), std::nullopt);
}

}  // namespace
