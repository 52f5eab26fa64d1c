#pragma once
// The playlist target on the options dialog's "Options" page: a profile to
// choose, its choices shown and open to change, and the user's own saved
// under a name. It edits a TPlaylistSettings; the dialog stores it.

#include "playlist/TargetProfiles.h"

#include <QFrame>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TPlaylistOptionsPanel : public QFrame {
    Q_OBJECT
public:
    TPlaylistOptionsPanel(QWidget* parent, const QList<TTargetProfile>& profiles);

    void Show(const TPlaylistSettings& settings);
    // What the controls say now; the profile's name is kept while the
    // choices are the profile's own, else it becomes "(custom)".
    TPlaylistSettings Settings() const;
    // Saves the shown choices as a user profile under `name`; false for a
    // built-in profile's name.
    bool SaveAs(platform::RegistryIniFile& ini, const QString& name);

    QComboBox* cbProfile;
    QComboBox* cbFormat;
    QComboBox* cbPathForm;
    QComboBox* cbLineEnds;
    QCheckBox* cbForwardSlashes;
    QLineEdit* edPrefix;
    QLineEdit* edNameTemplate;
    QLineEdit* edLibraries;
    QCheckBox* cbByteOrderMark;
    QLabel* lbSummary;
    QPushButton* btnSaveProfile;

signals:
    void saveProfileClicked();

private:
    void profileChosen(int index);
    void showChoices(const TPlaylistChoices& c);
    TPlaylistChoices shownChoices() const;
    void updateSummary();

    QList<TTargetProfile> profiles_;
    TPlaylistChoices hidden_;  // choices without a control of their own (folding, names, reader)
    std::optional<TOutputEncoding> encoding_;
    bool showing_ = false;
};

extern const QString kCustomProfileName;  // "(custom)"
