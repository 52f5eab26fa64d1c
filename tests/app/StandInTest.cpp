// The stand-in host as the user's host: started by the session bus when no
// host runs, asked for a catalogue when it serves none, and given the albums
// or playlists chosen in the window. Hosts without the stand-in's interface
// keep the designed start-up, early exits included.
#include "app/CommandLineRun.h"
#include "app/uFrmMain.h"
#include "dialogs/uFrmSelect.h"
#include "playlist/SelectionPicker.h"
#include "tests/app/AppTestSupport.h"
#include "tools/jet/CatalogueGenerator.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zemtest;

namespace {

const QString kName = "CATraxx.DataServer";

QString oddHostProgram() { return buildDir() + "/bin/zem-test-odd-host"; }

// Suite-wide files are made once in a shared temporary directory, while each test gets a fresh
// DataModuleFixture and may own one host process.
struct StandIn : ::testing::Test {
    static void SetUpTestSuite() {
        // Created once per suite and deleted in TearDownTestSuite, so every test reads the same
        // two files.
        dir = new QTemporaryDir;
        jet::CatalogueOptions options;
        // A fixed seed with 6 albums and 5 playlists; "All albums (6)", "6 albums, 3 chosen" and
        // "all-albums\t6" below depend on these counts.
        options.seed = 21;
        options.albums = 6;
        options.playlists = 5;
        jet::generateCatalogue(catalogue().toStdString(), options);
        // Has the .mdb extension but no tables, so the host refuses it as a catalogue.
        writeFile(notACatalogue(), "no tables in here");
    }
    static void TearDownTestSuite() { delete dir; }
    static QString catalogue() { return dir->path() + "/my catalogue.mdb"; }
    static QString notACatalogue() { return dir->path() + "/notes.mdb"; }

    // Each test starts with update checks switched off in its fixture's program settings.
    void SetUp() override { f.dm.ProgramIni->WriteBool("", "CheckUpdates", false); }
    // The order matters: the host is asked to quit over the bus first, then the activation file is
    // removed so nothing can start a new host, and only then is a process this test started itself
    // stopped.
    void TearDown() override {
        quitHost();
        QFile::remove(bus().serviceDir() + "/" + kName + ".service");
        if (host)
            stopProcess(*host);
    }
    // The bus starts `program` on demand, in this test's home (the bus's own
    // environment is that of the test program's start).
    void makeActivatable(const QString& program, const QStringList& args) {
        // Activation goes through /usr/bin/env so the started host gets this fixture's registry
        // path; for example, P with {"--open-last"} runs as env ZEM_REGISTRY=<home registry> P
        // --open-last.
        bus().addActivatableService(kName, "/usr/bin/env",
                                    QStringList{"ZEM_REGISTRY=" + f.home.registryFile(), program} + args);
    }
    // Returns at once when no process owns the name; otherwise it asks the owner to quit and
    // blocks until the name leaves the bus, so the next start finds no host.
    static void quitHost() {
        if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(kName).value())
            return;
        TDataServer probe;
        probe.ConnectToRunningInstance();
        // A DataServerError from Quit is ignored; the wait for the name to go is what decides that
        // the host is gone.
        try {
            probe.Quit();
        } catch (const DataServerError&) {
        }
        PrivateBus::waitForNameGone(kName);
    }
    static QString hostProgram() {
        // Asks the bus daemon for the owner's pid and resolves /proc/<pid>/exe, which tells which
        // program really holds the name; a zero pid gives an empty string.
        const uint pid = QDBusConnection::sessionBus().interface()->servicePid(kName).value();
        return pid ? QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget() : QString();
    }
    QString rememberedCatalogue() const {
        // Reads Config/LastDatabase through a newly made hive; the tests expect it to hold the
        // catalogue that was last opened.
        platform::RegistryIniFile ini(std::make_shared<platform::RegistryHive>(), "Software\\Fnp\\CATraxx");
        return ini.ReadString("Config", "LastDatabase", "");
    }

    // An inline static member, so the suite directory needs no definition outside the class.
    static inline QTemporaryDir* dir = nullptr;
    DataModuleFixture f;
    std::unique_ptr<QProcess> host;
};

}  // namespace

TEST_F(StandIn, WithNoHostRunningTheWindowStartsItAndAsksForACatalogue) {
    makeActivatable(dataServerProgram(), {"--open-last"});
    f.dm.ProgramIni->WriteBool("", "LogMode", true);
    // The first answer is refused by the host and the second is the real catalogue; once both are
    // used, the chooser returns an empty string, the cancelled choice.
    QStringList answers{notACatalogue(), catalogue()};
    int asked = 0;
    {
        TFrmMain form;
        form.ChooseCatalogue = [&] {
            ++asked;
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        // Message boxes are answered "OK", so the refusal message does not block FormCreate.
        DialogAnswerer messages({"OK"});
        ASSERT_TRUE(form.CheckSingleInstance());
        form.FormCreate();
        ASSERT_FALSE(f.dm.EarlyExit) << f.dm.ErrorText1.toStdString();
        EXPECT_EQ(asked, 2) << "asked again after a file that is no catalogue";
        // Only one message appears, for notes.mdb; it carries both the window's text and the
        // host's reason.
        ASSERT_EQ(f.presenter->seen.size(), 1);
        EXPECT_TRUE(f.presenter->seen[0].Markup.contains("This file cannot be opened as a catalogue."));
        EXPECT_TRUE(f.presenter->seen[0].Markup.contains("Cannot open")) << "the host's reason";

        EXPECT_EQ(hostProgram(), dataServerProgram()) << "the bus started the stand-in";
        // Set because the bus started the host for this connection, which matches the "Connected
        // to NewInstance" log line checked below.
        EXPECT_TRUE(f.dm.CATinformation.NewInstance);
        EXPECT_EQ(f.dm.CATinformation.DBname, catalogue());
        EXPECT_EQ(form.radAllAlbums->text(), "All albums (6)");
        EXPECT_TRUE(form.radAllAlbums->isEnabled());
        EXPECT_FALSE(form.btnSelect->isHidden()) << "the stand-in has no window to select in";
        EXPECT_EQ(rememberedCatalogue(), catalogue());
        const QStringList log = f.logEntries();
        EXPECT_TRUE(log.contains("TDM.ConnectToDataServer - Connected to NewInstance"));
        EXPECT_TRUE(log.contains("TDM.OpenCatalogueInHost - Database=" + catalogue()));
        form.close();
    }

    // the next start on demand serves the remembered catalogue without asking
    quitHost();
    // quitHost has removed the name, so this window activates the host again with --open-last; the
    // counter staying at 2 shows the chooser was not called, and the catalogue remembered by the
    // first run is served.
    TFrmMain again;
    again.ChooseCatalogue = [&] {
        ++asked;
        return QString();
    };
    ASSERT_TRUE(again.CheckSingleInstance());
    again.FormCreate();
    ASSERT_FALSE(f.dm.EarlyExit) << f.dm.ErrorText1.toStdString();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(f.dm.CATinformation.DBname, catalogue());
    again.close();
}

TEST_F(StandIn, CancelledChoiceAndOtherHostsGiveTheDesignedExit) {
    // Each case gives whether a host already runs or is activated, which program it is, whether it
    // asks for a catalogue, and the error pair expected in the one message shown on exit.
    const struct {
        const char* label;
        bool running;        // a host already runs; else the bus starts it
        QString program;
        QStringList args;
        bool asks;           // the stand-in asks for a catalogue (and is told no)
        const char* text1;
        const char* text2;
    } cases[] = {
        {"stand-in running, choice cancelled", true, dataServerProgram(), {}, true, "No database open in CATraxx.",
         "ZEMlisto cannot continue!"},
        {"stand-in started on demand, choice cancelled", false, dataServerProgram(), {"--open-last"}, true,
         "No database open in CATraxx.", "ZEMlisto cannot continue!"},
        {"other host running", true, oddHostProgram(), {}, false, "No database open in CATraxx.",
         "ZEMlisto cannot continue!"},
        {"other host started on demand", false, oddHostProgram(), {}, false, "No database open in CATraxx.",
         "ZEMlisto cannot continue!"},
        {"other host too old", true, oddHostProgram(), {"--version", "8.1"}, false,
         "Your CATraxx version (8.1) is not compatible with ZEMlisto", "Required version is min. 9.0)"},
    };
    // The cases share one fixture, so each iteration undoes its own host and activation file
    // before the next; TearDown only covers the last case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.running) {
            host = std::make_unique<QProcess>();
            host->start(c.program, c.args);
            // A host that already runs is started directly, and the window is created only after
            // the host owns the name.
            ASSERT_TRUE(PrivateBus::waitForName(kName));
        } else {
            makeActivatable(c.program, c.args);
        }
        // Messages pile up across cases, so the count before this case is kept to check that
        // exactly one new message appears.
        const int shown = f.presenter->seen.size();
        int asked = 0;
        {
            TFrmMain form;
            form.ChooseCatalogue = [&] {
                ++asked;
                return QString();
            };
            DialogAnswerer answers({"Exit Program"});
            ASSERT_TRUE(form.CheckSingleInstance());
            form.FormCreate();
            ASSERT_TRUE(f.dm.EarlyExit);
            EXPECT_EQ(asked, c.asks ? 1 : 0);
            EXPECT_EQ(form.StandInHost, c.asks);
            form.show();
            // After an early exit the shown window should close by itself; it is polled for up to
            // ten seconds instead of waiting a fixed time.
            QDeadlineTimer deadline(10000);
            while (form.isVisible() && !deadline.hasExpired())
                QTest::qWait(20);
            ASSERT_FALSE(form.isVisible());
        }
        ASSERT_EQ(f.presenter->seen.size(), shown + 1);
        EXPECT_EQ(f.presenter->seen.last().Markup, SmdMarkup(smdError, c.text1, c.text2));
        // The name's owner must be this case's program, whether the test or the bus started it.
        EXPECT_EQ(hostProgram(), c.program);
        quitHost();
        if (host) {
            stopProcess(*host);
            host.reset();
        }
        QFile::remove(bus().serviceDir() + "/" + kName + ".service");
    }
}

TEST_F(StandIn, TheCommandLineStartsItWithoutAskingAnything) {
    makeActivatable(dataServerProgram(), {"--open-last"});
    // Runs the command-line program as a child process with a two-minute limit and returns its
    // exit code, standard output and standard error.
    auto runCli = [](const QStringList& args) {
        QProcess p;
        p.start(buildDir() + "/bin/zemlisto-run", args);
        p.waitForFinished(120000);
        return std::tuple{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                          QString::fromUtf8(p.readAllStandardError())};
    };
    const auto [refused, refusedOut, refusedErr] = runCli({"--counts-only"});
    EXPECT_EQ(refused, 2);
    EXPECT_TRUE(refusedErr.contains("No database open in CATraxx.")) << refusedErr.toStdString();
    EXPECT_TRUE(refusedErr.contains("--database FILE")) << "says how to go on";
    EXPECT_EQ(hostProgram(), dataServerProgram());
    quitHost();

    // Writing LastDatabase first lets the newly activated host open it through --open-last, so the
    // counts show the six generated albums.
    platform::RegistryIniFile ini(std::make_shared<platform::RegistryHive>(), "Software\\Fnp\\CATraxx");
    ini.WriteString("Config", "LastDatabase", catalogue());
    const auto [counted, countedOut, countedErr] = runCli({"--counts-only"});
    EXPECT_EQ(counted, 0) << countedErr.toStdString();
    EXPECT_TRUE(countedOut.contains("all-albums\t6\n")) << countedOut.toStdString();
}

// The "Select…" dialog: three albums found by searching and ticked become the
// host's selection, and the action panel counts them as at start-up.
TEST_F(StandIn, AlbumsChosenInTheSelectDialogBecomeTheHostsSelection) {
    host = bus().startHost({"--database", catalogue(), "--selected", "Playlist,2"});
    ASSERT_TRUE(host);
    TFrmMain form;
    ASSERT_TRUE(form.CheckSingleInstance());
    form.FormCreate();
    ASSERT_FALSE(f.dm.EarlyExit) << f.dm.ErrorText1.toStdString();
    form.show();
    ASSERT_TRUE(form.btnSelect->isVisible());
    EXPECT_TRUE(form.radSelectedPlaylists->isChecked());
    form.grab().save(buildDir() + "/screenshots/main-stand-in.png");

    std::vector<TCatalogueItem> albums = ReadAlbumItems(*f.dm.CATdatabase);
    ASSERT_EQ(albums.size(), 6u);
    // Three of the six albums, by ID; the expected host selection lists them in this same order.
    const QList<int> wanted{albums[1].ID, albums[3].ID, albums[4].ID};
    bool seen = false, answered = false;
    // Runs inside the modal dialog; it switches to albums, then for each ID types it into the
    // search box, waits for its row, selects the row and toggles its mark.
    const auto answer = [&](TFrmSelect* dialog) {
        EXPECT_TRUE(dialog->radPlaylists->isChecked()) << "opens on the host's selection";
        EXPECT_TRUE(dialog->labCount->text().endsWith(", 1 chosen")) << dialog->labCount->text().toStdString();
        dialog->radAlbums->setChecked(true);
        // Returns the row of the view's current model whose ID column equals id, or -1 while the
        // search has not yet shown it.
        const auto shownRowOf = [&](int id) {
            QAbstractItemModel* shown = dialog->tvItems->model();
            for (int r = 0; r < shown->rowCount(); ++r)
                if (shown->index(r, TPickerItems::ID).data().toInt() == id)
                    return r;
            return -1;
        };
        for (int id : wanted) {
            dialog->edSearch->setText(QString::number(id));
            // the search waits for a pause in typing; the row shows once it has run
            QTest::qWait(250);
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownRowOf(id) >= 0; }, 5000)) << id;
            dialog->tvItems->selectRow(shownRowOf(id));
            dialog->ToggleMarkedRows();
        }
        // Clearing the search brings back all six albums, and the count must then report the three
        // marked ones.
        dialog->edSearch->clear();
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->labCount->text() == "6 albums, 3 chosen"; }, 5000))
            << dialog->labCount->text().toStdString();
        dialog->grab().save(buildDir() + "/screenshots/select-dialog.png");
        // Set only when the lambda reaches its end; a failed ASSERT returns early and leaves it
        // false, so the dialog is rejected.
        answered = true;
    };
    // The dialog is looked for until it is up (the click reads the catalogue
    // first); one that a failed check left open is cancelled, never left waiting.
    QTimer poll;
    poll.setInterval(20);
    // btnSelectClick blocks in the dialog's modal loop, so the dialog is handled from this timer;
    // it fires until a TFrmSelect is the active modal widget and stops at once, so the dialog is
    // answered only once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TFrmSelect*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        seen = true;
        answer(dialog);
        if (answered)
            dialog->accept();
        else
            dialog->reject();
    });
    poll.start();
    // Returns only after the timer has accepted or rejected the dialog.
    form.btnSelectClick();
    ASSERT_TRUE(seen);

    // A separate connection reads the selection from the host, which shows that the choice reached
    // the host and not just the window.
    TDataServer probe;
    probe.ConnectToRunningInstance();
    EXPECT_EQ(probe.SelectedRecords(), QString("Album,%1,%2,%3").arg(wanted[0]).arg(wanted[1]).arg(wanted[2]));
    EXPECT_EQ(form.radSelectedAlbums->text(), "Selected albums (3)");
    EXPECT_TRUE(form.radSelectedAlbums->isChecked());
    EXPECT_TRUE(form.radAlbumFolder->isChecked()) << "as at start-up with albums selected";
    form.close();
}
