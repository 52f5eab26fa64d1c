// zemlisto-run: ZEMlisto's processing run from the command line.
#include "app/BuildInfo.h"
#include "app/CommandLineRun.h"
#include "app/PlaylistCheckCommand.h"

#include <QCoreApplication>
#include <cstdio>

// Arguments after the program name are checked in order: a lone --version, then the check command,
// then the general options; parse problems exit with 2 and a hint on stderr.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // no window, no screen: nothing to show
    // Only when --version is the sole argument.
    if (app.arguments().mid(1) == QStringList{QStringLiteral("--version")}) {
        std::fprintf(stdout, "zemlisto-run %s\n", qPrintable(buildinfo::FileVersion()));
        return 0;
    }
    if (IsCheckCommand(app.arguments().mid(1))) {
        TCheckCommand check;
        const QString problem = ParseCheckCommand(app.arguments().mid(1), check);
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "zemlisto-run: %s\nTry --help.\n", qPrintable(problem));
            return 2;
        }
        return RunCheckCommand(check);
    }
    TCommandLineOptions options;
    bool help = false;
    const QString problem = ParseCommandLine(app.arguments().mid(1), options, help);
    // Help is tested before the problem, so help is printed even when other arguments fail to
    // parse.
    if (help) {
        std::fputs(qPrintable(CommandLineHelp()), stdout);
        return 0;
    }
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "zemlisto-run: %s\nTry --help.\n", qPrintable(problem));
        return 2;
    }
    return RunCommandLine(options);
}
