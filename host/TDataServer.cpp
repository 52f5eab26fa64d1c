#include "host/TDataServer.h"

#include "host/DataServerNames.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

constexpr int kCallTimeoutMs = 30000;
const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

QString busUnavailableText(const QDBusConnection& bus) {
    const QString reason = bus.lastError().message();
    return reason.isEmpty() ? QStringLiteral("The session bus is not available") : reason;
}

void throwIfError(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw DataServerError(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
}

QDBusMessage callChecked(const QDBusConnection& bus, const QDBusMessage& call) {
    QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    throwIfError(reply);
    return reply;
}

}  // namespace

TDataServer::TDataServer(QDBusConnection bus) : bus_(std::move(bus)) {}

void TDataServer::ConnectToRunningInstance() {
    connected_ = false;
    if (!bus_.isConnected())
        throw DataServerError(busUnavailableText(bus_));
    QDBusReply<bool> owned = bus_.interface()->isServiceRegistered(host::kServiceName);
    if (!owned.isValid())
        throw DataServerError(owned.error().message());
    if (!owned.value())
        throw DataServerError(QStringLiteral("No running instance of %1 is registered on the session bus")
                                  .arg(host::kServiceName));
    connected_ = true;
}

void TDataServer::ConnectToNewInstance() {
    connected_ = false;
    if (!bus_.isConnected())
        throw DataServerError(busUnavailableText(bus_));
    QDBusReply<void> started = bus_.interface()->startService(host::kServiceName);
    if (!started.isValid())
        throw DataServerError(started.error().message());
    connected_ = true;
}

void TDataServer::ensureConnected() {
    if (!connected_ && AutoConnect)
        ConnectToRunningInstance();
    if (!connected_)
        throw DataServerError(QStringLiteral("Not connected to the data server"));
}

QVariant TDataServer::getProperty(const char* name) {
    ensureConnected();
    QDBusMessage call = QDBusMessage::createMethodCall(host::kServiceName, host::kObjectPath,
                                                       kPropertiesInterface, "Get");
    call << QString::fromLatin1(host::kInterface) << QString::fromLatin1(name);
    const QDBusMessage reply = callChecked(bus_, call);
    if (reply.arguments().isEmpty())
        throw DataServerError(QStringLiteral("Empty reply for property %1").arg(name));
    return reply.arguments().first().value<QDBusVariant>().variant();
}

void TDataServer::setProperty(const char* name, const QVariant& value) {
    ensureConnected();
    QDBusMessage call = QDBusMessage::createMethodCall(host::kServiceName, host::kObjectPath,
                                                       kPropertiesInterface, "Set");
    call << QString::fromLatin1(host::kInterface) << QString::fromLatin1(name)
         << QVariant::fromValue(QDBusVariant(value));
    callChecked(bus_, call);
}

QString TDataServer::Version() { return getProperty("Version").toString(); }
QString TDataServer::Database() { return getProperty("Database").toString(); }
QString TDataServer::TemplateFolder() { return getProperty("TemplateFolder").toString(); }
void TDataServer::SetExtractImages(bool on) { setProperty("ExtractImages", on); }
void TDataServer::SetUseExternalImageFilename(bool on) { setProperty("UseExternalImageFilename", on); }
void TDataServer::SetImageFileAutoDelete(bool on) { setProperty("ImageFileAutoDelete", on); }
QString TDataServer::TempFolder() { return getProperty("TempFolder").toString(); }
void TDataServer::SetTempFolder(const QString& folder) { setProperty("TempFolder", folder); }
QString TDataServer::SelectedRecords() { return getProperty("SelectedRecords").toString(); }

void TDataServer::GenerateM3UPlaylist(int PlaylistID, QString& Filename) {
    QDBusPendingCall pending = StartGenerateM3UPlaylist(PlaylistID, Filename);
    FinishGenerateM3UPlaylist(pending, Filename);
}

QDBusPendingCall TDataServer::StartGenerateM3UPlaylist(int PlaylistID, const QString& Filename) {
    ensureConnected();
    QDBusMessage call = QDBusMessage::createMethodCall(host::kServiceName, host::kObjectPath,
                                                       host::kInterface, "GenerateM3UPlaylist");
    call << PlaylistID << Filename;
    return bus_.asyncCall(call, kCallTimeoutMs);
}

void TDataServer::FinishGenerateM3UPlaylist(QDBusPendingCall& Pending, QString& Filename) {
    Pending.waitForFinished();
    const QDBusMessage reply = Pending.reply();
    throwIfError(reply);
    if (!reply.arguments().isEmpty())
        Filename = reply.arguments().first().toString();
}

void TDataServer::Quit() {
    ensureConnected();
    QDBusMessage call = QDBusMessage::createMethodCall(host::kServiceName, host::kObjectPath,
                                                       host::kInterface, "Quit");
    callChecked(bus_, call);
    connected_ = false;
}
