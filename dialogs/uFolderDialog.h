#pragma once
// The folder picker: a modal folder choice with a caption and a starting folder;
// and the catalogue picker: a modal choice of a catalogue file.

#include <QPoint>
#include <QString>

class QWidget;

// The chosen folder, or "" when the user cancels. `topLeft`, when given, is
// where the dialog is placed on the screen.
QString ChooseFolder(const QString& caption, const QString& startFolder, const QPoint* topLeft = nullptr);

// The chosen catalogue file (Access and Jet files: .mdb, .accdb, .mde), or ""
// when the user cancels.
QString ChooseCatalogueFile(QWidget* parent, const QString& startFolder);
