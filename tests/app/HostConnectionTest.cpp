/*
 * Tests ConnectToDataServer on the fixture's data module against a host process that owns the bus
 * name CATraxx.DataServer on a private bus. The tests cover the connect modes chRunningInstance,
 * chRunningQuietly, chNewInstance and chRunningOrNew. startHost launches a host with switches for
 * database, version and template folder. TearDown stops that host, waits until its bus name is
 * gone and deletes any activatable service file, so every test begins with no host and nothing to
 * activate. Assertions read ErrorText1/ErrorText2, the log kept while LogMode is on, and the
 * fields ConnectToDataServer fills in CATinformation.
 */
#include "tests/app/AppTestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTemporaryFile>
#include <gtest/gtest.h>

using namespace zemtest;

namespace {

struct HostConnection : ::testing::Test {
    void TearDown() override {
        if (host)
            stopProcess(*host);
        // Without this wait the next test could still find the old host registered and connect to
        // it.
        PrivateBus::waitForNameGone("CATraxx.DataServer");
        // Tests that call addActivatableService leave this file behind; removing it stops later
        // chNewInstance tests from starting a host through the bus.
        QFile::remove(bus().serviceDir() + "/CATraxx.DataServer.service");
    }
    void startHost(const QStringList& args) {
        host = bus().startHost(args);
        // A failed ASSERT inside this void helper returns only from startHost, not from the
        // calling test.
        ASSERT_TRUE(host) << "stand-in host did not start";
    }
    DataModuleFixture f;
    std::unique_ptr<QProcess> host;
};

}  // namespace

// No host was started, so running-instance mode fails. With LogMode on, the two error texts go
// into a single log entry joined by "/".
TEST_F(HostConnection, NoRunningHostGivesTheRunningInstanceMessage) {
    f.dm.LogMode = true;
    EXPECT_FALSE(f.dm.ConnectToDataServer(chRunningInstance));
    EXPECT_EQ(f.dm.ErrorText1, "Cannot connect to running instance of CATraxx.Dataserver!");
    EXPECT_EQ(f.dm.ErrorText2, "CATraxx must be running!");
    EXPECT_EQ(f.logEntries(), QStringList({"TDM.ConnectToDataServer - Cannot connect to running instance of "
                                           "CATraxx.Dataserver!/CATraxx must be running!"}));
}

// chRunningQuietly fails without any output: both the error text and the log stay empty even
// though LogMode is on.
TEST_F(HostConnection, ModeThreeFailsSilently) {
    f.dm.LogMode = true;
    EXPECT_FALSE(f.dm.ConnectToDataServer(chRunningQuietly));
    EXPECT_TRUE(f.dm.ErrorText1.isEmpty());
    EXPECT_TRUE(f.logEntries().isEmpty());
}

TEST_F(HostConnection, ConnectsReadsTheDatabaseAndSetsTheImageSwitches) {
    QTemporaryFile catalogue;
    ASSERT_TRUE(catalogue.open());
    startHost({"--database", catalogue.fileName(), "--version", "9.1.2.3", "--template-folder", "/tpl"});
    f.dm.LogMode = true;
    ASSERT_TRUE(f.dm.ConnectToDataServer(chRunningInstance));
    const TCATinformation& c = f.dm.CATinformation;
    EXPECT_EQ(c.Status, "Connected to RunningInstance");
    EXPECT_FALSE(c.NewInstance);
    EXPECT_EQ(c.Version, "9.1.2.3");
    EXPECT_EQ(c.VersionN, 9010203);
    EXPECT_EQ(c.DBname, catalogue.fileName());
    // Dir is the absolute folder of the database file, not the file name itself.
    EXPECT_EQ(c.Dir, QFileInfo(catalogue.fileName()).absolutePath());
    EXPECT_EQ(c.TemplateFolder, "/tpl");
    EXPECT_TRUE(f.dm.ErrorText1.isEmpty());
    // The five entries come in a fixed order; the last is the application's TmpServerDir, which
    // the connect step sends to the host.
    EXPECT_EQ(f.logEntries(),
              QStringList({"TDM.ConnectToDataServer - Connected to RunningInstance",
                           "TDM.ConnectToDataServer - Version: 9.1.2.3",
                           "TDM.ConnectToDataServer - Database=" + catalogue.fileName(),
                           "TDM.ConnectToDataServer - TemplateFolder=/tpl",
                           "TDM.ConnectToDataServer - TempFolder=" + f.dm.APPinformation.TmpServerDir}));
    // the switches really reached the host
    TDataServer probe;
    // A second, separate connection reads TempFolder back from the host, so the value must have
    // been sent to the host and not only kept locally.
    probe.ConnectToRunningInstance();
    EXPECT_EQ(probe.TempFolder(), f.dm.APPinformation.TmpServerDir);
}

TEST_F(HostConnection, HostWithoutDatabaseConnectsWithAnEmptyName) {
    // With no --database switch the host still connects, and DBname and Dir stay empty.
    startHost({"--version", "9"});
    ASSERT_TRUE(f.dm.ConnectToDataServer(chRunningInstance)) << "version 9 alone counts as 9.0";
    EXPECT_TRUE(f.dm.CATinformation.DBname.isEmpty());
    EXPECT_TRUE(f.dm.CATinformation.Dir.isEmpty());
}

TEST_F(HostConnection, TooOldHostGivesTheVersionMessage) {
    startHost({"--version", "8.99.99.99"});
    f.dm.LogMode = true;
    EXPECT_FALSE(f.dm.ConnectToDataServer(chRunningInstance));
    EXPECT_EQ(f.dm.ErrorText1, "Your CATraxx version (8.99.99.99) is not compatible with ZEMlisto");
    EXPECT_EQ(f.dm.ErrorText2, "Required version is min. 9.0)");
    EXPECT_TRUE(f.logEntries().contains("TDM.ConnectToDataServer - " + f.dm.ErrorText1 + "/" + f.dm.ErrorText2));
}

// In every case Version ends up as the server's answer, even when FullPathname names a file that
// does not exist. The 8.5 case shows that the minimum-version check still applies to a version
// obtained this way.
TEST_F(HostConnection, ARunningHostWithoutAReadableVersionIsAskedForIt) {
    const struct {
        const char* programPath;  // the running host's program as the process list shows it
        const char* serverVersion;
        bool connects;
    } cases[] = {
        {R"(C:\Program Files\CATraxx\CATraxx.exe)", "9.1.0.0", true},
        {"/opt/catraxx/CATraxx.exe", "9.2", true},  // no such file
        {R"(C:\Program Files\CATraxx\CATraxx.exe)", "8.5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.programPath);
        startHost({"--version", c.serverVersion});
        f.dm.CATinformation.Running = true;
        f.dm.CATinformation.FullPathname = c.programPath;
        EXPECT_EQ(f.dm.ConnectToDataServer(chRunningInstance), c.connects);
        EXPECT_EQ(f.dm.CATinformation.Version, c.serverVersion);
        if (!c.connects) {
            EXPECT_EQ(f.dm.ErrorText1,
                      QString("Your CATraxx version (%1) is not compatible with ZEMlisto").arg(c.serverVersion));
        }
        // Each case stops its host and waits for the name to go before starting the next one,
        // because only one process can own the bus name at a time.
        stopProcess(*host);
        host.reset();
        PrivateBus::waitForNameGone("CATraxx.DataServer");
    }
}

TEST_F(HostConnection, VideoEditionNeedsVersionNinePointTwentyFour) {
    // The ZEMlistoV edition requires 9.24. Parts compare as numbers, so 9.3 fails because minor
    // part 3 is less than 24.
    DataModuleFixture video("ZEMlistoV");
    startHost({"--version", "9.3"});
    EXPECT_FALSE(video.dm.ConnectToDataServer(chRunningInstance));
    EXPECT_EQ(video.dm.ErrorText1, "Your CATraxx version (9.3) is not compatible with ZEMlistoV");
    EXPECT_EQ(video.dm.ErrorText2, "Required version is min. 9.24)");
    // Points DM back at f.dm so that it does not refer to video's module once video goes out of
    // scope.
    DM = &f.dm;
}

TEST_F(HostConnection, NewInstanceIsStartedThroughBusActivation) {
    // No host is running; chNewInstance has to get one started by bus activation, using the
    // registered service and its --version switch.
    bus().addActivatableService("CATraxx.DataServer", dataServerProgram(), {"--version", "9.5"});
    ASSERT_TRUE(f.dm.ConnectToDataServer(chNewInstance));
    EXPECT_TRUE(f.dm.CATinformation.NewInstance);
    EXPECT_EQ(f.dm.CATinformation.Status, "Connected to NewInstance");
    EXPECT_EQ(f.dm.CATinformation.Version, "9.5");
    // Quit makes the host exit, and the wait confirms that its bus name is released.
    f.dm.CATserver->Quit();
    EXPECT_TRUE(PrivateBus::waitForNameGone("CATraxx.DataServer"));
}

// With no running host, chRunningOrNew falls back to activation and reports a new instance.
TEST_F(HostConnection, ModeZeroFallsBackToANewInstance) {
    bus().addActivatableService("CATraxx.DataServer", dataServerProgram(), {});
    ASSERT_TRUE(f.dm.ConnectToDataServer(chRunningOrNew));
    EXPECT_TRUE(f.dm.CATinformation.NewInstance);
    f.dm.CATserver->Quit();
    EXPECT_TRUE(PrivateBus::waitForNameGone("CATraxx.DataServer"));
}

// There is neither a running host nor an activatable service, so starting a new instance fails.
TEST_F(HostConnection, NewInstanceThatCannotStartGivesItsMessage) {
    f.dm.LogMode = true;
    EXPECT_FALSE(f.dm.ConnectToDataServer(chNewInstance));
    EXPECT_EQ(f.dm.ErrorText1, "Cannot connect to new instance of CATraxx.Dataserver!");
    EXPECT_TRUE(f.dm.ErrorText2.startsWith("Error: ")) << f.dm.ErrorText2.toStdString();
    // ErrorText2 must hold more than its "Error: " prefix, which is 7 characters long.
    EXPECT_GT(f.dm.ErrorText2.size(), 7);
}
