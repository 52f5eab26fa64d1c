/*
 * Checks opening and closing a catalogue database. A generated Jet catalogue opens, reports Jet
 * version 4.0, answers a count query and closes, and the log records both steps. A missing name, a
 * text file, an empty file and a folder each fail with two error texts, and the log records those
 * texts joined by a slash. Logging is switched on before each test, and the database is closed
 * after each one, so a test that stops early leaves nothing open for the next.
 */
#include "tests/app/AppTestSupport.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zemtest;

namespace {

struct OpenDatabase : ::testing::Test {
    void SetUp() override { f.dm.LogMode = true; }
    void TearDown() override { f.dm.CloseDatabase(); }
    QString file(const QString& name) const { return dir.path() + "/" + name; }
    // ASSERT_TRUE in a void helper only returns from the helper, so a failed open does not stop
    // the calling test.
    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile out(file(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    DataModuleFixture f;
    QTemporaryDir dir;
};

}  // namespace

TEST_F(OpenDatabase, OpensAGeneratedCatalogueAndRecordsItsJetVersion) {
    jet::CatalogueOptions options;
    options.albums = 3;
    jet::generateCatalogue(file("cat.mdb").toStdString(), options);
    ASSERT_TRUE(f.dm.OpenDatabase(file("cat.mdb")));
    ASSERT_TRUE(DM->CATdatabase);
    EXPECT_EQ(f.dm.APPinformation.JetVersion, "4.0");
    auto rs = DM->CATdatabase->OpenRecordset("SELECT COUNT(*) AS [Count] FROM Album;");
    // The generator was asked for 3 albums, so the Album table must hold exactly 3 rows.
    EXPECT_EQ(rs->GetCollect("Count").toInt(), 3);
    EXPECT_TRUE(f.dm.CloseDatabase());
    EXPECT_FALSE(DM->CATdatabase);
    EXPECT_EQ(f.logEntries(), QStringList({"TDM.OpenDatabase - " + file("cat.mdb") + " is now open",
                                           "TDM.CloseDatabase - Database is now closed"}));
}

TEST_F(OpenDatabase, ReportsWhyAFileCannotBeOpened) {
    writeFile("notes.txt", "These are not the tables you are looking for.\n");
    writeFile("empty.mdb", "");
    // A directory with a catalogue's name exists, so it gets past the missing-file message and is
    // refused by the format check instead.
    QDir().mkpath(file("folder.mdb"));
    const struct {
        QString name;
        QString text1Start;
        QString text2;
    } cases[] = {
        {"", "Database: \"\" does not exist!", "Please select a correct database."},
        {file("missing.mdb"), "Database: \"" + file("missing.mdb") + "\" does not exist!",
         "Please select a correct database."},
        {file("notes.txt"), "Error: ", "Unrecognized database format."},
        {file("empty.mdb"), "Error: ", "Unrecognized database format."},
        {file("folder.mdb"), "Error: ", "Unrecognized database format."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_FALSE(f.dm.OpenDatabase(c.name));
        EXPECT_FALSE(DM->CATdatabase);
        EXPECT_TRUE(f.dm.ErrorText1.startsWith(c.text1Start)) << f.dm.ErrorText1.toStdString();
        // The first text must be longer than the 7 characters of the "Error: " prefix, so it
        // carries at least some reason after the prefix.
        EXPECT_GT(f.dm.ErrorText1.size(), 8) << "says what is wrong";
        EXPECT_EQ(f.dm.ErrorText2, c.text2);
        // Each failure's last log entry is the two error texts joined by a slash, so the log alone
        // says what went wrong.
        EXPECT_EQ(f.logEntries().last(), "TDM.OpenDatabase - " + f.dm.ErrorText1 + "/" + f.dm.ErrorText2);
    }
    EXPECT_TRUE(f.dm.CloseDatabase()) << "closing after a failed open is harmless";
    EXPECT_EQ(f.logEntries().last(), "TDM.CloseDatabase - Database is now closed");
}
