#pragma once
// Client of the host catalogue application's data server on the D-Bus session
// bus. Every call that fails raises DataServerError carrying the bus error's
// message, as an automation error would.

#include "host/PlaylistExportHost.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class DataServerProxy;

class DataServerError : public std::runtime_error {
public:
    explicit DataServerError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }
    // The error of a bus reply: its message, or its name when it has none.
    static DataServerError fromReply(const QDBusError& error) {
        return DataServerError(error.message().isEmpty() ? error.name() : error.message());
    }

private:
    QString message_;
};

class TDataServer : public TPlaylistExportHost {
public:
    explicit TDataServer(QDBusConnection bus = QDBusConnection::sessionBus());
    ~TDataServer() override;

    // Automatic connection and automatic quit are kept only as switches; the
    // program turns both off and connects explicitly.
    bool AutoConnect = false;
    bool AutoQuit = false;

    // Attach to the server that a running host owns.
    void ConnectToRunningInstance();
    // Start a new server through bus activation and attach to it.
    void ConnectToNewInstance();
    // Whether a process owns the server's name now.
    bool RunningInstanceExists();
    // Whether the session bus can start a new server (it has a service file for it).
    bool NewInstanceAvailable();
    bool Connected() const { return connected_; }
    void Disconnect() { connected_ = false; }

    QString Version();
    QString Database();
    QString TemplateFolder();
    void SetExtractImages(bool on);
    void SetUseExternalImageFilename(bool on);
    void SetImageFileAutoDelete(bool on);
    QString TempFolder();
    void SetTempFolder(const QString& folder);
    QString SelectedRecords();
    // The host writes the playlist's audio paths into Filename; the reply may
    // name another file, which replaces Filename.
    void GenerateM3UPlaylist(int PlaylistID, QString& Filename);
    // The same call in two halves, so the host can write one playlist while
    // the caller reads another: this sends the call (raising only when not
    // connected); the pending export waits for its reply.
    std::unique_ptr<TPendingExport> StartGenerateM3UPlaylist(int PlaylistID, const QString& Filename) override;
    void Quit();

private:
    void ensureConnected();
    // Throws the proxy's last error, if its last call failed.
    void throwIfFailed() const;
    QString read(QString (DataServerProxy::*getter)() const);
    void write(const std::function<void()>& set);
    QDBusConnection bus_;
    std::unique_ptr<DataServerProxy> proxy_;
    bool connected_ = false;
};
