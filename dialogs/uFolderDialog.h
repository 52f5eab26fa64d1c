#pragma once
// The folder picker: a modal folder choice with a caption and a starting folder.

#include <QPoint>
#include <QString>

// The chosen folder, or "" when the user cancels. `topLeft`, when given, is
// where the dialog is placed on the screen.
QString ChooseFolder(const QString& caption, const QString& startFolder, const QPoint* topLeft = nullptr);
