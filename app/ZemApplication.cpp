/*
 * Keeps an exception from ending the event loop and turns signals into an orderly close or a crash
 * file. notify reports any exception that escapes a handler through DM, and the program goes on.
 * SIGTERM and SIGHUP are written as one byte into a socket pair, whose read end wakes the event
 * loop to dismiss modal dialogs and close the window. Fatal signals append a backtrace to a file
 * whose path was copied into a fixed buffer beforehand, so the handler builds no strings.
 */
#include "app/ZemApplication.h"

#include "app/uDataModule.h"

#include <QByteArray>
#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/socket.h>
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
    // Reached only after an exception was reported, so the event counts as not handled.
    return false;
}

namespace {

// Filled by InstallCrashReporter before the fatal handlers are set. A path that does not fit
// leaves it empty, and then no handler is installed.
char g_crashFile[4096];

void writeText(int fd, const char* text) {
    if (::write(fd, text, std::strlen(text)) < 0) {
        // nothing more can be done while dying
    }
}

void onFatalSignal(int sig) {
    // Opened in append mode, so reports from several crashes pile up in the one file.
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
    // Restoring the default action and raising the signal again lets the process end from the same
    // signal, with its usual exit status.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The signal handler hands the signal to the event loop through this pair.
int g_terminationPipe[2] = {-1, -1};

void onTerminationSignal(int sig) {
    const unsigned char number = static_cast<unsigned char>(sig);
    // The handler only writes; the event loop does the closing. One byte is enough to carry the
    // signal number.
    if (::write(g_terminationPipe[1], &number, 1) < 0) {
        // the loop is already told
    }
}

void dismissModalWindows() {
    // each dismissal uncovers the modal window below it, if any
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Dialogs are rejected, so an exec that is waiting on them returns as if the user had
        // cancelled.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

}  // namespace

void CloseOnTerminationSignals(QWidget* window) {
    // When the socket pair cannot be made, no handler is installed and the signals keep their
    // default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_terminationPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_terminationPipe[0], QSocketNotifier::Read, window);
    // The QPointer lets the slot see whether the window has been destroyed before it touches it.
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window = QPointer<QWidget>(window)] {
        unsigned char sig = 0;
        if (::read(g_terminationPipe[0], &sig, 1) != 1 || !window)
            return;
        if (DM)
            DM->WriteToLog(QStringLiteral("Application"),
                           QStringLiteral("Closing on signal ") + QString::fromLocal8Bit(strsignal(sig)));
        dismissModalWindows();
        window->close();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that the signal interrupts start again instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
}

void InstallCrashReporter(const QString& folder) {
    const QByteArray path = (folder + QStringLiteral("ZEMcrashreport.txt")).toLocal8Bit();
    if (path.size() >= int(sizeof(g_crashFile)))
        return;
    // Copies the terminating zero as well; the size check above keeps it inside the buffer.
    std::memcpy(g_crashFile, path.constData(), path.size() + 1);
    void* warmUp[1];
    backtrace(warmUp, 1);  // loads the unwinder now, not inside the handler
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL})
        std::signal(sig, onFatalSignal);
}
