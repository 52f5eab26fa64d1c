/*
 * Wraps the generated proxy for the host's service, at a fixed name and path on the given bus.
 * Each call first passes ensureConnected, which checks only the connected_ flag (connecting on
 * demand when AutoConnect is set). Then comes the proxy call, then throwIfFailed, which turns the
 * proxy's last error into DataServerError. connected_ is set only by the two Connect methods.
 * Failed connect attempts, Disconnect and a successful Quit clear it.
 */
#include "host/TDataServer.h"

#include "host/DataServerNames.h"
#include "dataserverproxy.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingReply>
#include <QDBusReply>

namespace {

constexpr int kCallTimeoutMs = 30000;

// The bus's own error message, or a fixed text when the bus gives none.
QString busUnavailableText(const QDBusConnection& bus) {
    const QString reason = bus.lastError().message();
    return reason.isEmpty() ? QStringLiteral("The session bus is not available") : reason;
}

// Finish blocks until the reply and throws on error. It replaces Filename only when the reply
// carries a value. Abandon waits too, but discards the reply, errors included.
class TPendingBusExport : public TPendingExport {
public:
    explicit TPendingBusExport(QDBusPendingReply<QString> reply) : reply_(std::move(reply)) {}
    void Finish(QString& Filename) override {
        reply_.waitForFinished();
        if (reply_.isError())
            throw DataServerError::fromReply(reply_.error());
        if (reply_.count() > 0)
            Filename = reply_.value();
    }
    void Abandon() override { reply_.waitForFinished(); }

private:
    QDBusPendingReply<QString> reply_;
};

}  // namespace

TDataServer::TDataServer(QDBusConnection bus)
    : bus_(std::move(bus)),
      proxy_(std::make_unique<DataServerProxy>(QString::fromLatin1(host::kServiceName),
                                               QString::fromLatin1(host::kObjectPath), bus_)) {
    proxy_->setTimeout(kCallTimeoutMs);
}

TDataServer::~TDataServer() = default;

// connected_ is cleared first, so a failed attempt leaves the client disconnected. The check only
// asks the bus whether the name is owned; it does not call the service.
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
    // The bus is asked to activate the service; an invalid reply, such as for a name with no
    // service file, throws its message.
    QDBusReply<void> started = bus_.interface()->startService(host::kServiceName);
    if (!started.isValid())
        throw DataServerError(started.error().message());
    connected_ = true;
}

// Any bus failure gives false instead of throwing.
bool TDataServer::RunningInstanceExists() {
    if (!bus_.isConnected())
        return false;
    const QDBusReply<bool> owned = bus_.interface()->isServiceRegistered(host::kServiceName);
    return owned.isValid() && owned.value();
}

bool TDataServer::NewInstanceAvailable() {
    if (!bus_.isConnected())
        return false;
    const QDBusReply<QStringList> names = bus_.interface()->activatableServiceNames();
    return names.isValid() && names.value().contains(QString::fromLatin1(host::kServiceName));
}

// With AutoConnect off, a client that is not connected throws before any proxy call is made.
void TDataServer::ensureConnected() {
    if (!connected_ && AutoConnect)
        ConnectToRunningInstance();
    if (!connected_)
        throw DataServerError(QStringLiteral("Not connected to the data server"));
}

// The proxy keeps only its last call's error, so it must be checked right after that call, before
// another call replaces it.
void TDataServer::throwIfFailed() const {
    if (proxy_->lastError().isValid())
        throw DataServerError::fromReply(proxy_->lastError());
}

QString TDataServer::Version() { return read(&DataServerProxy::version); }
QString TDataServer::Database() { return read(&DataServerProxy::database); }
QString TDataServer::TemplateFolder() { return read(&DataServerProxy::templateFolder); }
void TDataServer::SetExtractImages(bool on) { write([&] { proxy_->setExtractImages(on); }); }
void TDataServer::SetUseExternalImageFilename(bool on) { write([&] { proxy_->setUseExternalImageFilename(on); }); }
void TDataServer::SetImageFileAutoDelete(bool on) { write([&] { proxy_->setImageFileAutoDelete(on); }); }
QString TDataServer::TempFolder() { return read(&DataServerProxy::tempFolder); }
void TDataServer::SetTempFolder(const QString& folder) { write([&] { proxy_->setTempFolder(folder); }); }
QString TDataServer::SelectedRecords() { return read(&DataServerProxy::selectedRecords); }

// getter is a const proxy accessor such as &DataServerProxy::version. Its value is discarded if
// the call recorded an error.
QString TDataServer::read(QString (DataServerProxy::*getter)() const) {
    ensureConnected();
    const QString value = ((*proxy_).*getter)();
    throwIfFailed();
    return value;
}

void TDataServer::write(const std::function<void()>& set) {
    ensureConnected();
    set();
    throwIfFailed();
}

// Filename goes out with the request, and Finish may then overwrite it with the host's name.
void TDataServer::GenerateM3UPlaylist(int PlaylistID, QString& Filename) {
    StartGenerateM3UPlaylist(PlaylistID, Filename)->Finish(Filename);
}

std::unique_ptr<TPendingExport> TDataServer::StartGenerateM3UPlaylist(int PlaylistID, const QString& Filename) {
    ensureConnected();
    // The call is sent without waiting. The returned object owns the pending reply, so the caller
    // decides when to wait for it.
    return std::make_unique<TPendingBusExport>(proxy_->GenerateM3UPlaylist(PlaylistID, Filename));
}

// Blocks for the reply. On error the client stays connected; on success later calls throw until
// the client connects again.
void TDataServer::Quit() {
    ensureConnected();
    QDBusPendingReply<> reply = proxy_->Quit();
    reply.waitForFinished();
    if (reply.isError())
        throw DataServerError::fromReply(reply.error());
    connected_ = false;
}
