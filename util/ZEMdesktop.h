#pragma once
// The helper routines that need the desktop (Qt Gui): shell execution with
// readable error texts, picture facts and the screen's size.

#include <QString>

class TAlbumItem;

bool ShellExecuteParams(const QString& operation, const QString& file, const QString& params,
                        int showCmd, QString& errorText);
bool ShellExecuteFile(const QString& operation, const QString& file, int showCmd, QString& errorText);
// Width, height, type text and size of the album's picture file; throws
// std::runtime_error when the file is there but is no picture.
void FillImageInfo(TAlbumItem& item);
int ScreenHeightPixels();
int ScreenWidthPixels();
