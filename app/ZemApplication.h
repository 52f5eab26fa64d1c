#pragma once
// The application object. Errors that escape an event handler end up here:
// they are logged and shown, and the program goes on.

#include <QApplication>

class ZemApplication : public QApplication {
public:
    ZemApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

class QWidget;

// Makes SIGTERM and SIGHUP (a desktop logout sends them) close the window as
// the user would: open dialogs are dismissed, then the window's close steps
// run and the program ends as after a close.
void CloseOnTerminationSignals(QWidget* window);

// Writes a crash report into the given folder when the process dies on a
// fatal signal.
void InstallCrashReporter(const QString& folder);
