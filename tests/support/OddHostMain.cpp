// A host data server that misbehaves on purpose, for the tests of how the
// program copes: it owns the host's bus name and answers the host interface
// by hand, so a property read can fail and an export can be left unwritten,
// written elsewhere or pointed at something that is no file.
//
//   zem-test-odd-host [--database FILE] [--selected TEXT] [--version TEXT]
//                     [--fail PROPERTY]... [--export MODE]
//
// MODE: "normal" (the default) writes one line per playlist into the file
// asked for; "untouched" answers success and writes nothing; "elsewhere:DIR"
// writes the lines into DIR/playlist-ID.m3u and answers with that path;
// "path:PATH" answers with PATH and writes nothing.
#include "host/DataServerNames.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <cstdio>

namespace {

struct Options {
    QMap<QString, QString> properties{{"Version", "9.0.0.0"}, {"Database", ""}, {"TemplateFolder", ""},
                                      {"TempFolder", ""},      {"SelectedRecords", ""}};
    QSet<QString> failing;
    QString exportMode = "normal";
};

QByteArray linesFor(int playlistID) {
    return QStringLiteral("/nowhere/playlist-%1-a.mp3\r\n/nowhere/playlist-%1-b.mp3\r\n").arg(playlistID).toUtf8();
}

bool writeLines(const QString& path, int playlistID) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(linesFor(playlistID)) >= 0;
}

class OddHost : public QDBusVirtualObject {
public:
    explicit OddHost(Options options) : options_(std::move(options)) {}

    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (message.interface() == "org.freedesktop.DBus.Properties" && member == "Get" && args.size() == 2) {
            const QString name = args.at(1).toString();
            if (options_.failing.contains(name))
                return connection.send(message.createErrorReply("CATraxx.Error", name + " cannot be read"));
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(options_.properties.value(name)))));
        }
        if (message.interface() == "org.freedesktop.DBus.Properties" && member == "Set" && args.size() == 3) {
            const QString name = args.at(1).toString();
            if (options_.properties.contains(name))
                options_.properties[name] = args.at(2).value<QDBusVariant>().variant().toString();
            return connection.send(message.createReply());
        }
        if (member == "GenerateM3UPlaylist" && args.size() == 2)
            return connection.send(generate(message, args.at(0).toInt(), args.at(1).toString()));
        if (member == "Quit") {
            connection.send(message.createReply());
            QCoreApplication::quit();
            return true;
        }
        return false;
    }

private:
    QDBusMessage generate(const QDBusMessage& message, int playlistID, const QString& filename) {
        const QString mode = options_.exportMode;
        if (mode == "untouched")
            return message.createReply(filename);
        if (mode.startsWith("elsewhere:")) {
            const QString path = mode.mid(10) + QStringLiteral("/playlist-%1.m3u").arg(playlistID);
            return writeLines(path, playlistID) ? message.createReply(path)
                                                : message.createErrorReply("CATraxx.Error", "cannot write " + path);
        }
        if (mode.startsWith("path:"))
            return message.createReply(mode.mid(5));
        return writeLines(filename, playlistID) ? message.createReply(filename)
                                                : message.createErrorReply("CATraxx.Error", "cannot write " + filename);
    }

    Options options_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options options;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        const QString option = args.at(i), value = args.at(i + 1);
        if (option == "--database")
            options.properties["Database"] = value;
        else if (option == "--selected")
            options.properties["SelectedRecords"] = value;
        else if (option == "--version")
            options.properties["Version"] = value;
        else if (option == "--fail")
            options.failing.insert(value);
        else if (option == "--export")
            options.exportMode = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(option));
            return 2;
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    OddHost host(options);
    if (!bus.registerVirtualObject(host::kObjectPath, &host) || !bus.registerService(host::kServiceName)) {
        std::fprintf(stderr, "cannot own %s\n", host::kServiceName);
        return 2;
    }
    return app.exec();
}
