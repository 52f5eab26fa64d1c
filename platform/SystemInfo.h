#pragma once
// Facts about the computer and the user.

#include <QString>

#include <sys/types.h>

namespace platform {

QString computerName();
QString loginName();
QString productName();       // the distribution's name and version
QString documentsFolder();   // the XDG documents folder, no trailing "/"; empty when unknown
// The file-creation mask the program started with (022 when it cannot be
// read). It is read from /proc: setting it to read it back would, for a
// moment, give files that other threads create no mask at all.
mode_t fileCreationMask();

}  // namespace platform
