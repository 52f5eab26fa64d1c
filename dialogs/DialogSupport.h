#pragma once
// Pieces the program's own dialogs share: closing on Escape before any
// control sees the key, the painted background, titled panels and buttons
// whose bevel colour follows the mouse.

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QPushButton>

// Makes Escape close the dialog, whichever of its controls has the focus.
void CloseOnEscape(QDialog* dialog);

// Paints the dialogs' background picture stretched over the widget.
void PaintDialogBackground(QWidget* widget, const QColor& from, const QColor& to);

// A panel with a caption band (bold italic caption), placed at geometry.
QFrame* MakeTitledPanel(QWidget* parent, const QString& name, const QString& caption, const QRect& geometry);

// A push button with a coloured bevel (border).
QPushButton* MakeBevelButton(QWidget* parent, const QString& name, const QString& caption, const QRect& geometry);
void SetBevelColor(QPushButton* button, const QColor& colour);
QColor BevelColor(const QPushButton* button);

// The top-level main window, when one is open.
QWidget* MainWindowWidget();

// Moves a top-level window so that all of it lies within the work area of
// its screen (its top left corner, where the window is larger).
void KeepOnScreen(QWidget* window);
