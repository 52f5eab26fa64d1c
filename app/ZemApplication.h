#pragma once
// The application object. Errors that escape an event handler end up here:
// they are logged and shown, and the program goes on.

#include <QApplication>

class ZemApplication : public QApplication {
public:
    ZemApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Writes a crash report into the given folder when the process dies on a
// fatal signal.
void InstallCrashReporter(const QString& folder);
