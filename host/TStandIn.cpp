#include "host/TStandIn.h"

#include "host/DataServerNames.h"
#include "host/TDataServer.h"
#include "standinproxy.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QXmlStreamReader>

namespace {

// Opening a catalogue reads the whole file once, which takes a while for a
// large one.
constexpr int kCallTimeoutMs = 120000;
// Introspection waits at most 10 s, far less than the 120 s allowed for catalogue calls.
constexpr int kIntrospectTimeoutMs = 10000;

// True as soon as an interface element with exactly this name appears. Malformed XML gives false
// unless the element came before the error.
bool describesInterface(const QString& introspection, const QString& name) {
    QXmlStreamReader xml(introspection);
    while (!xml.atEnd()) {  // also at the first error
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("interface") &&
            xml.attributes().value(QLatin1String("name")) == name)
            return true;
    }
    return false;
}

// Blocks until the reply arrives and rethrows a bus error as DataServerError.
void finish(QDBusPendingReply<> reply) {
    reply.waitForFinished();
    if (reply.isError())
        throw DataServerError::fromReply(reply.error());
}

}  // namespace

TStandIn::TStandIn(QDBusConnection bus)
    : bus_(std::move(bus)),
      proxy_(std::make_unique<StandInProxy>(QString::fromLatin1(host::kServiceName),
                                            QString::fromLatin1(host::kObjectPath), bus_)) {
    proxy_->setTimeout(kCallTimeoutMs);
}

TStandIn::~TStandIn() = default;

bool TStandIn::Offered() {
    if (!bus_.isConnected())
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(host::kServiceName), QString::fromLatin1(host::kObjectPath),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    // No bus connection, an error reply, a timeout or a reply without arguments each give false;
    // the first argument is the introspection XML.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kIntrospectTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return describesInterface(reply.arguments().constFirst().toString(), QString::fromLatin1(StandInProxy::staticInterfaceName()));
}

void TStandIn::OpenCatalogue(const QString& File) { finish(proxy_->OpenCatalogue(File)); }

void TStandIn::SetSelection(const QString& Selection) { finish(proxy_->SetSelection(Selection)); }
