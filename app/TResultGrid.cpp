/*
 * Keeps each cell's width between column fits. The model's signals record which rows changed.
 * sizeHintForColumn measures only those rows and answers with the widest width kept for the
 * column. A removal, reset, move, column change, or a font or style change sets allStale_, after
 * which the next fit measures every row again. Plain texts are measured once per column and font
 * through a bounded table, and the header keeps its section sizes the same way. After
 * KeepFittedWidths, the last column widens to fill the viewport on each resize.
 */
#include "app/TResultGrid.h"

#include <QEvent>
#include <QHeaderView>
#include <QHash>
#include <algorithm>
#include <cassert>

namespace {

// Every fit of the columns asks for the header's sizes, which only change
// with the header's texts, fonts and style; each is measured once.
class TResultHeader : public QHeaderView {
public:
    explicit TResultHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        // as QTableView sets up its own header
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override {
        // The text and font are joined by a separator, so a changed text or font misses the kept
        // size; with no model the key is empty.
        const QString key = model() ? model()->headerData(logicalIndex, orientation()).toString() + QChar(0x1f) +
                                          model()->headerData(logicalIndex, orientation(), Qt::FontRole).toString()
                                    : QString();
        const auto kept = sizes_.constFind(logicalIndex);
        if (kept != sizes_.constEnd() && kept->first == key)
            return kept->second;
        const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        sizes_.insert(logicalIndex, {key, size});
        return size;
    }
    bool event(QEvent* e) override {
        // These change the measured sizes but not the keys, so every kept size is dropped.
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange || e->type() == QEvent::Polish)
            sizes_.clear();
        return QHeaderView::event(e);
    }

private:
    mutable QHash<int, std::pair<QString, QSize>> sizes_;
};

// Cells whose text and font were measured before in the column; the paths of
// a long run are each met once, so only the first texts of a column are kept.
constexpr qsizetype MaxKeptWidths = 1024;

}  // namespace

TResultGrid::TResultGrid(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent) {
    setHorizontalHeader(new TResultHeader(this));
    QAbstractItemModel* m = model();
    connect(m, &QAbstractItemModel::dataChanged, this, &TResultGrid::cellsChanged);
    connect(m, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { rowsInserted(first, last); });
    connect(m, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { rowsRemoved(first, last); });
    // These reorder rows or change columns and are not followed row by row: everything is measured
    // again at the next fit.
    auto stale = [this] { allStale_ = true; };
    connect(m, &QAbstractItemModel::modelReset, this, stale);
    connect(m, &QAbstractItemModel::layoutChanged, this, stale);
    connect(m, &QAbstractItemModel::rowsMoved, this, stale);
    connect(m, &QAbstractItemModel::columnsInserted, this, stale);
    connect(m, &QAbstractItemModel::columnsRemoved, this, stale);
}

TResultGrid::~TResultGrid() { disconnect(model(), nullptr, this, nullptr); }

bool TResultGrid::event(QEvent* e) {
    // a cell's width depends on the view's font and style
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange || e->type() == QEvent::Polish)
        allStale_ = true;
    return QTableWidget::event(e);
}

void TResultGrid::cellsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    if (allStale_)
        return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
        if (pending_.empty() || pending_.back() != row)
            pending_.push_back(row);
}

void TResultGrid::rowsInserted(int first, int last) {
    // While stale, the vectors may not match the rows, so they are left for remeasureAll.
    if (allStale_)
        return;
    for (std::vector<int>& column : widths_)
        column.insert(column.begin() + first, size_t(last - first + 1), 0);
    // A pending row at or after `first` now names another row; e.g. pending {3,7} and insert at 5:
    // 7 has moved to 10.
    if (first <= last && !(pending_.empty() || pending_.back() < first))
        allStale_ = true;  // rows waiting for measurement moved
    for (int row = first; row <= last; ++row)
        pending_.push_back(row);
}

// Removed rows may hold a column's widest cell and shift pending indexes, so everything is
// remeasured.
void TResultGrid::rowsRemoved(int, int) { allStale_ = true; }

void TResultGrid::remeasureAll() const {
    const int columns = columnCount();
    // The texts' table is cleared as well, because a font or style change may have made its widths
    // wrong.
    widths_.assign(size_t(columns), std::vector<int>(size_t(rowCount()), 0));
    widest_.assign(size_t(columns), 0);
    widthOfText_.assign(size_t(columns), {});
    pending_.clear();
    allStale_ = false;
    for (int row = 0; row < rowCount(); ++row)
        pending_.push_back(row);
}

void TResultGrid::measurePending() const {
    if (allStale_)
        remeasureAll();
    bool shrank = false;
    for (int row : pending_) {
        assert(row >= 0 && row < rowCount());
        for (int column = 0; column < columnCount(); ++column) {
            const int width = cellWidth(row, column);
            int& kept = widths_[size_t(column)][size_t(row)];
            // Only a narrowing of a cell that held the widest width forces a rescan: widest 120,
            // this cell 120 now 80, so shrank; a cell that grows just raises widest_.
            if (kept == widest_[size_t(column)] && width < kept)
                shrank = true;
            kept = width;
            widest_[size_t(column)] = std::max(widest_[size_t(column)], width);
        }
    }
    pending_.clear();
    if (shrank) {
        // the widest cell became narrower: the column's widest is found anew
        for (size_t column = 0; column < widths_.size(); ++column)
            widest_[column] = widths_[column].empty() ? 0 : *std::max_element(widths_[column].begin(), widths_[column].end());
    }
}

// The width QTableView measures for the cell; one of a plain text measured
// before in the column, in the same font, is taken as measured then.
int TResultGrid::cellWidth(int row, int column) const {
    const QModelIndex index = model()->index(row, column);
    // Cells with an icon, a check box or a size hint of their own are measured every time; only
    // plain text uses the table.
    const bool plain = !index.data(Qt::DecorationRole).isValid() && !index.data(Qt::CheckStateRole).isValid() &&
                       !index.data(Qt::SizeHintRole).isValid();
    if (!plain)
        return sizeHintForIndex(index).width();
    const QString key = index.data(Qt::DisplayRole).toString() + QChar(0x1f) + index.data(Qt::FontRole).toString();
    QHash<QString, int>& kept = widthOfText_[size_t(column)];
    if (const auto known = kept.constFind(key); known != kept.constEnd())
        return *known;
    const int width = sizeHintForIndex(index).width();
    // Past 1024 texts, new ones are measured each time and not stored; the kept ones stay.
    if (kept.size() < MaxKeptWidths)
        kept.insert(key, width);
    return width;
}

int TResultGrid::sizeHintForColumn(int column) const {
    // Polish first, so a pending polish marks the widths stale before measuring, not after.
    ensurePolished();
    measurePending();
    if (column < 0 || size_t(column) >= widest_.size())
        return -1;
    // Columns outside the measured ones give -1; otherwise one pixel is added for a shown grid
    // line: widest 150 gives 151.
    return widest_[size_t(column)] + (showGrid() ? 1 : 0);
}

void TResultGrid::KeepFittedWidths() {
    // Takes the widths as they are now, so it belongs after the columns were fitted.
    fitted_.clear();
    for (int column = 0; column < columnCount(); ++column)
        fitted_.push_back(columnWidth(column));
    fillWithLastColumn();
}

int TResultGrid::FittedWidth() const {
    int width = 0;
    for (int column = 0; column < columnCount(); ++column)
        width += size_t(column) < fitted_.size() ? fitted_[size_t(column)] : columnWidth(column);
    return width;
}

void TResultGrid::fillWithLastColumn() {
    // Before a fit is kept, or once the column count differs from it, the last column is left
    // alone.
    if (fitted_.empty() || int(fitted_.size()) != columnCount())
        return;
    const int last = columnCount() - 1;
    int others = 0;
    for (int column = 0; column < last; ++column)
        others += columnWidth(column);
    // Viewport 800 and others 500 with fitted 200 gives 300; with viewport 600 it stays 200.
    setColumnWidth(last, std::max(fitted_[size_t(last)], viewport()->width() - others));
}

bool TResultGrid::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::Resize)
        fillWithLastColumn();
    return QTableWidget::viewportEvent(e);
}
