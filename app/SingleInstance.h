#pragma once
// Keeps one instance of the program per user. The first instance holds a lock
// file and listens on a local socket; a later instance finds the lock taken
// and asks the first one, through the socket, to raise its window.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& programName, QObject* parent = nullptr);

    // true when this process is the first instance (and now owns the name)
    bool Claim();
    // Asks the instance that owns the name to bring its window to the front.
    bool AskFirstInstanceToRaise();

signals:
    void raiseRequested();

private:
    QString key_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};
