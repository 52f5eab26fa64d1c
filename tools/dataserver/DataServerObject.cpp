/*
 * Forwards the bus calls of the data server object to host-supplied functions and shared state.
 * GenerateM3UPlaylist runs the exporter, and OpenCatalogue runs the opener installed by
 * AddStandInInterface. Each failure from these becomes a named error reply to the bus caller
 * rather than an escaping exception.
 */
#include "tools/dataserver/DataServerObject.h"

#include "idataserveradaptor.h"
#include "standinadaptor.h"

#include <cassert>
#include <stdexcept>

DataServerObject::DataServerObject(DataServerState& state, PlaylistExporter exporter, QObject* parent)
    : QObject(parent), state_(state), exporter_(std::move(exporter)) {
    new IDataServerAdaptor(this);  // owned by this object
}

void DataServerObject::Quit() { emit quitRequested(); }

// When an error reply has been sent, the caller receives it in place of the empty string returned
// here.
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

void DataServerObject::AddStandInInterface(CatalogueOpener opener) {
    // The opener may be installed once only. OpenCatalogue relies on this call having been made.
    assert(!opener_ && opener);
    opener_ = std::move(opener);
    new StandInAdaptor(this);  // owned by this object
}

void DataServerObject::OpenCatalogue(const QString& File) {
    try {
        opener_(File);
    } catch (const std::exception& e) {
        sendErrorReply(QStringLiteral("CATraxx.Error.OpenFailed"), QString::fromUtf8(e.what()));
    }
}

// Writes the same field that SelectedRecords reads, so later reads of the property return the new
// text.
void DataServerObject::SetSelection(const QString& Selection) { state_.selected = Selection; }
