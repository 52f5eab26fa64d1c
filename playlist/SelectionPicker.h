#pragma once
// Choosing the host's selection from the catalogue itself, for a host that has
// no window of its own to select in (the stand-in): the catalogue's albums or
// playlists as a table model, a search over it, and the items chosen, which
// become the host's selected-records text. The window only shows these.

#include "catalogue/CatalogueItems.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class DAODatabase;

enum class TPickKind { Albums, Playlists };

// The items of one kind; column 0 carries the check mark of a chosen item.
// At most kMaxSelectedItems items can be chosen.
class TPickerItems : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Title, Artist, Year, ID };

    void SetItems(TPickKind kind, std::vector<TCatalogueItem> items);
    TPickKind Kind() const { return kind_; }
    const TCatalogueItem& Item(int row) const { return items_[size_t(row)]; }

    bool IsChosen(int row) const { return chosen_[size_t(row)]; }
    // Chooses or lets go the rows; rows beyond the limit are not chosen.
    // Returns false when the limit left some out.
    bool SetChosen(const QList<int>& rows, bool on);
    // Chooses the items with these IDs (as far as the limit allows); the rest are let go.
    void ChooseIDs(const QList<int>& ids);
    int ChosenCount() const { return chosenCount_; }
    QList<int> ChosenIDs() const;

    // Whether every word of `words` (case-folded) is in the row's title,
    // artist, year or ID.
    bool Matches(int row, const QStringList& words) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // A choice was refused because kMaxSelectedItems items are chosen.
    void LimitReached();
    void ChosenCountChanged(int count);

private:
    void chosenChanged(int firstRow, int lastRow);
    TPickKind kind_ = TPickKind::Albums;
    std::vector<TCatalogueItem> items_;
    std::vector<QString> searchKeys_;  // case-folded, one per item
    std::vector<bool> chosen_;
    int chosenCount_ = 0;
};

// The rows that match the search text: every word of it, ignoring case.
class TPickerSearch : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TPickerSearch(TPickerItems& items);
    void SetSearchText(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    TPickerItems& items_;
    QStringList words_;
};

class TSelectionPicker {
public:
    // The lists are read from the catalogue when first shown; tests may hand
    // in their own reader.
    using Reader = std::function<std::vector<TCatalogueItem>(TPickKind)>;
    explicit TSelectionPicker(DAODatabase& CATdatabase);
    explicit TSelectionPicker(Reader reader);

    // Shows the host's current selection ("Album,12,15"): its kind with its
    // items chosen; albums with nothing chosen when the text is no usable selection.
    void StartFrom(const QString& selectedRecords);
    // Shows the other kind; what was chosen is let go (a selection is of one kind).
    void ShowKind(TPickKind kind);
    void Search(const QString& text) { search_.SetSearchText(text); }

    TPickerItems& Items() { return items_; }
    TPickerSearch& Shown() { return search_; }
    // The host's selected-records text of the chosen items ("Album,3,8"); ""
    // when nothing is chosen.
    QString SelectionText() const;

private:
    Reader reader_;
    std::optional<std::vector<TCatalogueItem>> read_[2];  // by kind, read once
    TPickerItems items_;
    TPickerSearch search_;
};
