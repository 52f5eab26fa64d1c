#pragma once
// A run reporter for the query tests: each row as one text, "kind result
// place", and the run's error as its two lines joined.

#include "playlist/RunReporter.h"

#include <QStringList>

class RowTextReporter : public TRunReporter {
public:
    void ShowRow(const TResultRow& row) override {
        rows << QString("%1 %2 %3").arg(int(row.Kind)).arg(row.Result, row.Place);
    }
    void ShowProgress(const TRunProgress&) override {}
    bool AskAppend(const QString&) override { return true; }  // a query playlist is replaced all the same
    void ShowRunError(const QString& a, const QString& b) override { rows << a + " " + b; }
    bool StopRequested() const override { return false; }
    QStringList rows;
};
