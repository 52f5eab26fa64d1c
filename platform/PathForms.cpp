/*
 * Classifies path texts by their form alone, without touching the file system. A leading "\\", or
 * an ASCII drive letter followed by ":\", marks a Windows-form path, and only that form makes
 * joinHostPath insert "\". The other helpers treat "/" and "\" alike in any path.
 */
#include "platform/PathForms.h"

#include <algorithm>

namespace platform {

namespace {

bool isAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

}  // namespace

bool isWindowsFormPath(const QString& path) {
    if (path.startsWith(QLatin1String("\\\\")))
        return true;
    // The drive form needs the backslash, so "D:/x" and "D:x" are not Windows form and join with
    // "/".
    return path.size() >= 3 && isAsciiLetter(path.at(0)) && path.at(1) == QLatin1Char(':') &&
           path.at(2) == QLatin1Char('\\');
}

bool isAbsoluteHostPath(const QString& path) {
    return path.startsWith(QLatin1Char('/')) || isWindowsFormPath(path);
}

bool endsWithSeparator(const QString& path) {
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
}

QChar separatorFor(const QString& path) {
    return isWindowsFormPath(path) ? QLatin1Char('\\') : QLatin1Char('/');
}

QString joinHostPath(const QString& folder, const QString& name) {
    if (folder.isEmpty() || endsWithSeparator(folder))
        return folder + name;
    return folder + separatorFor(folder) + name;
}

QString withoutTrailingSeparators(QString path) {
    // "D:\Music\\" becomes "D:\Music" and "D:\" becomes "D:", while "/" stays whole.
    while (path.size() > 1 && endsWithSeparator(path))
        path.chop(1);
    return path;
}

namespace {
qsizetype lastSeparator(const QString& path) {
    // Either lastIndexOf gives -1 when that separator is absent, so the larger one is the later
    // separator: "a/b\c" gives 3.
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}
}  // namespace

QString fileNamePart(const QString& path) {
    const qsizetype cut = lastSeparator(path);
    if (cut >= 0)
        return path.mid(cut + 1);
    // Reached only with no separator, as in "D:song.mp3", which gives "song.mp3".
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter())
        return path.mid(2);
    return path;
}

QString folderPart(const QString& path) {
    const qsizetype cut = lastSeparator(path);
    return cut < 0 ? QString() : path.left(cut);
}

}  // namespace platform
