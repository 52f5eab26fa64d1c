#include "platform/PathForms.h"

namespace platform {

namespace {

bool isAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

}  // namespace

bool isWindowsFormPath(const QString& path) {
    if (path.startsWith(QLatin1String("\\\\")))
        return true;
    return path.size() >= 3 && isAsciiLetter(path.at(0)) && path.at(1) == QLatin1Char(':') &&
           path.at(2) == QLatin1Char('\\');
}

bool isAbsoluteHostPath(const QString& path) {
    return path.startsWith(QLatin1Char('/')) || isWindowsFormPath(path);
}

bool endsWithSeparator(const QString& path) {
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
}

}  // namespace platform
