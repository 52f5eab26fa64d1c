/*
 * A panel of controls that edits one set of playlist choices. The profile combo lists the profiles
 * in the order of profiles_, with (custom) always last. showChoices fills the controls from
 * choices, and shownChoices reads them back on top of hidden_, which keeps the fields that have no
 * control. While showing_ is set, profileChosen, updateSummary and the format handler do nothing,
 * so filling controls in code triggers none of them. Each change the user makes reaches
 * updateSummary, which moves the combo to (custom) once the choices no longer equal the chosen
 * profile. SaveAs stores a new profile and inserts it just before (custom).
 */
#include "dialogs/PlaylistOptionsPanel.h"

#include "dialogs/DialogSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The last combo entry, and the Profile name saved when the shown choices match no profile.
const QString kCustomProfileName = QStringLiteral("(custom)");

namespace {

// These are in TPathStyle order, since the combo index is cast to and from TPathStyle.
const QStringList kPathFormCaptions = {QStringLiteral("as the main window says"), QStringLiteral("bare names, copies"),
                                       QStringLiteral("full paths"), QStringLiteral("relative to the playlist")};

QLabel* label(QWidget* parent, const QString& text, const QRect& geometry) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    return l;
}

}  // namespace

TPlaylistOptionsPanel::TPlaylistOptionsPanel(QWidget* parent, const QList<TTargetProfile>& profiles)
    : QFrame(parent), profiles_(profiles) {
    setObjectName(QStringLiteral("paPlaylistTarget"));
    label(this, QStringLiteral("Profile"), QRect(0, 0, 60, 22));
    cbProfile = new QComboBox(this);
    cbProfile->setObjectName(QStringLiteral("cbProfile"));
    cbProfile->setGeometry(62, 0, 209, 22);
    // Combo index i is profiles_[i], and (custom) sits at index profiles_.size().
    for (const TTargetProfile& p : profiles_) cbProfile->addItem(p.Name);
    cbProfile->addItem(kCustomProfileName);

    label(this, QStringLiteral("Format"), QRect(0, 26, 60, 22));
    cbFormat = new QComboBox(this);
    cbFormat->setObjectName(QStringLiteral("cbFormat"));
    cbFormat->setGeometry(62, 26, 72, 22);
    // The order must match TPlaylistFormat, since indices are cast directly.
    cbFormat->addItems(FormatNames());
    cbLineEnds = new QComboBox(this);
    cbLineEnds->setObjectName(QStringLiteral("cbLineEnds"));
    cbLineEnds->setGeometry(138, 26, 60, 22);
    cbLineEnds->addItems({QStringLiteral("CR LF"), QStringLiteral("LF")});
    cbForwardSlashes = new QCheckBox(QStringLiteral("/ only"), this);
    cbForwardSlashes->setObjectName(QStringLiteral("cbForwardSlashes"));
    cbForwardSlashes->setGeometry(204, 26, 68, 22);
    cbForwardSlashes->setToolTip(QStringLiteral("Forward slashes in every line"));

    label(this, QStringLiteral("Paths"), QRect(0, 52, 60, 22));
    cbPathForm = new QComboBox(this);
    cbPathForm->setObjectName(QStringLiteral("cbPathForm"));
    cbPathForm->setGeometry(62, 52, 209, 22);
    cbPathForm->addItems(kPathFormCaptions);

    label(this, QStringLiteral("Prefix"), QRect(0, 78, 60, 22));
    edPrefix = new QLineEdit(this);
    edPrefix->setObjectName(QStringLiteral("edPrefix"));
    edPrefix->setGeometry(62, 78, 209, 22);
    edPrefix->setPlaceholderText(QStringLiteral("FROM=TO, e.g. /srv/music/=smb://nas/music/"));

    label(this, QStringLiteral("Name"), QRect(0, 104, 60, 22));
    edNameTemplate = new QLineEdit(this);
    edNameTemplate->setObjectName(QStringLiteral("edNameTemplate"));
    edNameTemplate->setGeometry(62, 104, 209, 22);
    edNameTemplate->setPlaceholderText(QStringLiteral("{artist} - {title} ({year})"));

    label(this, QStringLiteral("Library"), QRect(0, 130, 60, 22));
    edLibraries = new QLineEdit(this);
    edLibraries->setObjectName(QStringLiteral("edLibraries"));
    edLibraries->setGeometry(62, 130, 209, 22);
    edLibraries->setPlaceholderText(QStringLiteral("the reader's music folder(s), ; between"));
    edLibraries->setToolTip(QStringLiteral("MPD's music folder or a server's library folders: "
                                           "each playlist is checked against them"));
    cbByteOrderMark = new QCheckBox(QStringLiteral("Byte-order mark before UTF-8 and UTF-16"), this);
    cbByteOrderMark->setObjectName(QStringLiteral("cbByteOrderMark"));
    cbByteOrderMark->setGeometry(0, 156, 271, 22);

    lbSummary = new QLabel(this);
    lbSummary->setObjectName(QStringLiteral("lbSummary"));
    lbSummary->setGeometry(0, 180, 190, 28);
    lbSummary->setWordWrap(true);
    lbSummary->setStyleSheet(QStringLiteral("color: #555555; font-size: 9px;"));
    btnSaveProfile = new QPushButton(QStringLiteral("Save as..."), this);
    btnSaveProfile->setObjectName(QStringLiteral("btnSaveProfile"));
    btnSaveProfile->setGeometry(196, 182, 75, 24);
    btnSaveProfile->setAutoDefault(false);

    connect(cbProfile, &QComboBox::currentIndexChanged, this, &TPlaylistOptionsPanel::profileChosen);
    for (QComboBox* box : {cbFormat, cbLineEnds, cbPathForm})
        connect(box, &QComboBox::currentIndexChanged, this, &TPlaylistOptionsPanel::updateSummary);
    connect(cbForwardSlashes, &QCheckBox::toggled, this, &TPlaylistOptionsPanel::updateSummary);
    connect(cbByteOrderMark, &QCheckBox::toggled, this, &TPlaylistOptionsPanel::updateSummary);
    connect(edLibraries, &QLineEdit::textChanged, this, &TPlaylistOptionsPanel::updateSummary);
    // Readers take a mark before #EXTM3U for part of a name.
    connect(cbFormat, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Acts only on a change by the user. A saved ExtM3u choice that has a mark keeps it when
        // shown, because showChoices sets showing_.
        if (!showing_ && TPlaylistFormat(index) == TPlaylistFormat::ExtM3u)
            cbByteOrderMark->setChecked(false);
    });
    connect(edPrefix, &QLineEdit::textChanged, this, &TPlaylistOptionsPanel::updateSummary);
    connect(edNameTemplate, &QLineEdit::textChanged, this, &TPlaylistOptionsPanel::updateSummary);
    connect(btnSaveProfile, &QPushButton::clicked, this, &TPlaylistOptionsPanel::saveProfileClicked);
}

void TPlaylistOptionsPanel::showChoices(const TPlaylistChoices& c) {
    // Without the guard, each control set in turn would call updateSummary. Half-filled controls
    // match no profile, so the combo would jump to (custom) midway. One updateSummary runs at the
    // end instead.
    showing_ = true;
    // Keeps the fields that have no control, such as Reader, for shownChoices.
    hidden_ = c;
    cbFormat->setCurrentIndex(int(c.Format));
    // Index 1 is LF; any other line end is shown as CR LF.
    cbLineEnds->setCurrentIndex(c.LineEnd == TLineEnd::Lf ? 1 : 0);
    cbForwardSlashes->setChecked(c.ForwardSlashes);
    cbPathForm->setCurrentIndex(int(c.PathStyle));
    // Shown as FROM=TO. With both parts empty, the field is left blank.
    edPrefix->setText(c.PrefixFrom.isEmpty() && c.PrefixTo.isEmpty() ? QString() : c.PrefixFrom + QLatin1Char('=') + c.PrefixTo);
    edNameTemplate->setText(c.NameTemplate);
    edLibraries->setText(c.Libraries.join(QLatin1Char(';')));
    cbByteOrderMark->setChecked(c.ByteOrderMark);
    showing_ = false;
    updateSummary();
}

TPlaylistChoices TPlaylistOptionsPanel::shownChoices() const {
    TPlaylistChoices c = hidden_;
    c.Format = TPlaylistFormat(cbFormat->currentIndex());
    c.LineEnd = cbLineEnds->currentIndex() == 1 ? TLineEnd::Lf : TLineEnd::CrLf;
    c.ForwardSlashes = cbForwardSlashes->isChecked();
    c.PathStyle = TPathStyle(cbPathForm->currentIndex());
    c.PrefixFrom.clear();
    c.PrefixTo.clear();
    const QString prefix = edPrefix->text().trimmed();
    // Text that ParsePrefixRewrite rejects gives no rewrite, unless it starts with '=', in which
    // case everything after the '=' becomes PrefixTo alone.
    if (!prefix.isEmpty() && !ParsePrefixRewrite(prefix, c.PrefixFrom, c.PrefixTo) && prefix.startsWith(QLatin1Char('=')))
        c.PrefixTo = prefix.mid(1);  // "=TO": from the catalogue's audio folder
    c.NameTemplate = edNameTemplate->text();
    // For example, "/a;/b" gives /a and /b. Empty parts between semicolons are dropped.
    c.Libraries = edLibraries->text().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& library : c.Libraries) library = library.trimmed();
    c.ByteOrderMark = cbByteOrderMark->isChecked();
    return c;
}

void TPlaylistOptionsPanel::Show(const TPlaylistSettings& settings) {
    encoding_ = settings.Encoding;
    // findText matches exactly and is case-sensitive. A name that is not listed, or is empty,
    // selects (custom).
    int index = cbProfile->findText(settings.Profile);
    if (index < 0)
        index = cbProfile->count() - 1;
    // The guard stops profileChosen from replacing the saved choices with the profile's own. The
    // choices shown afterwards are settings.Choices.
    showing_ = true;
    cbProfile->setCurrentIndex(index);
    showing_ = false;
    showChoices(settings.Choices);
}

void TPlaylistOptionsPanel::profileChosen(int index) {
    // Choosing (custom), at index profiles_.size(), keeps the current choices and encoding.
    if (showing_ || index < 0 || index >= profiles_.size())
        return;
    encoding_ = profiles_[index].Encoding;
    showChoices(profiles_[index].Choices);
}

TPlaylistSettings TPlaylistOptionsPanel::Settings() const {
    TPlaylistSettings s;
    s.Choices = shownChoices();
    s.Encoding = encoding_;
    const int index = cbProfile->currentIndex();
    // The profile's name is kept only when every choice equals the selected profile's. Picking a
    // profile and then editing the prefix gives (custom). The encoding is not compared.
    const bool asProfile = index >= 0 && index < profiles_.size() && profiles_[index].Choices == s.Choices;
    s.Profile = asProfile ? profiles_[index].Name : kCustomProfileName;
    return s;
}

void TPlaylistOptionsPanel::updateSummary() {
    if (showing_)
        return;
    const TPlaylistSettings s = Settings();
    TTargetProfile shown;
    shown.Choices = s.Choices;
    shown.Encoding = s.Encoding;
    shown.Reader = s.Choices.Reader;  // the reader(s) the run checks against
    const QStringList lines = DescribeProfile(shown);
    // encoding, ASCII folding and the reader have no control here: the profile sets them
    lbSummary->setText(lines[1] + QStringLiteral(", ") + lines[7] + QStringLiteral(", ") + lines.constLast());
    // The combo only ever moves to (custom) here, never back to a profile when the choices match
    // again. The guard keeps profileChosen from reloading anything.
    if (s.Profile == kCustomProfileName && cbProfile->currentIndex() != cbProfile->count() - 1) {
        showing_ = true;
        cbProfile->setCurrentIndex(cbProfile->count() - 1);
        showing_ = false;
    }
}

bool TPlaylistOptionsPanel::SaveAs(platform::RegistryIniFile& ini, const QString& name) {
    TTargetProfile p;
    p.Name = name.trimmed();
    p.Choices = shownChoices();
    p.Encoding = encoding_;
    p.Reader = p.Choices.Reader;
    // If the save fails, the panel is left unchanged.
    if (!SaveUserProfile(ini, p))
        return false;
    profiles_ << p;
    showing_ = true;
    // Inserting before (custom) keeps it last, and keeps combo indices matching profiles_, where p
    // was appended. A name that is already listed appears twice, and findText in Show finds the
    // first.
    cbProfile->insertItem(cbProfile->count() - 1, p.Name);
    cbProfile->setCurrentIndex(cbProfile->count() - 2);
    showing_ = false;
    return true;
}
