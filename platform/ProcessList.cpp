/*
 * Lists processes by scanning the numeric entries of /proc and reading each one's exe link, first
 * command-line argument and owner. A process is listed when its program path or command path could
 * be read, and the list is sorted by pid. A missing /proc or an empty result gives nullopt.
 */
#include "platform/ProcessList.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString linkTarget(const QString& link) {
    QByteArray buffer(PATH_MAX + 1, '\0');
    // readlink writes no terminating NUL, so its returned length marks the end of the text; n <= 0
    // covers errors and empty targets.
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buffer.data(), size_t(buffer.size() - 1));
    if (n <= 0)
        return QString();
    QString target = QFile::decodeName(buffer.left(n));
    const QLatin1String deleted(" (deleted)");  // the program file was replaced while running
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

QString firstArgument(const QString& cmdlineFile) {
    QFile f(cmdlineFile);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // Only the first 64 KiB are read; arguments are NUL-separated, so the first one ends at the
    // first NUL, or takes the whole read when there is none.
    const QByteArray all = f.read(64 * 1024);
    return QString::fromLocal8Bit(all.left(all.indexOf('\0') < 0 ? all.size() : all.indexOf('\0')));
}

}  // namespace

std::optional<QList<RunningProcess>> runningProcesses() {
    const QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        return std::nullopt;
    QList<RunningProcess> list;
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        // Non-numeric entries such as "self" are skipped.
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QString base = QStringLiteral("/proc/") + entry;
        RunningProcess p{pid, linkTarget(base + QStringLiteral("/exe")), firstArgument(base + QStringLiteral("/cmdline"))};
        struct stat info {};
        // When stat fails, uid keeps -1.
        if (::stat(QFile::encodeName(base).constData(), &info) == 0)
            p.uid = info.st_uid;
        if (!p.exePath.isEmpty() || !p.commandPath.isEmpty())
            list.append(p);
    }
    if (list.isEmpty())
        return std::nullopt;
    std::sort(list.begin(), list.end(), [](const RunningProcess& a, const RunningProcess& b) { return a.pid < b.pid; });
    return list;
}

}  // namespace platform
