#include "tools/dataserver/DataServerObject.h"

#include "idataserveradaptor.h"

#include <stdexcept>

DataServerObject::DataServerObject(DataServerState& state, PlaylistExporter exporter, QObject* parent)
    : QObject(parent), state_(state), exporter_(std::move(exporter)) {
    new IDataServerAdaptor(this);  // owned by this object
}

void DataServerObject::Quit() { emit quitRequested(); }

QString DataServerObject::GenerateM3UPlaylist(int PlaylistID, const QString& Filename) {
    try {
        if (!exporter_)
            throw std::runtime_error("No catalogue is open");
        return exporter_(PlaylistID, Filename);
    } catch (const std::exception& e) {
        sendErrorReply(QStringLiteral("CATraxx.Error.GenerateFailed"), QString::fromUtf8(e.what()));
        return QString();
    }
}
