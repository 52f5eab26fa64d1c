/*
 * Answers questions about the host and the user from Qt's system queries, the user database, the
 * environment and /proc; only the creation mask is kept after its first reading.
 */
#include "platform/SystemInfo.h"

#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace platform {

QString computerName() {
    return QSysInfo::machineHostName();
}

QString loginName() {
    // The effective user's entry in the user database comes first; USER, then LOGNAME, are used
    // only when it has none.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("LOGNAME") : user;
}

QString productName() {
    return QSysInfo::prettyProductName();
}

QString documentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

mode_t fileCreationMask() {
    // Computed on the first call and reused after that; the value after "Umask:" is parsed as
    // octal, so "0027" gives 027.
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const mode_t value = mode_t(line.mid(6).trimmed().toUInt(&ok, 8));
                    if (ok)
                        return value;
                }
            }
        }
        return mode_t(022);
    }();
    return mask;
}

}  // namespace platform
