/*
 * Table-driven checks of the text and number helpers: file operation error texts, packed version
 * numbers and their text form, delimited items and counts, and joining audio paths in Windows and
 * Linux forms. It also covers image type names, URL file names, variant text and dates counted in
 * days. Each row is checked on its own and labelled with its input, so a failure names the case.
 */
#include "util/ZEMfunctions.h"

#include <QDateTime>
#include <gtest/gtest.h>

// Code 0 means no error, and the aborted flag prefixes "Aborted! ". Any code outside the known
// set, negative ones included, falls back to "Errorcode: n".
TEST(FileOpErrorText, TextForEveryCode) {
    const struct {
        int code;
        bool aborted;
        const char* expected;
    } cases[] = {
        {0, false, ""},
        {0, true, "Aborted! "},
        {1, false, "Errorcode: 1"},
        {2, false, "File/Folder not found"},
        {3, false, "Path not found"},
        {5, false, "Access denied"},
        {113, false, "Source & destination files are the same file"},
        {117, false, "Operation cancelled!"},
        {124, false, "Invalide source/destination path"},
        {1223, false, "Operation canceled"},
        {1223, true, "Aborted! Operation canceled"},
        {28, false, "Errorcode: 28"},
        {-7, false, "Errorcode: -7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileOpErrorText(c.code, c.aborted), QString::fromUtf8(c.expected)) << c.code << " " << c.aborted;
}

// A packed version is major × 1000000 + minor × 10000 + build × 100 + revision. parts caps how
// many of these come out, and 0 asks for all of them.
TEST(VersionToText, PartsAndDroppedZeros) {
    const struct {
        int packed;
        int parts;
        const char* expected;
    } cases[] = {
        {3 * 1000000 + 1 * 10000 + 12, 4, "3.1.12"},
        {3 * 1000000 + 1 * 10000, 4, "3.1"},
        {3 * 1000000, 2, "3.0"},
        {3 * 1000000, 1, "3"},
        {3 * 1000000 + 2 * 100, 3, "3.0.2"},
        {3 * 1000000 + 1 * 10000 + 2 * 100 + 5, 3, "3.1.2"},
        {3 * 1000000 + 1 * 10000 + 2 * 100 + 5, 0, "3.1.2.5"},
        {10100000, 4, "10.10"},
        {99999999, 4, "99.99.99.99"},
        {0, 4, "0.0"},
        {5, 4, "0.0.5"},
        {123 * 1000000 + 4 * 10000, 4, "123.4"},
    };
    // Trailing zero parts are dropped down to two, while a zero between kept parts stays. For
    // example, 3000200 with 3 parts gives "3.0.2", and 3010205 with 3 parts cuts the revision 5 to
    // give "3.1.2". With 1 part, only "3" is shown.
    for (const auto& c : cases)
        EXPECT_EQ(VersionToText(c.packed, c.parts), QString(c.expected)) << c.packed << " parts " << c.parts;
}

TEST(VersionToNumber, ItemsMissingOrNotNumbersCountZero) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"3.1", 3 * 1000000 + 1 * 10000},
        {"x.2", 2 * 10000},
        {"1.100", 2 * 1000000},
        {"2.0", 2 * 1000000},
        {"9.0.0.0", 9000000},
        {"8.99.99.99", 8999999},
        {" 10 . 10 .0.0", 10100000},
        {"", 0},
        {"1.2.3.4.5", 1020304},
        {"1..3", 1000300},
    };
    // Text parts are trimmed and weighted the same way, and a non-number counts as 0, so "x.2" is
    // 20000. A part above 99 carries into the next by plain arithmetic: "1.100" is 1000000 + 100 ×
    // 10000 = 2000000. Parts after the fourth are ignored.
    for (const auto& c : cases)
        EXPECT_EQ(VersionToNumber(c.text), c.expected) << c.text;
    EXPECT_EQ(VersionToText(VersionToNumber("10.10.0.0"), 4), "10.10");
}

// Items are counted from 1, and index 0 or an index past the last item gives empty text. An empty
// delimiter leaves the whole text as item 1, and trim strips tabs and line ends as well as spaces.
TEST(DelimitedItem, ItemsByIndex) {
    const struct {
        const char* text;
        const char* delimiter;
        int index;
        bool trim;
        const char* expected;
    } cases[] = {
        {"a, b ,c", ",", 2, true, "b"},
        {"a, b ,c", ",", 2, false, " b "},
        {"a, b ,c", ",", 3, true, "c"},
        {"a, b ,c", ",", 4, true, ""},
        {"a, b ,c", ",", 0, true, ""},
        {"whole text", ",", 1, true, "whole text"},
        {"whole text", ",", 2, true, ""},
        {"a,,b", ",", 2, false, ""},
        {"a,,b", ",", 3, false, "b"},
        {"a,b,", ",", 3, false, ""},
        {"a,b,", ",", 4, false, ""},
        {"", ",", 1, false, ""},
        {"one::two::three", "::", 2, false, "two"},
        {"\t x \r\n", ";", 1, true, "x"},
        {"abc", "", 1, false, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DelimitedItem(c.text, c.delimiter, c.index, c.trim), QString(c.expected))
            << '"' << c.text << "\" index " << c.index;
}

// The count is the number of delimiters found plus one, scanning without overlap: "aaaa" holds
// "aa" twice, giving 3, and "aaa" holds it once, giving 2. Empty text or an empty delimiter still
// counts as one item.
TEST(DelimitedCount, CountsDelimitersWithoutOverlap) {
    const struct {
        const char* text;
        const char* delimiter;
        int expected;
    } cases[] = {
        {"Album,1,2", ",", 3}, {"", ",", 1}, {"no delimiter", ",", 1},
        {",,", ",", 3},        {"aaaa", "aa", 3}, {"aaa", "aa", 2}, {"x", "", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DelimitedCount(c.text, c.delimiter), c.expected) << c.text << " / " << c.delimiter;
}

// A folder starting with a drive letter, a double backslash or '/' replaces the base. Any other
// folder is joined to the base with the base's separator, and backslashes inside a folder under a
// Linux base stay as they are.
TEST(CombineAudioPath, WindowsAndLinuxForms) {
    const struct {
        const char* base;
        const char* folder;
        const char* file;
        const char* expected;
    } cases[] = {
        {R"(C:\Music\)", R"(Rock\Album)", "01.mp3", R"(C:\Music\Rock\Album\01.mp3)"},
        {R"(C:\Music\)", R"(D:\Other)", "01.mp3", R"(D:\Other\01.mp3)"},
        {R"(C:\Music\)", R"(\\server\share)", "01.mp3", R"(\\server\share\01.mp3)"},
        {R"(C:\Music)", R"(\Rock\)", "01.mp3", R"(C:\Music\Rock\01.mp3)"},
        {R"(C:\Music\)", "", "01.mp3", R"(C:\Music\01.mp3)"},
        {R"(C:\Music\)", "", "", ""},
        {"/home/u/Music/", "Rock/Album", "01.mp3", "/home/u/Music/Rock/Album/01.mp3"},
        {"/home/u/Music", "Rock/Album/", "01.mp3", "/home/u/Music/Rock/Album/01.mp3"},
        {"/home/u/Music", "/srv/audio", "01.mp3", "/srv/audio/01.mp3"},
        {"/home/u/Music", "/srv/audio/", "01.mp3", "/srv/audio/01.mp3"},
        {"/home/u/Music", R"(D:\Other\)", "01.mp3", R"(D:\Other\01.mp3)"},
        {R"(C:\Music)", "/srv/audio", "01.mp3", "/srv/audio/01.mp3"},
        {"/home/u/Music", R"(Rock\Album)", "01.mp3", R"(/home/u/Music/Rock\Album/01.mp3)"},
        {"/home/u/Music", "Rock", "", "/home/u/Music/Rock/"},
        // no base folder: a relative folder stays as the catalogue holds it
        {"", "/srv/audio", "01.mp3", "/srv/audio/01.mp3"},
        {"", R"(D:\Other)", "01.mp3", R"(D:\Other\01.mp3)"},
        {"", "tmp/", "01.mp3", "tmp/01.mp3"},
        {"", "tmp", "01.mp3", "tmp/01.mp3"},
        {"", R"(Rock\Album)", "01.mp3", R"(Rock\Album\01.mp3)"},
        {"", R"(\Rock\)", "01.mp3", R"(\Rock\01.mp3)"},
        {"", "", "01.mp3", "01.mp3"},
        {"", "Rock", "", "Rock/"},
    };
    // A leading backslash counts as absolute only when there is no base: under "C:\Music" it is
    // joined, but on its own it is kept. An empty file name leaves the joined folder with a
    // trailing separator. The exception is the Windows base with an empty folder, where an empty
    // file name gives empty text.
    for (const auto& c : cases)
        EXPECT_EQ(CombineAudioPath(c.base, c.folder, c.file), QString(c.expected))
            << c.base << " + " << c.folder << " + " << c.file;
}

TEST(ImageTypeText, Table) {
    const struct {
        int type;
        const char* expected;
    } cases[] = {{0, "BMP"}, {1, "GIF"}, {2, "JPG"}, {3, "PNG"}, {98, "No file"}, {99, "???"}, {4, "???"}, {-1, "???"}};
    for (const auto& c : cases)
        EXPECT_EQ(ImageTypeText(c.type), QString(c.expected)) << c.type;
}

// Returns the text after the last '/', the whole text when there is no slash, and empty text when
// the address ends in '/'.
TEST(UrlFileName, TextAfterLastSlash) {
    const struct {
        const char* address;
        const char* expected;
    } cases[] = {
        {"https://www.example.com/zem/download/ZEMlisto-setup.exe", "ZEMlisto-setup.exe"},
        {"no-slash.exe", "no-slash.exe"},
        {"https://www.example.com/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlFileName(c.address), QString(c.expected)) << c.address;
}

// A null variant, a typed but null string and an empty string all give empty text, and integers
// come out as decimal text.
TEST(VariantToText, NullAndEmptyGiveEmptyText) {
    EXPECT_EQ(VariantToText(QVariant()), "");
    EXPECT_EQ(VariantToText(QVariant(QMetaType::fromType<QString>())), "");
    EXPECT_EQ(VariantToText(QVariant(QString())), "");
    EXPECT_EQ(VariantToText(QVariant(42)), "42");
    EXPECT_EQ(VariantToText(QVariant(-1)), "-1");
    EXPECT_EQ(VariantToText(QVariant(QStringLiteral("Abbey Road"))), "Abbey Road");
}

// Dates are days after the zero date, held as a double, with the time as a fraction of a day: two
// days later at noon is 2.5.
TEST(DateConversion, DaysSinceTheZeroDate) {
    const struct {
        QDateTime when;
        double expected;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
        {QDateTime(QDate(2026, 1, 1), QTime(6, 0)), 46023.25},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
    };
    // Before the zero date, the time fraction moves further from zero, so one day earlier at 06:00
    // is −1.25, not −0.75. Converting back must give the same moment.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DateToDouble(c.when), c.expected) << c.when.toString().toStdString();
        EXPECT_EQ(DoubleToDate(c.expected), c.when) << c.expected;
    }
    // Today counts whole days only, with no fraction for the current time.
    EXPECT_EQ(TodayAsDouble(), double(QDate(1899, 12, 30).daysTo(QDate::currentDate())));
}
