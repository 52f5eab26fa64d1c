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
    bool operator==(const ResultRow&) const = default;
};

inline void PrintTo(const ResultRow& r, std::ostream* os) {
    *os << "{" << r.kind << ", \"" << r.action.toStdString() << "\", \"" << r.result.toStdString() << "\", \""
        << r.folderOrFile.toStdString() << "\"}";
}

class RecordingReporter : public TRunReporter {
public:
    void AddResultRow(TResultKind kind, const QString& action, const QString& result, const QString& folderOrFile) override {
        rows.push_back({kind, action, result, folderOrFile});
    }
    void UpdateProgress(int a, int p, int f) override {
        albumsRead += a;
        playlistsRead += p;
        filesWritten += f;
    }
    void SetStatus(const QString& caption) override { statuses << caption; }
    void SetProgress(int value, int maximum) override {
        progressValue = value;
        progressMaximum = maximum;
    }
    void SetProgressValue(int value) override { progressValue = value; }
    void FitResultColumns() override {}
    bool AskAppend(const QString& file) override {
        questions << file;
        return answerAppend;
    }
    void ShowRunError(const QString& t1, const QString& t2) override { errors << t1 + "|" + t2; }
    bool StopRequested() const override { return stop; }
    void WriteToLog(const QString& proName, const QString& text) override { log << proName + " - " + text; }

    QVector<ResultRow> rows;
    int albumsRead = 0, playlistsRead = 0, filesWritten = 0;
    int progressValue = -1, progressMaximum = -1;
    QStringList statuses, questions, errors, log;
    bool answerAppend = true;
    bool stop = false;
};

}  // namespace zemtest
