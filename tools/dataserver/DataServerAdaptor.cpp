#include "tools/dataserver/DataServerAdaptor.h"

DataServerAdaptor::DataServerAdaptor(QObject* owner, DataServerState& state)
    : QDBusAbstractAdaptor(owner), state_(state) {
    setAutoRelaySignals(false);
}

void DataServerAdaptor::Quit() { emit quitRequested(); }
