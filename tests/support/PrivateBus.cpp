/*
 * Starts a dbus-daemon with a generated session config in a temporary folder, reads the address it
 * prints, and points DBUS_SESSION_BUS_ADDRESS at it until destruction, when the previous value is
 * restored or removed. Services are added by writing .service files into the service folder and
 * asking the daemon to reload them. The wait helpers poll the bus until a name appears or
 * disappears. The data server is started as a child process and counts as ready once it owns its
 * bus name. If the config cannot be written or the daemon does not start, address_ stays empty and
 * ok() is false.
 */
#include "tests/support/PrivateBus.h"

#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdlib>

namespace zemtest {

namespace {

// The policy lets any connection own any name and send to any destination, so test programs can
// take the host's names. The listening socket is made in the system temporary folder.
QString busConfig(const QString& serviceDir) {
    return QStringLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:tmpdir=%1</listen>\n"
               "  <servicedir>%2</servicedir>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n")
        .arg(QDir::tempPath(), serviceDir);
}

}  // namespace

QString dataServerProgram() { return buildDir() + "/bin/catraxx-dataserver"; }

PrivateBus::PrivateBus() {
    QDir().mkpath(serviceDir());
    const QString config = dir_.path() + "/bus.conf";
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(busConfig(serviceDir()).toUtf8());
    file.close();

    daemon_.setProgram("dbus-daemon");
    daemon_.setArguments({"--config-file=" + config, "--nofork", "--print-address"});
    daemon_.start();
    if (!daemon_.waitForStarted(5000))
        return;
    QDeadlineTimer deadline(5000);
    QByteArray out;
    // --print-address writes the address followed by a newline, so reading stops at the first
    // newline, or after five seconds at most.
    while (!out.contains('\n') && !deadline.hasExpired()) {
        daemon_.waitForReadyRead(100);
        out += daemon_.readAllStandardOutput();
    }
    address_ = QString::fromUtf8(out).trimmed();
    // The old value is kept before it is overwritten, so the destructor can put back exactly what
    // was there, including its absence.
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    hadAddress_ = old != nullptr;
    savedAddress_ = old ? QByteArray(old) : QByteArray();
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8().constData(), 1);
}

PrivateBus::~PrivateBus() {
    daemon_.terminate();
    daemon_.waitForFinished(3000);
    if (hadAddress_)
        setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_.constData(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void PrivateBus::addActivatableService(const QString& name, const QString& program, const QStringList& args) {
    // The Exec line is the program followed by each argument, joined by single spaces.
    QString exec = program;
    for (const QString& arg : args)
        exec += " " + arg;
    QFile file(serviceDir() + "/" + name + ".service");
    if (file.open(QIODevice::WriteOnly))
        file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(name, exec).toUtf8());
    // ReloadConfig makes the running daemon pick up the new .service file without a restart.
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReloadConfig"));
}

bool PrivateBus::waitForName(const QString& name, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value())
            return true;
        // processEvents keeps the caller's event loop serviced while it waits in 20 ms steps.
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return false;
}

bool PrivateBus::waitForNameGone(const QString& name, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value())
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return false;
}

std::unique_ptr<QProcess> PrivateBus::startHost(const QStringList& args) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(dataServerProgram());
    process->setArguments(args);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    // A process that does not start, or does not own the name within five seconds, is stopped
    // before nullptr is returned.
    if (!process->waitForStarted(5000) || !waitForName("CATraxx.DataServer")) {
        stopProcess(*process);
        return nullptr;
    }
    return process;
}

void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // The process is asked to terminate first. It is killed only if it is still running after five
    // seconds.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

}  // namespace zemtest
