#pragma once
// The program options dialog: the log switch, viewing and deleting the log,
// the automatic update check, a manual check and the release notes.
// The log switch and the deletion act at once; everything else takes effect
// with "Save changes" and is stored when the dialog closes with it.

#include "app/AppRecords.h"
#include "platform/PathMap.h"
#include "platform/PathMapSettings.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>

class QCheckBox;
class QLabel;
class QTableWidget;
class TPlaylistOptionsPanel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QFrame;
namespace platform {
class RegistryIniFile;
}

// What the update options of the dialog say.
struct TOptionChoices {
    bool CheckUpdates = true;
    int CheckDays = 7;
    bool DontTell = true;
};

// Takes the choices into the records; a changed interval moves NextCheck to today + days.
void ApplyOptionChoices(const TOptionChoices& choices, TProgramOptions& programOptions,
                        TGlobalOptions& globalOptions, double today);
// Stores what a confirmed options dialog stores, in its order.
void StoreConfirmedOptions(platform::RegistryIniFile& ini, bool logMode, const QPoint& mainTopLeft,
                           const TProgramOptions& programOptions, const TGlobalOptions& globalOptions);
// Caption of the update check box: "Check for updates (<date>)".
QString CheckUpdatesCaption(double nextCheck);
// What the path test field shows for a typed host path: the local file it
// maps to and whether that exists, or that no rule maps it.
QString DescribeMappedPath(const platform::PathMap& map, const QString& hostPath);

class TFrmProgramOptions : public QDialog {
    Q_OBJECT
public:
    // mainWindow only tells the main window's position when the settings are stored.
    TFrmProgramOptions(TProgramOptions& ProgramOptions, const QWidget* mainWindow);

    void FormShow();
    void FormClose();
    void cbLogmodeClick();
    void btnViewLogClick();
    void btnDeleteLogClick();
    void btnCheckUpdatesClick();
    void btnViewReleaseNotesClick();
    void btnUpdateClick();
    void btnCancelClick();
    void btnViewLogMouseEnter();
    void btnViewLogMouseLeave();
    void btnDeleteLogMouseEnter();
    void btnDeleteLogMouseLeave();
    void btnViewReleaseNotesMouseEnter();
    void btnViewReleaseNotesMouseLeave();
    void btnCheckUpdatesMouseEnter();
    void btnCheckUpdatesMouseLeave();
    void btnUpdateMouseEnter();
    void btnUpdateMouseLeave();
    void btnCancelMouseEnter();
    void btnCancelMouseLeave();

    QTabWidget* Officepager;
    QWidget *pagOptions, *pagLogOptions, *pagWebUpdate;
    QWidget* optionsContent;  // the "Options" page's scrolled panels
    QCheckBox* cbLogmode;
    QPushButton *btnViewLog, *btnDeleteLog;
    QCheckBox* cbDoCheck;
    QLineEdit* edEveryDays;
    QCheckBox* cbQuiet;
    QPushButton *btnViewReleaseNotes, *btnCheckUpdates;
    QPushButton *btnUpdate, *btnCancel;
    // The "Options" page: host paths mapped to local files.
    QTableWidget* tblPathRules;
    QPushButton *btnAddRule, *btnRemoveRule, *btnRuleUp, *btnRuleDown;
    QCheckBox *cbWineDrives, *cbHostPaths;
    QLineEdit* edTestPath;
    QLabel* lblTestResult;

    // The path settings as the page shows them (rows without both parts left out).
    platform::PathMapSettings PathSettings() const;
    void ShowPathSettings(const platform::PathMapSettings& settings);
    void AddRule();
    void RemoveRule();
    void MoveRule(int by);
    void ShowTestResult();
    TPlaylistOptionsPanel* paPlaylistTarget;

    static constexpr int kClientWidth = 321;
    static constexpr int kClientHeight = 397;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildOptionsScroller();
    void buildOptionsPage();
    void buildLogPage();
    void buildWebUpdatePage();
    void buildActionPanel();
    void buildPlaylistPanel();
    void btnSaveProfileClick();
    void ShowLogSwitch();

    TProgramOptions& programOptions_;
    QPointer<const QWidget> mainWindow_;
    bool shown_ = false;
    bool closed_ = false;
};
