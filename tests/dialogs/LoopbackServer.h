#pragma once
// A web server on 127.0.0.1 for the update tests (loopback_http_server.py):
// it serves the files of its own temporary folder, and the program finds it
// through ZEMLISTO_WEB_BASE while the object lives.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace zemtest {

class LoopbackServer {
public:
    LoopbackServer() {
        const QString log = dir_.path() + "/requests.log";
        QFile(log).open(QIODevice::WriteOnly);
        QDir().mkpath(root());
        process_.setProgram("python3");
        process_.setArguments({QStringLiteral(ZEM_TEST_SOURCE_DIR "/loopback_http_server.py"), "--root", root(), "--log", log});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (process_.waitForReadyRead(15000))
            port_ = QString::fromLatin1(process_.readLine()).trimmed().toInt();
        EXPECT_GT(port_, 0) << "the loopback web server did not start";
        qputenv("ZEMLISTO_WEB_BASE", base().toUtf8());
    }
    ~LoopbackServer() {
        qunsetenv("ZEMLISTO_WEB_BASE");
        process_.kill();
        process_.waitForFinished(5000);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    QString root() const { return dir_.path() + "/www"; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

    // Places a file on the server (path relative to the web root).
    void put(const QString& path, const QByteArray& bytes) const {
        const QString file = root() + "/" + path;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // "<path> <user agent>" per request served so far.
    QStringList requests() const {
        QFile f(dir_.path() + "/requests.log");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        return lines;
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

}  // namespace zemtest
