#pragma once
// The query window: a query box that says how many tracks match as the user
// types (or where the query is wrong), the saved queries, and writing a
// query's playlists into a folder. TQueryEditor does the work.

#include "app/QueryEditor.h"
#include "query/CatalogueWatch.h"

#include <QDialog>
#include <QTimer>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Runs work that reports rows in the main window's result list; false when a
// run is going on.
using TWindowRun = std::function<bool(const std::function<void(TRunReporter&)>&)>;

class TFrmQuery : public QDialog {
    Q_OBJECT
public:
    TFrmQuery(TQueryEditor& editor, TWindowRun run, QWidget* parent = nullptr);

    // The window's path option and encoding for the playlists it writes.
    bool BareNames = true;
    TOutputEncoding Encoding = TOutputEncoding::Utf8;
    // The folder the playlists go to ("" when cancelled); a folder dialog
    // unless a test answers in its place.
    std::function<QString(const QString& start)> ChooseFolder;

    QLineEdit* edQuery;
    QLabel* lblCount;
    QComboBox* cbSaved;
    QLineEdit* edName;
    QLineEdit* edOrder;
    QComboBox* cbGroupBy;
    QLineEdit* edFolder;
    QPushButton *btnSave, *btnDelete, *btnWrite;
    QCheckBox* chkKeepFresh;
    QTimer CountDelay;  // the count waits for a pause in the typing
    // The part of the query box marked as wrong (length 0: none).
    TQueryEditor::Span ErrorMark;

private:
    void showCount();
    void showErrorMark(const TQueryEditor::Span& span);
    void loadSaved(int index);
    void fillSaved(const QString& current);
    TSavedQuery current() const;
    void save();
    void remove();
    void write();
    TQueryEditor& editor_;
    TWindowRun run_;
};

// Saved query playlists kept fresh: while the option is on, each change of
// the open catalogue's file writes every saved query that names its folder
// (once the window is free to run, when a run is going on).
class TQueryFreshness : public QObject {
    Q_OBJECT
public:
    TQueryFreshness(std::function<TDM*()> dm, TWindowRun run, std::function<bool()> bareNames,
                    std::function<TOutputEncoding()> encoding, QObject* parent);
    QTimer Poll;

private:
    void poll();
    std::function<TDM*()> dm_;
    TWindowRun run_;
    std::function<bool()> bareNames_;
    std::function<TOutputEncoding()> encoding_;
    std::unique_ptr<TCatalogueWatch> watch_;
    bool pending_ = false;  // a change not written yet
};
