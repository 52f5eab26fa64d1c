#pragma once
// The running processes with the paths of their programs, from /proc.

#include <QList>
#include <QString>
#include <optional>

namespace platform {

struct RunningProcess {
    qint64 pid = 0;
    QString exePath;      // target of /proc/<pid>/exe; empty when not readable
    QString commandPath;  // first argument of /proc/<pid>/cmdline (e.g. the Windows path under Wine)
    qint64 uid = -1;      // owner of /proc/<pid> (the process's user); -1 when unknown
};

// Ordered by process id; nullopt when the list cannot be made.
std::optional<QList<RunningProcess>> runningProcesses();

}  // namespace platform
