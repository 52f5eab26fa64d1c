#pragma once
// The helper routines that need the desktop (Qt Gui): shell execution with
// readable error texts and the screen's size.

#include <QString>

bool ShellExecuteParams(const QString& operation, const QString& file, const QString& params,
                        int showCmd, QString& errorText);
bool ShellExecuteFile(const QString& operation, const QString& file, int showCmd, QString& errorText);
int ScreenHeightPixels();
int ScreenWidthPixels();
