#pragma once
// A private D-Bus session bus for one test process: its own dbus-daemon with
// a service folder for bus activation. DBUS_SESSION_BUS_ADDRESS points at it
// for the life of the object, so the real session bus is never touched.
// Create it before the first use of QDBusConnection::sessionBus().

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace zemtest {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();

    bool ok() const { return !address_.isEmpty(); }
    QString address() const { return address_; }
    QString serviceDir() const { return dir_.path() + "/services"; }

    // Registers a service that the bus starts on demand (bus activation).
    void addActivatableService(const QString& name, const QString& program, const QStringList& args);

    // Starts the stand-in host with the given options and waits until it owns
    // its bus name. Returns nullptr (and leaves no process) when it failed.
    std::unique_ptr<QProcess> startHost(const QStringList& args);

    // Waits until no process owns the name (or the timeout passes).
    static bool waitForNameGone(const QString& name, int timeoutMs = 5000);
    static bool waitForName(const QString& name, int timeoutMs = 5000);

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QByteArray savedAddress_;
    bool hadAddress_ = false;
};

QString dataServerProgram();

// The bus of the running test program (tests built with zem_add_qt_test).
PrivateBus& bus();

// Stops a started host and waits for it.
void stopProcess(QProcess& process);

}  // namespace zemtest
