/*
 * Keeps one instance per user. Claim takes a lock file named by program and user id, then listens
 * on a local socket under the same key. A later process fails Claim and calls
 * AskFirstInstanceToRaise, which sends one line and waits for the first instance to hang up.
 */
#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {
constexpr int kRaiseTimeoutMs = 2000;
const QByteArray kRaiseRequest = "raise\n";
}  // namespace

SingleInstance::SingleInstance(const QString& programName, QObject* parent) : QObject(parent) {
    // The user id in the key gives each user an own lock and socket, e.g. "name-1000".
    key_ = QStringLiteral("%1-%2").arg(programName).arg(::getuid());
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Any data holding "raise" emits the signal; the socket is closed either way and
                // deleted once disconnected.
                if (socket->readAll().contains("raise"))
                    emit raiseRequested();
                socket->disconnectFromServer();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool SingleInstance::Claim() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    lock_ = std::make_unique<QLockFile>(dir + '/' + key_ + QStringLiteral(".lock"));
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0))
        return false;
    // A socket name left by an earlier process is removed; only the lock's holder gets here.
    QLocalServer::removeServer(key_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(key_);
    return true;
}

bool SingleInstance::AskFirstInstanceToRaise() {
    QLocalSocket socket;
    socket.connectToServer(key_);
    if (!socket.waitForConnected(kRaiseTimeoutMs))
        return false;
    socket.write(kRaiseRequest);
    socket.waitForBytesWritten(kRaiseTimeoutMs);
    // Waiting for the hang-up gives the first instance time to read the request before this
    // process goes on.
    socket.waitForDisconnected(kRaiseTimeoutMs);
    return true;
}
