#pragma once
// Facts about the computer, the user and the desktop.

#include <QSize>
#include <QString>

#include <sys/types.h>

namespace platform {

QString computerName();
QString loginName();
QString productName();       // the distribution's name and version
QSize primaryScreenSize();   // empty without a running GUI application
int scrollBarExtent();       // the style's scroll-bar width; 0 without a widget application
QString documentsFolder();   // the XDG documents folder, no trailing "/"; empty when unknown
// The file-creation mask the program started with (022 when it cannot be
// read). It is read from /proc: setting it to read it back would, for a
// moment, give files that other threads create no mask at all.
mode_t fileCreationMask();

}  // namespace platform
