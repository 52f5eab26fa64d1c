/*
 * Tests a registry-backed ini store by checking each side against the other. Each
 * RegistryIniFileTest gets a fresh ScopedHome and a RegistryHive that it shares with a
 * RegistryIniFile opened on kKey. The tests write raw typed values through the hive with store and
 * check what the ini's Read* methods return, or they write through the ini and inspect the raw
 * values with stored. A section becomes the subkey kKey plus a backslash and the section, and an
 * empty section means kKey itself. The cases pin down type conversion, defaults, which value type
 * each write leaves behind, deletion of absent values, and reading across hives.
 */
#include "platform/RegistryIniFile.h"
#include "tests/support/TestEnv.h"

#include <QByteArray>
#include <gtest/gtest.h>

using platform::RegistryHive;
using platform::RegistryIniFile;
using platform::RegType;
using platform::RegValue;

namespace {

const QString kKey = QStringLiteral("Software\\ZEM\\ZEMlisto");

// Copies the 8 raw bytes of d in host byte order, which is the only form ReadDate accepts, as the
// DateGood case shows.
QByteArray doubleBytes(double d) {
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &d, 8);
    return b;
}

class RegistryIniFileTest : public ::testing::Test {
protected:
    // Members initialize in declaration order, so the home is set up before hive and ini are built
    // and is torn down after them.
    zemtest::ScopedHome home;
    std::shared_ptr<RegistryHive> hive = std::make_shared<RegistryHive>();
    // Constructing ini already creates kKey, which the first test checks before any write.
    RegistryIniFile ini{hive, kKey};

    // Writes a typed value directly into the hive and bypasses every ini conversion, so a test can
    // plant a DWORD, a string or a binary value under any ident.
    void store(const QString& section, const QString& ident, const RegValue& v) {
        ASSERT_TRUE(hive->setValue(section.isEmpty() ? kKey : kKey + "\\" + section, ident, v));
    }
    // Returns the raw stored value, or an empty optional when it is absent, so a test can tell a
    // DWORD 100 apart from the string "100".
    std::optional<RegValue> stored(const QString& section, const QString& ident) const {
        return hive->value(section.isEmpty() ? kKey : kKey + "\\" + section, ident);
    }
};

}  // namespace

// A section's subkey appears only on the first write into it, and a new integer is stored as a
// DWORD.
TEST_F(RegistryIniFileTest, OpeningCreatesTheKeyAndWritingASectionCreatesItsSubKey) {
    EXPECT_TRUE(hive->keyExists(kKey));
    RegistryIniFile common(hive, "Software\\ZEM\\Common");
    EXPECT_TRUE(hive->keyExists("Software\\ZEM\\Common"));
    EXPECT_FALSE(hive->keyExists(kKey + "\\WindowPosition"));
    ASSERT_TRUE(ini.WriteInteger("WindowPosition", "frmMain.Top", 100));
    EXPECT_TRUE(hive->keyExists(kKey + "\\WindowPosition"));
    EXPECT_EQ(stored("WindowPosition", "frmMain.Top"), RegValue::fromDword(100));
    EXPECT_EQ(ini.key(), kKey);
}

// A DWORD reads as a number, so 0xFFFFFFFF gives -1. Text is parsed as an integer, so " -12" gives
// -12 and "$1F" gives 31, while "99999999999" is out of int range and falls back to the default.
// ReadDate accepts only an 8-byte binary; a DWORD, a 4-byte or 9-byte binary, or text gives the
// default. Binary values give the default for bool, int and string alike.
TEST_F(RegistryIniFileTest, ReadsFollowTheValueRules) {
    store("", "BoolDword1", RegValue::fromDword(1));
    store("", "BoolDword0", RegValue::fromDword(0));
    store("", "BoolText1", RegValue::string("1"));
    store("", "BoolText0", RegValue::string("0"));
    store("", "BoolText7", RegValue::string("7"));
    store("", "BoolNotNumber", RegValue::string("yes"));
    store("", "Encoding", RegValue::string("2"));
    store("", "Negative", RegValue::fromDword(0xFFFFFFFF));
    store("", "TextNegative", RegValue::string(" -12"));
    store("", "TextHex", RegValue::string("$1F"));
    store("", "TextTooBig", RegValue::string("99999999999"));
    store("", "Binary4", RegValue::binary(QByteArray(4, '\1')));
    store("", "DateGood", RegValue::binary(doubleBytes(46000.0)));
    store("", "DateDword", RegValue::fromDword(46000));
    store("", "DateShort", RegValue::binary(QByteArray(4, '\0')));
    store("", "DateLong", RegValue::binary(QByteArray(9, '\0')));
    store("", "DateText", RegValue::string("46000"));

    // Missing and BoolNotNumber appear with both defaults, so a fixed result cannot pass and the
    // default is shown to be returned unchanged.
    const struct {
        const char* ident;
        bool def;
        bool expected;
    } bools[] = {
        {"BoolDword1", false, true},   {"BoolDword0", true, false},  {"BoolText1", false, true},
        {"BoolText0", true, false},    {"BoolText7", false, true},   {"BoolNotNumber", true, true},
        {"BoolNotNumber", false, false}, {"Missing", true, true},    {"Missing", false, false},
        {"Binary4", true, true},
    };
    for (const auto& c : bools)
        EXPECT_EQ(ini.ReadBool("", c.ident, c.def), c.expected) << c.ident << " default " << c.def;

    const struct {
        const char* ident;
        int def;
        int expected;
    } ints[] = {
        {"Encoding", 4, 2},       {"Negative", 4, -1},     {"TextNegative", 0, -12}, {"TextHex", 0, 31},
        {"TextTooBig", 5, 5},     {"BoolNotNumber", 9, 9}, {"Binary4", 3, 3},        {"Missing", 7, 7},
    };
    for (const auto& c : ints)
        EXPECT_EQ(ini.ReadInteger("", c.ident, c.def), c.expected) << c.ident;

    const struct {
        const char* ident;
        double expected;
    } dates[] = {
        {"DateGood", 46000.0}, {"DateDword", -5.0}, {"DateShort", -5.0},
        {"DateLong", -5.0},    {"DateText", -5.0},  {"Missing", -5.0},
    };
    for (const auto& c : dates)
        EXPECT_EQ(ini.ReadDate("", c.ident, -5.0), c.expected) << c.ident;

    EXPECT_EQ(ini.ReadString("", "Encoding", "x"), "2");
    EXPECT_EQ(ini.ReadString("", "Negative", "x"), "-1");
    EXPECT_EQ(ini.ReadString("", "Binary4", "x"), "x");
    EXPECT_EQ(ini.ReadString("", "Missing", "x"), "x");
    EXPECT_EQ(ini.ReadInteger("NoSection", "Missing", 100), 100);
}

// WriteBool stores text ("1" or "0") whether the value is new or was a DWORD. WriteInteger keeps
// an existing string a string, so -1 becomes "-1", and otherwise writes a DWORD, with -1 becoming
// 0xFFFFFFFF and a binary value replaced by a DWORD. WriteDate replaces even a DWORD with the 8
// raw bytes of the double.
TEST_F(RegistryIniFileTest, WritesFollowTheValueRules) {
    store("", "BoolDword", RegValue::fromDword(1));
    store("", "Encoding", RegValue::string("2"));
    store("", "WasBinary", RegValue::binary("ab"));
    store("", "NextCheck", RegValue::fromDword(3));

    ASSERT_TRUE(ini.WriteBool("", "BoolDword", ini.ReadBool("", "BoolDword", false)));
    ASSERT_TRUE(ini.WriteBool("", "LogMode", false));
    ASSERT_TRUE(ini.WriteInteger("", "Encoding", ini.ReadInteger("", "Encoding", 4)));
    ASSERT_TRUE(ini.WriteInteger("", "Fresh", -1));
    ASSERT_TRUE(ini.WriteInteger("", "WasBinary", 12));
    ASSERT_TRUE(ini.WriteString("", "LastM3uFilename", "Party \"mix\".m3u"));
    ASSERT_TRUE(ini.WriteDate("", "NextCheck", 46001.0));

    EXPECT_EQ(stored("", "BoolDword"), RegValue::string("1"));
    EXPECT_EQ(stored("", "LogMode"), RegValue::string("0"));
    EXPECT_EQ(stored("", "Encoding"), RegValue::string("2"));
    EXPECT_EQ(stored("", "Fresh"), RegValue::fromDword(0xFFFFFFFFu));
    EXPECT_EQ(stored("", "WasBinary"), RegValue::fromDword(12));
    EXPECT_EQ(stored("", "LastM3uFilename"), RegValue::string("Party \"mix\".m3u"));
    EXPECT_EQ(stored("", "NextCheck"), RegValue::binary(doubleBytes(46001.0)));
    EXPECT_EQ(ini.ReadDate("", "NextCheck", 0), 46001.0);

    ASSERT_TRUE(ini.WriteInteger("", "Encoding", -1));
    EXPECT_EQ(stored("", "Encoding"), RegValue::string("-1"));
    EXPECT_EQ(ini.ReadInteger("", "Encoding", 4), -1);
}

// DeleteKey removes a value named ident and returns true even when the value or the section is
// absent, without creating that section's subkey.
TEST_F(RegistryIniFileTest, DeletingValuesMissingOrNot) {
    ASSERT_TRUE(ini.WriteInteger("WindowPosition", "Form1.Top", 1));
    EXPECT_TRUE(ini.ValueExists("WindowPosition", "Form1.Top"));
    EXPECT_TRUE(ini.DeleteKey("WindowPosition", "Form1.Top"));
    EXPECT_FALSE(ini.ValueExists("WindowPosition", "Form1.Top"));
    EXPECT_TRUE(ini.DeleteKey("WindowPosition", "Form1.Left"));
    EXPECT_TRUE(ini.DeleteKey("NoSuchSection", "BackGround"));
    EXPECT_FALSE(hive->keyExists(kKey + "\\NoSuchSection"));
}

// A second RegistryHive built without arguments in the same home reads what the fixture's hive
// wrote, and the fixture's hive reads what the second one wrote.
TEST_F(RegistryIniFileTest, StoresOnOneHiveFileShareValues) {
    RegistryIniFile other(std::make_shared<RegistryHive>(), kKey);
    ASSERT_TRUE(ini.WriteInteger("", "CheckDays", 14));
    EXPECT_EQ(other.ReadInteger("", "CheckDays", 7), 14);
    ASSERT_TRUE(other.WriteBool("", "CheckUpdates", false));
    EXPECT_FALSE(ini.ReadBool("", "CheckUpdates", true));
}
