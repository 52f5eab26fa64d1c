#pragma once
// Reads the "FileVersion" text of the version resource of a Windows program
// (PE file). Malformed or truncated files give an empty text, never a crash.

#include <QByteArrayView>
#include <QString>

namespace platform {

QString peFileVersion(const QString& path);
QString peFileVersionFromBytes(QByteArrayView file);

}  // namespace platform
