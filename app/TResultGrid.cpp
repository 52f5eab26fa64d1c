#include "app/TResultGrid.h"

#include <QEvent>
#include <QHeaderView>
#include <algorithm>
#include <cassert>

TResultGrid::TResultGrid(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent) {
    QAbstractItemModel* m = model();
    connect(m, &QAbstractItemModel::dataChanged, this, &TResultGrid::cellsChanged);
    connect(m, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { rowsInserted(first, last); });
    connect(m, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { rowsRemoved(first, last); });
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
    if (allStale_)
        return;
    for (std::vector<int>& column : widths_)
        column.insert(column.begin() + first, size_t(last - first + 1), 0);
    if (first <= last && !(pending_.empty() || pending_.back() < first))
        allStale_ = true;  // rows waiting for measurement moved
    for (int row = first; row <= last; ++row)
        pending_.push_back(row);
}

void TResultGrid::rowsRemoved(int, int) { allStale_ = true; }

void TResultGrid::remeasureAll() const {
    const int columns = columnCount();
    widths_.assign(size_t(columns), std::vector<int>(size_t(rowCount()), 0));
    widest_.assign(size_t(columns), 0);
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
            const int width = sizeHintForIndex(model()->index(row, column)).width();
            int& kept = widths_[size_t(column)][size_t(row)];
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

int TResultGrid::sizeHintForColumn(int column) const {
    ensurePolished();
    measurePending();
    if (column < 0 || size_t(column) >= widest_.size())
        return -1;
    return widest_[size_t(column)] + (showGrid() ? 1 : 0);
}

void TResultGrid::KeepFittedWidths() {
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
    if (fitted_.empty() || int(fitted_.size()) != columnCount())
        return;
    const int last = columnCount() - 1;
    int others = 0;
    for (int column = 0; column < last; ++column)
        others += columnWidth(column);
    setColumnWidth(last, std::max(fitted_[size_t(last)], viewport()->width() - others));
}

bool TResultGrid::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::Resize)
        fillWithLastColumn();
    return QTableWidget::viewportEvent(e);
}
