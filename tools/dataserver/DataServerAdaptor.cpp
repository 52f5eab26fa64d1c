/*
 * Implements the bus slots: Quit only relays to quitRequested, while GenerateM3UPlaylist runs the
 * exporter and turns any std::exception, or a missing exporter, into a bus error reply.
 */
#include "tools/dataserver/DataServerAdaptor.h"

#include <QDBusConnection>
#include <stdexcept>

DataServerAdaptor::DataServerAdaptor(QObject* owner, DataServerState& state, PlaylistExporter exporter)
    : QDBusAbstractAdaptor(owner), state_(state), exporter_(std::move(exporter)) {
    setAutoRelaySignals(false);
}

void DataServerAdaptor::Quit() { emit quitRequested(); }

QString DataServerAdaptor::GenerateM3UPlaylist(int PlaylistID, const QString& Filename, const QDBusMessage& message) {
    try {
        if (!exporter_)
            throw std::runtime_error("No catalogue is open");
        return exporter_(PlaylistID, Filename);
    } catch (const std::exception& e) {
        // A delayed reply keeps Qt from also sending the empty return value, so the caller gets
        // only the error.
        message.setDelayedReply(true);
        QDBusConnection::sessionBus().send(
            message.createErrorReply(QStringLiteral("CATraxx.Error.GenerateFailed"), QString::fromUtf8(e.what())));
        return QString();
    }
}
