// A settings hive damaged in one place: the program keeps every setting that
// parses, keeps a copy of the damaged file, and tells the user once, in a
// message at start-up and in the log, also when the host started first.
#include "app/uFrmMain.h"
#include "tests/app/AppTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zemtest;

namespace {

// Builds a ten-line registry export with CRLF after every line and one line replaced. lineNo
// counts from 1, so 6 replaces the Lastm3uFilename line.
QByteArray hiveWithLine(int lineNo, const QByteArray& replacement) {
    QList<QByteArray> lines = {
        "Windows Registry Editor Version 5.00",                      // 1
        "",                                                          // 2
        "[HKEY_CURRENT_USER\\Software\\ZEM\\ZEMlisto]",              // 3
        "\"LogMode\"=\"1\"",                                         // 4
        "\"CheckUpdates\"=\"0\"",                                    // 5
        "\"Lastm3uFilename\"=\"my list\"",                           // 6
        "",                                                          // 7
        "[HKEY_CURRENT_USER\\Software\\Fnp\\CATraxx\\Config]",       // 8
        "\"DefaultFolderImage\"=\"/srv/covers\"",                    // 9
        "\"XSLEditor\"=\"editor\"",                                  // 10
    };
    // lineNo must be 1 to 10; any other value indexes outside the list.
    lines[lineNo - 1] = replacement;
    return lines.join("\r\n") + "\r\n";
}

// Damaged copies lie beside the hive, named after it plus ".damaged-" and a suffix. Counting them
// shows how many copies the starts made.
QStringList damagedCopies(const QString& hivePath) {
    const QFileInfo info(hivePath);
    return QDir(info.absolutePath()).entryList({info.fileName() + ".damaged-*"}, QDir::Files);
}

// One start of the program up to its early exit (there is no host catalogue):
// the messages it showed.
QVector<TSmdMessage> startProgram() {
    // The module is built here rather than through DataModuleFixture, so one home can be started
    // twice. DM points at it only for this start and is cleared before returning.
    TDM dm;
    dm.ExecutablePath = QDir::homePath() + "/bin/ZEMlisto";
    DM = &dm;
    RecordingPresenter* presenter = nullptr;
    TFrontEnd frontEnd = WindowFrontEnd();
    // presenter is captured by reference and set when StartUp asks for the presenter, so it is
    // valid from then on.
    frontEnd.Presenter = [&presenter](const TDM& module) -> std::unique_ptr<TMessagePresenter> {
        auto p = std::make_unique<RecordingPresenter>(module.SmdMaxWidth, module.SmdMaxHeight);
        presenter = p.get();
        return p;
    };
    dm.StartUp(std::move(frontEnd));
    QVector<TSmdMessage> seen;
    {
        TFrmMain form;
        // "OK" answers each dialog of this start; screenshots are saved under the
        // "damaged-settings-" prefix.
        DialogAnswerer answers({"OK"});
        answers.grabInto(buildDir() + "/screenshots", "damaged-settings-");
        form.FormCreate();
        seen = presenter->seen;
    }
    DM = nullptr;
    return seen;
}

}  // namespace

TEST(DamagedSettings, ToldOnceAtStartUpWithEverySettingThatParsesKept) {
    const struct {
        const char* label;
        int line;
        QByteArray replacement;
    } damages[] = {
        {"at the start", 1, "Windows Registry Editor Vers\xff\xfe"},
        {"in the middle", 6, "\"Lastm3uFilename\"=\"my li"},
        {"at the end", 10, "\"XSLEditor"},
    };
    const struct {
        const char* label;
        QStringList args;  // the host started first with these; none when it is not started
    } hosts[] = {
        {"no host", {}},
        {"a host that reads", {"--version", "9.0.0.0"}},
        {"a host that writes its settings", {"--audio-folder", "/srv/music"}},
    };
    // Three damages times three host set-ups make nine runs, each in a fresh home with its own
    // hive.
    for (const auto& d : damages) {
        for (const auto& h : hosts) {
            SCOPED_TRACE(std::string(d.label) + ", " + h.label);
            ScopedHome home;
            const QByteArray damaged = hiveWithLine(d.line, d.replacement);
            writeFile(home.registryFile(), damaged);
            std::unique_ptr<QProcess> host;
            // A started host runs, and is stopped, before the program, so it may read or write the
            // damaged hive first. The program must still find the damage and report it.
            if (!h.args.isEmpty()) {
                host = bus().startHost(h.args);
                ASSERT_TRUE(host);
                stopProcess(*host);
                PrivateBus::waitForNameGone("CATraxx.DataServer");
            }
            const QVector<TSmdMessage> first = startProgram();
            const QStringList aside = damagedCopies(home.registryFile());
            // A single start must leave exactly one copy, byte for byte the damaged file.
            ASSERT_EQ(aside.size(), 1);
            const QString asidePath = QFileInfo(home.registryFile()).absolutePath() + "/" + aside.first();
            EXPECT_EQ(readFile(asidePath), damaged);
            QStringList told;
            for (const TSmdMessage& m : first)
                if (m.Markup.contains("settings file")) told << m.Markup;
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told.first().contains(asidePath)) << told.first().toStdString();
            EXPECT_TRUE(told.first().contains(QString("(line %1)").arg(d.line))) << told.first().toStdString();
            const QString log = QString::fromUtf8(readFile(home.documents() + "/ZEMdatafiles/ZEMlisto/ZEMlogfile.txt"));
            EXPECT_TRUE(log.contains(asidePath)) << "the log says it too";

            // Every setting on an undamaged line survives. Only the sixth or tenth line's value is
            // gone when that line is the one damaged; damage to the first line costs no value.
            platform::RegistryHive hive(home.registryFile());
            EXPECT_EQ(hive.value("Software\\ZEM\\ZEMlisto", "LogMode"), platform::RegValue::string("1"));
            EXPECT_EQ(hive.value("Software\\ZEM\\ZEMlisto", "CheckUpdates"), platform::RegValue::string("0"));
            EXPECT_EQ(hive.value("Software\\Fnp\\CATraxx\\Config", "DefaultFolderImage"),
                      platform::RegValue::string("/srv/covers"));
            EXPECT_EQ(hive.value("Software\\ZEM\\ZEMlisto", "Lastm3uFilename").has_value(), d.line != 6);
            EXPECT_EQ(hive.value("Software\\Fnp\\CATraxx\\Config", "XSLEditor").has_value(), d.line != 10);

            // The same home is started again. No settings message and still one copy show the
            // damage is told once.
            for (const TSmdMessage& m : startProgram())
                EXPECT_FALSE(m.Markup.contains("settings file")) << "told once: " << m.Markup.toStdString();
            EXPECT_EQ(damagedCopies(home.registryFile()).size(), 1);
        }
    }
}
