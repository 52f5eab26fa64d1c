#pragma once
// Facts compiled in from the build: the program's own version block and the
// maker's web-site base address.
#include <QString>

namespace buildinfo {
QString FileVersion();   // "a.b.c.d"
QString ProductName();
QString Copyright();
QString WebBase();       // ends with "/"; $ZEMLISTO_WEB_BASE overrides the built-in address
}  // namespace buildinfo
