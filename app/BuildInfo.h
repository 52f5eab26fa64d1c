#pragma once
// Facts compiled in from the build: the program's own version block, the
// maker's web-site base address and where the user manual lies.
#include <QString>

namespace buildinfo {
QString FileVersion();   // "a.b.c.d"
QString ProductName();
QString Copyright();
// Ends with "/"; $ZEMLISTO_WEB_BASE overrides the built-in address. Empty when
// neither names one: such a build checks for no updates.
QString WebBase();
// The installed user manual, found from the program's folder; for a program
// of the build tree the source tree's. Empty when there is none.
QString ManualFile();
}  // namespace buildinfo
