// Test entry for tests that need a QApplication and a private session bus.
#include "tests/support/PrivateBus.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace zemtest {
PrivateBus* g_bus = nullptr;
PrivateBus& bus() { return *g_bus; }
}  // namespace zemtest

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    zemtest::PrivateBus bus;  // before the first use of the session bus
    zemtest::g_bus = &bus;
    QApplication app(argc, argv);
    if (!bus.ok()) {
        fprintf(stderr, "cannot start a private dbus-daemon\n");
        return 1;
    }
    const int rc = RUN_ALL_TESTS();
    zemtest::g_bus = nullptr;
    return rc;
}
