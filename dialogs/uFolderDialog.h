#pragma once
// The folder picker: a modal folder choice with a caption and a starting folder.

#include <QString>

// The chosen folder, or "" when the user cancels.
QString ChooseFolder(const QString& caption, const QString& startFolder);
