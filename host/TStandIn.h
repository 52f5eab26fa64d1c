#pragma once
// Client of what the stand-in host offers beyond the designed data server
// (interface CATraxx.StandIn, described in CATraxx.StandIn.xml): it has no
// window, so its client opens a catalogue in it and sets its selection.
// A failed call raises DataServerError carrying the bus error's message.

#include <QDBusConnection>
#include <QString>
#include <memory>

class StandInProxy;

class TStandIn {
public:
    explicit TStandIn(QDBusConnection bus = QDBusConnection::sessionBus());
    ~TStandIn();

    // Whether the host that owns the data server's name offers the stand-in's
    // interface on its object; false when no host answers.
    bool Offered();
    // The host serves the file from now on and remembers it.
    void OpenCatalogue(const QString& File);
    // What the host reports as SelectedRecords from now on ("Album,12,15").
    void SetSelection(const QString& Selection);

private:
    QDBusConnection bus_;
    std::unique_ptr<StandInProxy> proxy_;
};
