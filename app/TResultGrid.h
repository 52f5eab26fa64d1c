#pragma once
// The result list of the main window. Fitting its columns to their contents
// happens after every album of a run, so the contents' widths are kept as rows
// change: a fit costs the same however many rows there are, and takes every
// row into account.

#include <QHash>
#include <QTableWidget>
#include <vector>

class TResultGrid : public QTableWidget {
    Q_OBJECT
public:
    TResultGrid(int rows, int columns, QWidget* parent = nullptr);
    // The model outlives this part of the object: its last signals must not reach it.
    ~TResultGrid() override;

    // The widest cell of the column, as QTableView measures a cell, plus the grid line.
    int sizeHintForColumn(int column) const override;

    // Takes the columns' widths as fitted; from now on the last column also
    // takes whatever room the others leave, so no blank strip stays beside
    // them, and it is never narrower than fitted.
    void KeepFittedWidths();
    // The columns' widths together as last fitted (their widths now before any fit).
    int FittedWidth() const;

protected:
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    void cellsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void rowsInserted(int first, int last);
    void rowsRemoved(int first, int last);
    void measurePending() const;
    void remeasureAll() const;
    int cellWidth(int row, int column) const;

    // The width each cell asked for when last measured, by column and row.
    mutable std::vector<std::vector<int>> widths_;
    mutable std::vector<int> widest_;
    // Widths of plain cells by text and font, by column.
    mutable std::vector<QHash<QString, int>> widthOfText_;
    // Rows changed since the last measurement, in the order they changed; a
    // row may appear more than once.
    mutable std::vector<int> pending_;
    mutable bool allStale_ = true;
    void fillWithLastColumn();
    std::vector<int> fitted_;  // widths as fitted, none before the first fit
};
