/*
 * Builds a table over the picker's filtered view (Shown) of its item model (Items), with radio
 * buttons that switch between albums and playlists and a search field whose text reaches the
 * picker only after a short pause. Rows are ticked by double-click, or by Space on the marked
 * rows. Both paths map view rows to source rows through Shown before asking Items to change its
 * chosen set. Items' ChosenCountChanged and LimitReached signals refresh the count line.
 * limitReached_ is the only state kept between them: LimitReached sets it and the next count
 * change clears it. The picker is held by reference, so it must outlive the dialog.
 */
#include "dialogs/uFrmSelect.h"

#include "playlist/Selection.h"
#include "playlist/SelectionPicker.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Each keystroke restarts the single-shot timer, so keys typed 100 ms apart give a single search,
// run 150 ms after the last key.
constexpr int kSearchPauseMs = 150;  // typing on: the list is filtered once the user pauses

// Singular only for exactly 1, so 0 gives "albums"; any kind other than Albums is worded as
// playlists.
QString itemsWord(TPickKind kind, int count) {
    if (kind == TPickKind::Albums)
        return count == 1 ? QStringLiteral("album") : QStringLiteral("albums");
    return count == 1 ? QStringLiteral("playlist") : QStringLiteral("playlists");
}

}  // namespace

TFrmSelect::TFrmSelect(TSelectionPicker& picker, QWidget* parent) : QDialog(parent), picker_(picker) {
    setObjectName(QStringLiteral("frmSelect"));
    setWindowTitle(QStringLiteral("Select albums or playlists"));
    resize(680, 480);

    // Both buttons share this parent, so as auto-exclusive radio buttons only one stays checked.
    // The one matching the picker's kind is checked before the toggled handler is connected, so
    // that initial state triggers no reload.
    radAlbums = new QRadioButton(QStringLiteral("Albums"), this);
    radAlbums->setObjectName(QStringLiteral("radAlbums"));
    radPlaylists = new QRadioButton(QStringLiteral("Playlists"), this);
    radPlaylists->setObjectName(QStringLiteral("radPlaylists"));
    (picker_.Items().Kind() == TPickKind::Albums ? radAlbums : radPlaylists)->setChecked(true);

    edSearch = new QLineEdit(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setPlaceholderText(QStringLiteral("Search title, artist, year or ID"));
    edSearch->setClearButtonEnabled(true);

    tvItems = new QTableView(this);
    tvItems->setObjectName(QStringLiteral("tvItems"));
    // The view shows the proxy, not Items, so its indexes must go through mapToSource before any
    // row number is given to Items.
    tvItems->setModel(&picker_.Shown());
    tvItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvItems->setWordWrap(false);
    tvItems->setAlternatingRowColors(true);
    tvItems->verticalHeader()->hide();
    // one fixed row height: a long list is laid out without measuring each row
    tvItems->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is font height plus 6 px; a 16 px font gives 22 px rows.
    tvItems->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // Title stretches to take the width left after the fixed widths given to Artist, Year and ID.
    tvItems->horizontalHeader()->setSectionResizeMode(TPickerItems::Title, QHeaderView::Stretch);
    tvItems->horizontalHeader()->setSectionResizeMode(TPickerItems::Artist, QHeaderView::Interactive);
    tvItems->setColumnWidth(TPickerItems::Artist, 200);
    tvItems->setColumnWidth(TPickerItems::Year, 60);
    tvItems->setColumnWidth(TPickerItems::ID, 80);
    tvItems->setSortingEnabled(true);
    tvItems->sortByColumn(TPickerItems::ID, Qt::AscendingOrder);
    tvItems->setToolTip(QStringLiteral("Tick the items to process. Space ticks the marked rows."));
    // Lets eventFilter see the table's key presses first; see eventFilter for Space.
    tvItems->installEventFilter(this);

    labCount = new QLabel(this);
    labCount->setObjectName(QStringLiteral("labCount"));

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));

    auto* kinds = new QHBoxLayout;
    kinds->addWidget(radAlbums);
    kinds->addWidget(radPlaylists);
    kinds->addSpacing(12);
    kinds->addWidget(edSearch, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(kinds);
    layout->addWidget(tvItems, 1);
    layout->addWidget(labCount);
    layout->addWidget(buttons);

    // When the timer fires, the picker searches the field's current text, and the count line is
    // refreshed because the number of shown rows changed.
    searchPause_.setSingleShot(true);
    searchPause_.setInterval(kSearchPauseMs);
    connect(&searchPause_, &QTimer::timeout, this, [this] {
        picker_.Search(edSearch->text());
        updateCount();
    });
    connect(edSearch, &QLineEdit::textChanged, this, [this] { searchPause_.start(); });
    // Only radAlbums is connected: in the exclusive pair, any switch toggles it. showKind runs
    // only when the new state disagrees with the picker's kind; toggled(true) while albums are
    // already shown does nothing.
    connect(radAlbums, &QRadioButton::toggled, this, [this](bool on) {
        if (on != (picker_.Items().Kind() == TPickKind::Albums))
            showKind();
    });
    // Flips one row: the clicked proxy index becomes a source row, which gets the opposite of its
    // current chosen state.
    connect(tvItems, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const int row = picker_.Shown().mapToSource(index).row();
        picker_.Items().SetChosen({row}, !picker_.Items().IsChosen(row));
    });
    // Any change of the chosen count clears the limit warning; only LimitReached sets it again.
    connect(&picker_.Items(), &TPickerItems::ChosenCountChanged, this, [this] {
        limitReached_ = false;
        updateCount();
    });
    connect(&picker_.Items(), &TPickerItems::LimitReached, this, [this] {
        limitReached_ = true;
        updateCount();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The radio already matches the picker here, so no ShowKind call is made; this hides the
    // album-only columns as needed and fills the count line, which is empty until now.
    showKind();
}

// The radio buttons decide the kind; the picker reloads only when it differs. Artist and Year are
// shown only for albums.
void TFrmSelect::showKind() {
    const TPickKind kind = radAlbums->isChecked() ? TPickKind::Albums : TPickKind::Playlists;
    if (kind != picker_.Items().Kind())
        picker_.ShowKind(kind);
    const bool albums = kind == TPickKind::Albums;
    tvItems->setColumnHidden(TPickerItems::Artist, !albums);
    tvItems->setColumnHidden(TPickerItems::Year, !albums);
    updateCount();
}

// With 120 albums, 15 shown after a search and 3 chosen, this gives "15 of 120 albums shown, 3
// chosen". With no filter it gives "120 albums, 3 chosen". The noun follows the total, not the
// shown count.
QString TFrmSelect::CountText() const {
    const TPickerItems& items = picker_.Items();
    const int shown = picker_.Shown().rowCount();
    const int total = items.rowCount();
    QString text = shown == total ? QStringLiteral("%1 %2").arg(total).arg(itemsWord(items.Kind(), total))
                                  : QStringLiteral("%1 of %2 %3 shown").arg(shown).arg(total).arg(itemsWord(items.Kind(), total));
    text += QStringLiteral(", %1 chosen").arg(items.ChosenCount());
    if (limitReached_)
        text += QStringLiteral(". No more can be chosen: the limit is %1.").arg(kMaxSelectedItems);
    return text;
}

void TFrmSelect::updateCount() {
    labCount->setText(CountText());
    // Red text only while the limit flag is set; an empty style sheet restores the default look.
    labCount->setStyleSheet(limitReached_ ? QStringLiteral("color: #C00000;") : QString());
}

// If every marked row is already chosen, all are unchosen; otherwise all are chosen. For example,
// marked rows 4 (chosen) and 7 (not) both end up chosen. Source rows are passed in ascending
// order. An empty selection changes nothing.
void TFrmSelect::ToggleMarkedRows() {
    QList<int> rows;
    bool allChosen = true;
    for (const QModelIndex& index : tvItems->selectionModel()->selectedRows()) {
        const int row = picker_.Shown().mapToSource(index).row();
        rows << row;
        allChosen = allChosen && picker_.Items().IsChosen(row);
    }
    std::sort(rows.begin(), rows.end());
    if (!rows.isEmpty())
        picker_.Items().SetChosen(rows, !allChosen);
}

// Only a Space key press on the table is consumed; returning true keeps the table from handling
// it. Everything else goes to the base class.
bool TFrmSelect::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tvItems && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        ToggleMarkedRows();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
