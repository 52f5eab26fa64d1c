#pragma once
// The main window: toolbar, the Action / Options / Progress panels and the
// result list. It translates clicks into calls on the data module and the
// run classes and shows their results; the logic lives elsewhere.

#include "app/AppRecords.h"
#include "app/TResultGrid.h"
#include "playlist/RunReporter.h"
#include "playlist/Selection.h"
#include "playlist/TextEncodings.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>

class TSyncDialog;

class QComboBox;
class QFrame;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolButton;
class SingleInstance;

// The progress list: five rows, each a caption and an info text; row 1 holds a bar.
class TProgressList : public QWidget {
    Q_OBJECT
public:
    explicit TProgressList(QWidget* parent = nullptr);
    void SetCaption(int item, const QString& caption);
    QString Caption(int item) const;
    void SetInfo(int item, const QString& info);
    QString Info(int item) const;
    QProgressBar* Bar() const { return bar_; }

private:
    QLabel* captions_[5] = {};
    QLabel* infos_[5] = {};
    QProgressBar* bar_ = nullptr;
};

class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmMain(QWidget* parent = nullptr);
    ~TFrmMain() override;

    // Single-instance check made while the window's components load; false
    // when another instance runs (the caller then ends the process).
    bool CheckSingleInstance();
    void AppInstRejected();

    void FormCreate();
    void FormShow();
    void FormClose();

    void timEarlyExitTimer();
    void timCheckUpdatesTimer();

    void btnOptionsClick();
    void btnHelpClick();
    void btnAboutClick();
    void btnCloseClick();
    // The stand-in host's additions: a catalogue asked for when it serves none,
    // and the albums or playlists chosen here in place of its missing window.
    void AskForCatalogue();
    void btnSelectClick();
    // The catalogue file the user chooses ("" when cancelled); a file dialog
    // unless a test answers in its place.
    std::function<QString()> ChooseCatalogue;
    bool StandInHost = false;

    void SetOutputEncoding();
    void EnableButtons();
    void DisableButtons();

    // Action and Options panels
    void FillActionPanel();
    QRadioButton* ActionRadio(TAction action) const;
    std::optional<TAction> CheckedAction() const;
    void radAlbumFolderClick();
    void radSelectedFolderClick();
    void radPlaylistClick();
    void edM3uFilenameChange();
    void cbEncodingChange();

    THostSelection Selection;
    TActionCounts Counts;

    // Processing run and result list
    void btnStartClick();
    // "Sync to device…" (the start button's context menu, Ctrl+Shift+S): the
    // checked action's music onto a device; the dialog is made, shown and
    // handed back when `show` is false (for a look without a modal loop).
    std::unique_ptr<TSyncDialog> OpenSyncDialog(bool show = true);
    void AddResultRow(TResultKind kind, const QString& action, const QString& result, const QString& folderOrFile);
    // A row with what its place names, which a double click opens.
    void AddResultRow(const TResultRow& row);
    // The progress list, the bar and the totals as the run computed them.
    void UpdateProgress(const TRunProgress& progress);
    void STGDblClickCell(int row, int column);
    void FitResultColumns();
    void SizeWindowToResults();
    void WMExitSizeMove();
    bool Running() const { return running_; }

    QString SelectedFolder;
    int TotalToProcess = 0;
    int ReadAlbums = 0, ReadPlaylists = 0, FilesWritten = 0;

    TProgramOptions ProgramOptions;
    TOutputEncoding OutputEncoding = TOutputEncoding::Utf8;

    int BaseHeight = 0, BaseWidth = 0;
    int PinnedHeight = 0, PinnedWidth = 0;
    int GridBaseHeight = 0, GridBaseWidth = 0;
    int ResultRow = 1;

    // toolbar
    QToolButton *btnOptions, *btnHelp, *btnAbout, *btnClose, *btnSelect;
    // Action panel
    QFrame* paAction;
    QRadioButton *radAllAlbums, *radMarkedAlbums, *radSelectedAlbums;
    QRadioButton *radAllPlaylists, *radmarkedPlaylists, *radSelectedPlaylists;
    QPushButton* btnStart;
    // Options panel
    QFrame* paOptions;
    QRadioButton *radAlbumFolder, *radSelectedFolder;
    QRadioButton *radRelativePath, *radAbsolutePath;
    QLineEdit* edM3uFilename;
    QComboBox* cbEncoding;
    // Progress panel
    QFrame* paProgress;
    TProgressList* slbProgress;
    // result list
    TResultGrid* STG;

    QTimer timEarlyExit;
    QTimer timCheckUpdates;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildToolbar(QWidget* client);
    void buildActionPanel(QWidget* client);
    void buildOptionsPanel(QWidget* client);
    void buildProgressPanel(QWidget* client);
    void buildResultList(QWidget* client);
    void connectPanelRules();
    void setButtonsEnabled(bool enabled);
    QFrame* makePanel(QWidget* client, const QString& caption, const QRect& geometry);
    void RemoveOldKeys();
    void ReadProgramOptions();
    void StoreSettings();
    void BringToFront();

    SingleInstance* appInst_ = nullptr;
    bool shown_ = false;
    bool closed_ = false;
    bool running_ = false;
    bool stopRequested_ = false;
    bool closeAfterRun_ = false;
    bool rowsToFit_ = false;  // rows came since the columns were last fitted
    QTimer endOfMove_;
    QElapsedTimer eventsHandedOut_;  // since events were last handed out during a run
    static constexpr int kEventsIntervalMs = 40;
    friend class TWindowRunReporter;
};
