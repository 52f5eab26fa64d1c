// Files made by Microsoft Access read through the engine as mdbtools'
// own export reads them.
#include "dao/DAO.h"
#include "tests/dao/JetTestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace jettest;

namespace {

QString versionFromMdbVer(const std::string& file) {
    std::string v = run({"mdb-ver", file}).out;
    v.erase(std::remove(v.begin(), v.end(), '\n'), v.end());
    if (v == "JET3") return "3.0";
    if (v == "JET4") return "4.0";
    if (v.rfind("ACE", 0) == 0) return QString::fromStdString(v.substr(3)) + ".0";
    return QString::fromStdString(v);
}

TEST(RealAccessFiles, EveryTableReadsAsMdbExportReadsIt) {
    const std::string dir = realFixturesDir();
    if (dir.empty()) GTEST_SKIP() << "no Access-made files beside the project";
    const QStringList files = QDir(QString::fromStdString(dir)).entryList({"*.mdb", "*.accdb"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    DAOLocalEngine engine;
    size_t tablesCompared = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const std::string path = dir + "/" + name.toStdString();
        std::unique_ptr<DAODatabase> db;
        ASSERT_NO_THROW(db = engine.OpenDatabase(QString::fromStdString(path)));
        EXPECT_EQ(db->GetVersion(), versionFromMdbVer(path));
        std::vector<std::string> ours;
        for (const QString& t : db->TableNames()) ours.push_back(t.toStdString());
        std::vector<std::string> theirs = mdbTables(path);
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(ours, theirs);
        for (const std::string& table : theirs) EXPECT_EQ(compareTableWithExport(*db, path, table), "");
        tablesCompared += theirs.size();
    }
    EXPECT_GE(tablesCompared, files.size());
}

}  // namespace
