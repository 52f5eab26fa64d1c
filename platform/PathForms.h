#pragma once
// Forms of path texts that come from the catalogue or the host application,
// which was written for Windows: they are kept as text and recognised by form.

#include <QString>

namespace platform {

// A drive path ("D:\...") or a network path ("\\server\share").
bool isWindowsFormPath(const QString& path);

// Absolute in either world: "/...", a drive path or a network path.
bool isAbsoluteHostPath(const QString& path);

bool endsWithSeparator(const QString& path);  // "/" or "\"

}  // namespace platform
