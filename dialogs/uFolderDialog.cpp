/*
 * Provides two modal pickers built on QFileDialog: one for a folder and one for a catalogue file.
 * Each creates its dialog on the stack, runs exec() and returns the first selected path, or ""
 * when the dialog is cancelled or nothing is selected.
 */
#include "dialogs/uFolderDialog.h"

#include <QFileDialog>

QString ChooseFolder(const QString& caption, const QString& startFolder, const QPoint* topLeft) {
    // The dialog has no parent, so topLeft is a position on the screen.
    QFileDialog diaFolder(nullptr, caption, startFolder);
    diaFolder.setObjectName(QStringLiteral("diaFolder"));
    diaFolder.setFileMode(QFileDialog::Directory);
    diaFolder.setOption(QFileDialog::ShowDirsOnly);
    diaFolder.setLabelText(QFileDialog::Accept, QStringLiteral("OK"));
    if (topLeft)
        diaFolder.move(*topLeft);
    // Cancel or closing the window returns "".
    if (diaFolder.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = diaFolder.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

QString ChooseCatalogueFile(QWidget* parent, const QString& startFolder) {
    QFileDialog diaCatalogue(parent, QStringLiteral("Choose the catalogue to open"), startFolder,
                             QStringLiteral("Catalogues (*.mdb *.accdb *.mde);;All files (*)"));
    diaCatalogue.setObjectName(QStringLiteral("diaCatalogue"));
    // Only a file that already exists can be accepted.
    diaCatalogue.setFileMode(QFileDialog::ExistingFile);
    diaCatalogue.setAcceptMode(QFileDialog::AcceptOpen);
    if (diaCatalogue.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = diaCatalogue.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}
