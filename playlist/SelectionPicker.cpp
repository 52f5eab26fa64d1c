/*
 * Holds one kind of catalogue item as a checkable Qt table, filters it by search words, and
 * converts between the host's selected-records text and the checked rows. TSelectionPicker owns
 * the item model and the search proxy, which reads the model's precomputed keys through Matches.
 * Lists come from the reader once per kind and are cached. Each ShowKind resets the model and so
 * clears every check, which is why StartFrom calls ChooseIDs only after ShowKind. SelectionText
 * writes the checks back in the form StartFrom reads.
 */
#include "playlist/SelectionPicker.h"

#include "playlist/Selection.h"

#include <QRegularExpression>
#include <QSet>

#include <cassert>

// ---------------------------------------------------------------- items

void TPickerItems::SetItems(TPickKind kind, std::vector<TCatalogueItem> items) {
    // The reset brackets the change of rows so attached views and the proxy drop their old
    // indexes.
    beginResetModel();
    kind_ = kind;
    items_ = std::move(items);
    searchKeys_.clear();
    searchKeys_.reserve(items_.size());
    // fields joined by a line break, which no search word holds, so no word
    // matches across two fields
    for (const TCatalogueItem& item : items_)
        searchKeys_.push_back(
            QStringList{item.Title, item.Artist, item.Year, QString::number(item.ID)}.join('\n').toCaseFolded());
    // Every list starts with nothing chosen; the signal with 0 follows endResetModel so listeners
    // already see the new rows.
    chosen_.assign(items_.size(), false);
    chosenCount_ = 0;
    endResetModel();
    emit ChosenCountChanged(0);
}

bool TPickerItems::SetChosen(const QList<int>& rows, bool on) {
    bool allTaken = true;
    // first starts past the last row and last at -1, so last stays -1 when no row changed and no
    // dataChanged goes out.
    int first = rowCount(), last = -1;
    for (int row : rows) {
        assert(row >= 0 && row < rowCount());
        // Rows already in the wanted state are skipped and do not count against the limit.
        if (chosen_[size_t(row)] == on)
            continue;
        // Only choosing is limited; letting go always succeeds. With 199 chosen and rows {3,7}
        // both new, row 3 is taken, row 7 refused and false returned.
        if (on && chosenCount_ >= kMaxSelectedItems) {
            allTaken = false;
            continue;
        }
        chosen_[size_t(row)] = on;
        chosenCount_ += on ? 1 : -1;
        first = std::min(first, row);
        last = std::max(last, row);
    }
    // One dataChanged spans the lowest to the highest changed row: rows {9,2,5} give 2..9,
    // including the unchanged rows between.
    if (last >= 0)
        chosenChanged(first, last);
    if (!allTaken)
        emit LimitReached();
    return allTaken;
}

void TPickerItems::ChooseIDs(const QList<int>& ids) {
    // The set drops duplicate IDs. Rows are taken in row order until 200 are chosen, so which
    // items survive the limit depends on list order, not on the order of ids.
    const QSet<int> wanted(ids.begin(), ids.end());
    chosenCount_ = 0;
    for (size_t row = 0; row < items_.size(); ++row) {
        chosen_[row] = chosenCount_ < kMaxSelectedItems && wanted.contains(items_[row].ID);
        chosenCount_ += chosen_[row] ? 1 : 0;
    }
    // The whole table is reported even when nothing changed, since every row may have been
    // rewritten.
    if (!items_.empty())
        chosenChanged(0, rowCount() - 1);
}

QList<int> TPickerItems::ChosenIDs() const {
    QList<int> ids;
    // IDs come out in row order.
    for (size_t row = 0; row < items_.size(); ++row)
        if (chosen_[row])
            ids << items_[row].ID;
    return ids;
}

void TPickerItems::chosenChanged(int firstRow, int lastRow) {
    // Only the Title column holds the check mark, so only it is refreshed, and only for the check
    // role.
    emit dataChanged(index(firstRow, Title), index(lastRow, Title), {Qt::CheckStateRole});
    emit ChosenCountChanged(chosenCount_);
}

bool TPickerItems::Matches(int row, const QStringList& words) const {
    const QString& key = searchKeys_[size_t(row)];
    // Every word must be a substring of the key; an empty word list matches every row. Words must
    // already be case-folded like the keys.
    for (const QString& word : words)
        if (!key.contains(word))
            return false;
    return true;
}

int TPickerItems::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(items_.size()); }

int TPickerItems::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant TPickerItems::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TCatalogueItem& item = items_[size_t(index.row())];
    if (role == Qt::CheckStateRole && index.column() == Title)
        return chosen_[size_t(index.row())] ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case Title: return item.Title;
    case Artist: return item.Artist;
    case Year: return item.Year;
    // The ID column has no tooltip.
    case ID: return role == Qt::DisplayRole ? QVariant(item.ID) : QVariant();
    }
    return {};
}

QVariant TPickerItems::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const bool albums = kind_ == TPickKind::Albums;
    switch (section) {
    // Playlists label the first column "Name".
    case Title: return albums ? QStringLiteral("Title") : QStringLiteral("Name");
    case Artist: return QStringLiteral("Artist");
    case Year: return QStringLiteral("Year");
    case ID: return albums ? QStringLiteral("Album ID") : QStringLiteral("Playlist ID");
    }
    return {};
}

Qt::ItemFlags TPickerItems::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == Title)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TPickerItems::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != Title)
        return false;
    // Goes through SetChosen, so a check refused at the limit returns false and the box stays
    // unchecked.
    return SetChosen({index.row()}, value.value<Qt::CheckState>() == Qt::Checked);
}

// ---------------------------------------------------------------- search

TPickerSearch::TPickerSearch(TPickerItems& items) : items_(items) {
    // Sorting uses display values; the ID column's display value is an int, so it sorts by number.
    setSourceModel(&items);
    setSortRole(Qt::DisplayRole);
}

void TPickerSearch::SetSearchText(const QString& text) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList words = text.toCaseFolded().split(spaces, Qt::SkipEmptyParts);
    // Text that folds to the same words, like " ABBA  1976" and "abba 1976", does not refilter.
    if (words == words_)
        return;
    words_ = words;
    invalidateFilter();
}

bool TPickerSearch::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    // sourceRow is a row of the item model, which is what Matches indexes.
    return words_.isEmpty() || items_.Matches(sourceRow, words_);
}

// ---------------------------------------------------------------- picker

TSelectionPicker::TSelectionPicker(DAODatabase& CATdatabase)
    : TSelectionPicker([&CATdatabase](TPickKind kind) {
          // The lambda keeps a reference to the database, which must outlive the picker.
          return kind == TPickKind::Albums ? ReadAlbumItems(CATdatabase) : ReadPlaylistItems(CATdatabase);
      }) {}

// search_ binds to items_, which is declared, and so constructed, before it.
TSelectionPicker::TSelectionPicker(Reader reader) : reader_(std::move(reader)), search_(items_) {}

void TSelectionPicker::StartFrom(const QString& selectedRecords) {
    THostSelection selection;
    selection.SelectionList = BuildSelectionList(selectedRecords, selection);
    // Its warning text is not needed here; the call matters because it clears an "Error" or
    // over-limit list.
    TakeSelectionWarning(selection);  // an unusable selection starts from nothing chosen
    if (selection.SelectionList.isEmpty()) {
        ShowKind(TPickKind::Albums);
        return;
    }
    ShowKind(selection.SelectedType == QLatin1String("Playlist") ? TPickKind::Playlists : TPickKind::Albums);
    QList<int> ids;
    // Strips the parentheses and splits: "(12,15)" gives 12 and 15, which BuildSelectionList
    // already checked as decimal ints.
    for (const QString& id : selection.SelectionList.mid(1, selection.SelectionList.size() - 2).split(','))
        ids << id.toInt();
    items_.ChooseIDs(ids);
}

void TSelectionPicker::ShowKind(TPickKind kind) {
    // Slot 0 caches albums and slot 1 playlists; the reader runs only while a slot is empty.
    std::optional<std::vector<TCatalogueItem>>& list = read_[kind == TPickKind::Albums ? 0 : 1];
    if (!list)
        list = reader_(kind);
    // The cached list is copied into the model, so the cache stays for the next switch.
    items_.SetItems(kind, *list);
}

QString TSelectionPicker::SelectionText() const {
    const QList<int> ids = items_.ChosenIDs();
    if (ids.isEmpty())
        return QString();
    // The type word comes first, as BuildSelectionList expects: chosen album IDs 3 and 8 give
    // "Album,3,8".
    QStringList fields{items_.Kind() == TPickKind::Albums ? QStringLiteral("Album") : QStringLiteral("Playlist")};
    for (int id : ids)
        fields << QString::number(id);
    return fields.join(',');
}
