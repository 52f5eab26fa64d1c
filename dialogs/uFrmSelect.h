#pragma once
// The "Select…" dialog: the catalogue's albums or playlists with a search
// field and check marks, for a host that has no window to select in. The
// choosing itself is TSelectionPicker's; this only shows it.

#include <QDialog>
#include <QTimer>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableView;
class TSelectionPicker;

class TFrmSelect : public QDialog {
    Q_OBJECT
public:
    TFrmSelect(TSelectionPicker& picker, QWidget* parent = nullptr);

    // Chooses the marked rows of the list, or lets them go when all of them are chosen.
    void ToggleMarkedRows();
    // The line under the list: how many are shown and how many are chosen.
    QString CountText() const;

    QRadioButton *radAlbums, *radPlaylists;
    QLineEdit* edSearch;
    QTableView* tvItems;
    QLabel* labCount;
    QDialogButtonBox* buttons;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showKind();
    void updateCount();
    TSelectionPicker& picker_;
    QTimer searchPause_;
    bool limitReached_ = false;
};
