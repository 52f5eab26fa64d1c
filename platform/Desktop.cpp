/*
 * Maps ShellExecute-style requests onto Qt's desktop services. shellExecute normalises the verb
 * (empty means open, case ignored), strips one pair of quotes and rejects Windows-form paths. It
 * opens addresses through the desktop and resolves other names by existence or by PATH.
 * Executables are started detached; other files and folders go to the desktop handler. Results are
 * ShellExecResult codes. primaryScreenSize reports the screen only under a GUI application.
 */
#include "platform/Desktop.h"

#include "platform/PathForms.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

namespace {

// Strips one pair of outer quotes only when both are present: "\"a b.txt\"" becomes a b.txt, while
// a lone quote stays as it is.
QString unquoted(const QString& file) {
    if (file.size() >= 2 && file.startsWith(QLatin1Char('"')) && file.endsWith(QLatin1Char('"')))
        return file.mid(1, file.size() - 2);
    return file;
}

bool isAddress(const QString& file) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(file).hasMatch();
}

int openWithDesktop(const QUrl& url) {
    return QDesktopServices::openUrl(url) ? ShellExecResult::Ok : ShellExecResult::NoAssociation;
}

// The file as the shell would find it: as given, or a bare program name on PATH.
QString resolveFile(const QString& file) {
    // An existing path becomes absolute. A name without a slash is looked up on PATH, giving an
    // empty string if absent. A missing path with a slash gives empty.
    if (QFileInfo::exists(file))
        return QFileInfo(file).absoluteFilePath();
    if (!file.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(file);
    return QString();
}

int openFile(const QString& path, const QString& params) {
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable()) {
        const QStringList args = params.isEmpty() ? QStringList() : QStringList{params};
        // A failed detached start is reported as AccessDenied.
        return QProcess::startDetached(path, args) ? ShellExecResult::Ok : ShellExecResult::AccessDenied;
    }
    return openWithDesktop(QUrl::fromLocalFile(path));
}

}  // namespace

int shellExecute(const QString& operation, const QString& file, const QString& params) {
    // Only "open" and "explore" are handled, in any letter case; any other verb gives
    // NoAssociation.
    const QString verb = operation.isEmpty() ? QStringLiteral("open") : operation.toLower();
    const QString target = unquoted(file);
    if (verb != QLatin1String("open") && verb != QLatin1String("explore"))
        return ShellExecResult::NoAssociation;
    if (target.isEmpty())
        return ShellExecResult::FileNotFound;
    if (isWindowsFormPath(target))
        return ShellExecResult::FileNotFound;
    // Only "open" treats the target as an address; "explore" always goes through file resolution.
    if (verb == QLatin1String("open") && isAddress(target))
        return openWithDesktop(QUrl(target));
    const QString resolved = resolveFile(target);
    if (resolved.isEmpty())
        return ShellExecResult::FileNotFound;
    // "explore" works only on folders; a resolved file gives FileNotFound.
    if (verb == QLatin1String("explore"))
        return QFileInfo(resolved).isDir() ? openWithDesktop(QUrl::fromLocalFile(resolved))
                                           : ShellExecResult::FileNotFound;
    return openFile(resolved, params);
}

QSize primaryScreenSize() {
    // primaryScreen needs a QGuiApplication, so a plain QCoreApplication or none gives an empty
    // size.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

}  // namespace platform
