#pragma once
// Facts about the computer, the user and the desktop.

#include <QSize>
#include <QString>

namespace platform {

QString computerName();
QString loginName();
QString productName();       // the distribution's name and version
QSize primaryScreenSize();   // empty without a running GUI application
int scrollBarExtent();       // the style's scroll-bar width; 0 without a widget application
QString documentsFolder();   // the XDG documents folder, no trailing "/"; empty when unknown

}  // namespace platform
