/*
 * Stands in for the run's reporter. Each ShowRow call is stored as a comparable ResultRow, with
 * its place names kept alongside. ShowProgress keeps only the latest counters. AskAppend and
 * StopRequested answer from fields the test sets before the run.
 */
#pragma once
// A run reporter for tests: keeps every row, progress step and question, and
// answers the append question as planned.

#include "playlist/RunReporter.h"

#include <QStringList>
#include <QVector>
#include <ostream>

namespace zemtest {

struct ResultRow {
    int kind;
    QString action;
    QString result;
    QString folderOrFile;
    // The defaulted comparison lets a test compare whole row vectors with EXPECT_EQ.
    bool operator==(const ResultRow&) const = default;
};

// gtest finds this to print a row as {kind, "action", "result", "place"} when a comparison fails.
inline void PrintTo(const ResultRow& r, std::ostream* os) {
    *os << "{" << r.kind << ", \"" << r.action.toStdString() << "\", \"" << r.result.toStdString() << "\", \""
        << r.folderOrFile.toStdString() << "\"}";
}

class RecordingReporter : public TRunReporter {
public:
    RecordingReporter() {
        // Routes the inherited Log callback into log as "proName - text" entries.
        Log = [this](const QString& proName, const QString& text) { log << proName + " - " + text; };
    }
    void ShowRow(const TResultRow& row) override {
        rows.push_back({row.Kind, row.Action, row.Result, row.Place});
        places.push_back(row.Names);
    }
    void ShowProgress(const TRunProgress& progress) override {
        albumsRead = progress.AlbumsRead;
        playlistsRead = progress.PlaylistsRead;
        filesWritten = progress.FilesWritten;
        progressValue = progress.Value;
        progressMaximum = progress.Maximum;
        // A status is added only when it differs from the last one, so repeated progress calls
        // with one status leave a single entry.
        if (statuses.isEmpty() || statuses.last() != progress.Status)
            statuses << progress.Status;
    }
    bool AskAppend(const QString& file) override {
        questions << file;
        return answerAppend;
    }
    void ShowRunError(const QString& t1, const QString& t2) override { errors << t1 + "|" + t2; }
    bool StopRequested() const override { return stop; }

    QVector<ResultRow> rows;
    QVector<TRowPlace> places;  // what each row's place names
    int albumsRead = 0, playlistsRead = 0, filesWritten = 0;
    // -1 shows that ShowProgress was never called.
    int progressValue = -1, progressMaximum = -1;
    QStringList statuses, questions, errors, log;
    bool answerAppend = true;
    bool stop = false;
};

}  // namespace zemtest
