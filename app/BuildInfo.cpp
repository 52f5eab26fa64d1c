/*
 * Turns text fixed at build time into strings and lets $ZEMLISTO_WEB_BASE take the place of the
 * built-in web base. It finds the manual beside the running executable, and uses the source tree's
 * copy only for a program inside the build tree.
 */
#include "app/BuildInfo.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>

namespace buildinfo {

QString FileVersion() { return QStringLiteral(ZEM_FILE_VERSION); }
QString ProductName() { return QStringLiteral(ZEM_PRODUCT_NAME); }
QString Copyright() { return QStringLiteral(ZEM_COPYRIGHT); }

QString WebBase() {
    QString base = QString::fromUtf8(qgetenv("ZEMLISTO_WEB_BASE"));
    if (base.isEmpty())
        base = QStringLiteral(ZEM_WEB_BASE);
    // Only a non-empty base gets the slash, so an empty base stays empty; e.g. "site" becomes
    // "site/".
    if (!base.isEmpty() && !base.endsWith('/'))
        base += '/';
    return base;
}

QString ManualFile() {
    // /proc/self/exe is Linux's link to the running executable.
    const QString programFolder = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    const QFileInfo installed(programFolder + QStringLiteral("/" ZEM_MANUAL_FROM_BINDIR));
    if (installed.isFile())
        return installed.absoluteFilePath();
    if (programFolder.startsWith(QStringLiteral(ZEM_BUILD_TREE "/")) && QFileInfo(QStringLiteral(ZEM_MANUAL_SOURCE)).isFile())
        return QStringLiteral(ZEM_MANUAL_SOURCE);
    return QString();
}

}  // namespace buildinfo
