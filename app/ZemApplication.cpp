#include "app/ZemApplication.h"

#include "app/uDataModule.h"

#include <QByteArray>
#include <QDateTime>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

ZemApplication::ZemApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ZemApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (DM)
            DM->ReportUnhandled(QStringLiteral("Application"), QString::fromUtf8(e.what()));
    } catch (...) {
        if (DM)
            DM->ReportUnhandled(QStringLiteral("Application"), QStringLiteral("Unknown error"));
    }
    return false;
}

namespace {

char g_crashFile[4096];

void writeText(int fd, const char* text) {
    if (::write(fd, text, std::strlen(text)) < 0) {
        // nothing more can be done while dying
    }
}

void onFatalSignal(int sig) {
    const int fd = ::open(g_crashFile, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
        writeText(fd, "ZEMlisto crash report\nSignal: ");
        writeText(fd, strsignal(sig));
        writeText(fd, "\nBacktrace:\n");
        void* frames[64];
        const int count = backtrace(frames, 64);
        backtrace_symbols_fd(frames, count, fd);
        writeText(fd, "\n");
        ::close(fd);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

void InstallCrashReporter(const QString& folder) {
    const QByteArray path = (folder + QStringLiteral("ZEMcrashreport.txt")).toLocal8Bit();
    if (path.size() >= int(sizeof(g_crashFile)))
        return;
    std::memcpy(g_crashFile, path.constData(), path.size() + 1);
    void* warmUp[1];
    backtrace(warmUp, 1);  // loads the unwinder now, not inside the handler
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL})
        std::signal(sig, onFatalSignal);
}
