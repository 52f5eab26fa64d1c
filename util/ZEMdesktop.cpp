/*
 * Wraps the platform layer's shell execution and screen queries in the program's calling style.
 * platform::shellExecute's integer result becomes a success flag plus a readable error text, and
 * the primary screen's size is split into separate width and height calls. The show-command
 * arguments are accepted but never passed on.
 */
#include "util/ZEMdesktop.h"

#include "platform/Desktop.h"
#include "platform/PathForms.h"
#include "util/ZEMfunctions.h"

#include <QFileInfo>

#include <cstdint>
#include <stdexcept>

// ---- shell execution --------------------------------------------------------

namespace {

// Maps result codes of 32 or below to fixed texts; any other code in that range, including 0,
// gives "Unknown error".
QString ShellExecuteErrorText(int value) {
    switch (value) {
    case 2: return QStringLiteral("File not found");
    case 3: return QStringLiteral("Path not found");
    case 5: return QStringLiteral("Access denied");
    case 8: return QStringLiteral("Not enough memory");
    case 26: return QStringLiteral("Sharing violation");
    case 27: return QStringLiteral("Filename association incomplete or invalid");
    case 28: return QStringLiteral("DDE request timed out");
    case 29: return QStringLiteral("DDE transaction failed");
    case 30: return QStringLiteral("DDE busy");
    case 31: return QStringLiteral("No application associated with the given filename extension");
    case 32: return QStringLiteral("Dynamic-link library not found");
    default: return QStringLiteral("Unknown error");
    }
}

// A result above 32 means success and leaves errorText empty; e.g. 42 returns true, while 2
// returns false with "File not found".
bool ShellExecuteResult(int value, QString& errorText) {
    if (value > 32) {
        errorText.clear();
        return true;
    }
    errorText = ShellExecuteErrorText(value);
    return false;
}

}  // namespace

bool ShellExecuteParams(const QString& operation, const QString& file, const QString& params, int /*showCmd*/,
                        QString& errorText) {
    // Cleared first so a caller never sees an earlier call's text; ShellExecuteResult then sets it
    // on both the success and the failure path.
    errorText.clear();
    return ShellExecuteResult(platform::shellExecute(operation, file, params), errorText);
}

// Same as ShellExecuteParams with an empty parameter string; showCmd is likewise ignored.
bool ShellExecuteFile(const QString& operation, const QString& file, int /*showCmd*/, QString& errorText) {
    errorText.clear();
    return ShellExecuteResult(platform::shellExecute(operation, file, QString()), errorText);
}

// ---- screen -----------------------------------------------------------------

int ScreenHeightPixels() {
    // Reads the platform's primary-screen size on every call; nothing is cached, so a screen
    // change shows up at once.
    return platform::primaryScreenSize().height();
}

int ScreenWidthPixels() {
    return platform::primaryScreenSize().width();
}
