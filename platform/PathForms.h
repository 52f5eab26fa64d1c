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

// The separator a path's own form uses: "\" for a Windows-form path, "/" otherwise.
QChar separatorFor(const QString& path);

// The folder and a name, with the folder's separator between them where the
// folder has none (an empty folder adds nothing).
QString joinHostPath(const QString& folder, const QString& name);

// The path without the separators it ends with (a lone separator stays).
QString withoutTrailingSeparators(QString path);

// The text after the last "/" or "\" (or after a leading drive "X:"); the
// whole text when there is neither.
QString fileNamePart(const QString& path);

// The text before the last "/" or "\"; empty when there is none.
QString folderPart(const QString& path);

}  // namespace platform
