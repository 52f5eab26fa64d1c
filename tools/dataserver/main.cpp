// catraxx-dataserver: a headless stand-in for the catalogue application's data
// server. It owns the bus name CATraxx.DataServer on the session bus and serves
// one catalogue file, so ZEMlisto can run on Linux.

#include "dao/DAOException.h"
#include "dao/JetProcess.h"
#include "host/DataServerNames.h"
#include "platform/PathForms.h"
#include "platform/RegistryIniFile.h"
#include "tools/dataserver/DataServerObject.h"
#include "tools/dataserver/PlaylistExport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace {

// Set only by the signal handler and read by the poll timer in main, so the handler itself never
// touches Qt.
std::atomic<bool> g_terminate{false};

void onTerminationSignal(int) { g_terminate = true; }

// Returned for every setup failure, whether bad arguments, unreadable settings or bus problems,
// not only for usage errors.
constexpr int kExitUsage = 2;

const char* kDescription =
    "Stand-in for the CATraxx data server. Owns the bus name CATraxx.DataServer on the\n"
    "session bus and serves the object /CATraxx/DataServer (interface CATraxx.IDataServer)\n"
    "until Quit is called, a termination signal arrives or the session bus connection closes.\n\n"
    "GenerateM3UPlaylist writes the audio file paths of a catalogue playlist (its PlaylistTrack\n"
    "rows in Index order) into the given file, one per line.\n\n"
    "The folder and editor options are written to the host's registry settings\n"
    "(Software\\Fnp\\CATraxx, section Config) in the shared registry hive file.";

// Prints one prefixed line on stderr and hands back the exit code, so callers can write `return
// failUsage(...)`.
int failUsage(const QString& message) {
    std::fprintf(stderr, "catraxx-dataserver: %s\n", qPrintable(message));
    return kExitUsage;
}

struct HostSetting {
    const char* option;
    const char* valueName;
};

// Pairs each command-line option with the registry value name that writeHostSettings stores it
// under in the Config section.
const HostSetting kHostSettings[] = {
    {"audio-folder", "DefaultFolderAudio"},
    {"image-folder", "DefaultFolderImage"},
    {"editor", "XSLEditor"},
    {"data-folder", "DataFolder"},
};

// Opens the registry hive only when at least one of the four options is set. It stops at the first
// write that fails, and writes made before that one stay in place.
bool writeHostSettings(const QCommandLineParser& parser, QString& error) {
    bool any = false;
    for (const auto& s : kHostSettings)
        any = any || parser.isSet(s.option);
    if (!any)
        return true;
    auto hive = std::make_shared<platform::RegistryHive>();
    platform::RegistryIniFile ini(hive, QStringLiteral("Software\\Fnp\\CATraxx"));
    for (const auto& s : kHostSettings) {
        if (parser.isSet(s.option) && !ini.WriteString("Config", s.valueName, parser.value(s.option))) {
            error = QStringLiteral("cannot write the registry settings to %1").arg(hive->path());
            return false;
        }
    }
    return true;
}

// Opens a new hive on each call, so each read or write below works on its own RegistryIniFile.
platform::RegistryIniFile hostSettings() {
    return platform::RegistryIniFile(std::make_shared<platform::RegistryHive>(), QStringLiteral("Software\\Fnp\\CATraxx"));
}

// The catalogue served last, kept so that a host started on demand serves it again.
QString lastCatalogue() { return hostSettings().ReadString("Config", "LastDatabase", QString()); }
// The result of WriteString is not checked, so a failed write leaves serving unaffected.
void rememberCatalogue(const QString& file) { hostSettings().WriteString("Config", "LastDatabase", file); }

// The catalogue file as the host will report it; throws std::runtime_error
// with the reason when the file is missing or no catalogue the reader knows.
QString checkedCatalogue(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile())
        throw std::runtime_error(("Catalogue file not found: " + file).toStdString());
    // The result is discarded. The call is made only so that an unreadable catalogue throws before
    // the host switches to it.
    ReadJetCatalogue(JetReaderProgram(), info.absoluteFilePath());  // a DAOException says why it is none
    return info.absoluteFilePath();
}

// The host's audio folder as its settings hold it, without a trailing separator.
QString hostAudioFolder() {
    // Trailing separators are stripped so that relative audio folders can be joined on with a
    // single separator.
    return platform::withoutTrailingSeparators(hostSettings().ReadString("Config", "DefaultFolderAudio", QString()));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("catraxx-dataserver");

    // --version with no value after it asks for this program's own version;
    // with a value it is the text the server reports as its Version.
    if (QCoreApplication::arguments().size() >= 2 && QCoreApplication::arguments().constLast() == QLatin1String("--version")) {
        std::fprintf(stdout, "catraxx-dataserver %s\n", ZEM_FILE_VERSION);
        return 0;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addHelpOption();
    parser.addOptions({
        {"database", "Catalogue file reported as Database (default: none open).", "FILE"},
        {"selected", "Text reported as SelectedRecords, e.g. \"Album,12,15\" (default: empty).", "TEXT"},
        {"version", "Text reported as Version (default: 9.0.0.0). Last and without a value:\n"
                    "print this program's version.", "TEXT"},
        {"template-folder", "Folder reported as TemplateFolder.", "DIR"},
        {"audio-folder", "Write the host's default audio folder setting.", "DIR"},
        {"image-folder", "Write the host's default image folder setting.", "DIR"},
        {"editor", "Write the host's preferred editor setting.", "PROGRAM"},
        {"data-folder", "Write the host's data folder setting.", "DIR"},
        {"open-last", "Without --database: serve the catalogue served last, if it is still there."},
    });
    // Unknown options and missing option values are reported with the parser's own text and exit
    // code 2.
    if (!parser.parse(QCoreApplication::arguments()))
        return failUsage(parser.errorText() + "\nTry --help.");
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return failUsage("unexpected argument: " + parser.positionalArguments().first() + "\nTry --help.");

    DataServerState state;
    // Without the option, the reported Version is left at the default from DataServerState.
    if (parser.isSet("version"))
        state.version = parser.value("version");
    state.selected = parser.value("selected");
    state.templateFolder = parser.value("template-folder");
    // An explicit --database must name an existing file, or the program exits. --open-last is only
    // consulted when --database is absent, and a remembered file that has gone leaves no catalogue
    // open.
    if (parser.isSet("database")) {
        const QFileInfo db(parser.value("database"));
        if (!db.isFile())
            return failUsage("catalogue file not found: " + parser.value("database"));
        state.database = db.absoluteFilePath();
    } else if (parser.isSet("open-last")) {
        const QFileInfo last(lastCatalogue());
        if (last.isFile())
            state.database = last.absoluteFilePath();
    }

    QString error;
    // Settings are written before the bus is contacted. A run that later fails to take the bus
    // name has still updated them.
    if (!writeHostSettings(parser, error))
        return failUsage(error);
    if (!state.database.isEmpty())
        rememberCatalogue(state.database);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return failUsage("cannot reach the session bus: " + bus.lastError().message());

    // Stays null until a catalogue is known. Both lambdas below capture it by reference, so a
    // catalogue opened over the bus changes what later exports read.
    std::unique_ptr<CataloguePlaylistExporter> exporter;
    if (!state.database.isEmpty())
        exporter = std::make_unique<CataloguePlaylistExporter>(state.database, hostAudioFolder());
    PlaylistExporter export_ = [&exporter](int id, const QString& file) {
        if (!exporter)
            throw std::runtime_error("No catalogue is open");
        return exporter->Export(id, file);
    };
    // The server and its lambdas refer to state and exporter, which are declared earlier and
    // therefore outlive it.
    DataServerObject server(state, export_);
    server.AddStandInInterface([&state, &exporter](const QString& file) {
        // checkedCatalogue runs first. If it throws, the catalogue being served, its exporter and
        // the remembered file all stay unchanged.
        state.database = checkedCatalogue(file);
        exporter = std::make_unique<CataloguePlaylistExporter>(state.database, hostAudioFolder());
        rememberCatalogue(state.database);
    });
    // The queued connection lets Quit return before the event loop is told to stop.
    QObject::connect(&server, &DataServerObject::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // The object is registered before the name is claimed, so a client that sees the name can
    // already call the object.
    if (!bus.registerObject(host::kObjectPath, &server))
        return failUsage("cannot register the data server object: " + bus.lastError().message());
    // The request neither waits in the queue nor takes the name over. If another process owns it,
    // the reply is not ServiceRegistered and the program exits.
    const auto reply = bus.interface()->registerService(host::kServiceName,
                                                        QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return failUsage(QStringLiteral("the bus name %1 is already owned by another process").arg(host::kServiceName));

    // These handlers only set g_terminate. The timer below turns that flag into a quit on the main
    // thread.
    std::signal(SIGTERM, onTerminationSignal);
    std::signal(SIGINT, onTerminationSignal);
    std::signal(SIGHUP, onTerminationSignal);
    QTimer signalPoll;
    // Without its session bus nobody can reach the host any more (the bus ends with the desktop session).
    QObject::connect(&signalPoll, &QTimer::timeout, &app, [&bus] {
        if (!bus.isConnected())
            std::fputs("catraxx-dataserver: the session bus connection closed; ending\n", stderr);
        if (g_terminate || !bus.isConnected())
            QCoreApplication::quit();
    });
    signalPoll.start(100);

    std::fprintf(stdout, "catraxx-dataserver: serving %s\n",
                 state.database.isEmpty() ? "no catalogue" : qPrintable(state.database));
    // Flushed so that a process reading stdout through a pipe sees the line at once rather than
    // when the buffer fills.
    std::fflush(stdout);
    const int rc = app.exec();
    // Releases the bus name explicitly after the loop ends, whatever caused it to end.
    bus.unregisterService(host::kServiceName);
    return rc;
}
