/*
 * Builds the "Sync to device" dialog and runs a preview or a sync from it. Preview and Sync both
 * go through start(), which clears the result table, marks the dialog as running, builds a
 * TSyncRequest from the controls with Request() and calls the runner on this thread. The runner
 * talks back through a Reporter, which turns its rows and progress into table rows and the
 * progress bar. While running_ is set, the Close button becomes Cancel and only sets stop_, which
 * the runner reads through the Reporter.
 */
#include "dialogs/SyncDialog.h"

#include "dialogs/uFolderDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Adapts the runner's TRunReporter callbacks to the dialog's private methods; start() creates it
// on the stack and it lives only for one run.
class TSyncDialog::Reporter : public TRunReporter {
public:
    explicit Reporter(TSyncDialog& d) : d_(d) {}
    void ShowRow(const TResultRow& row) override { d_.addRow(row); }
    void ShowProgress(const TRunProgress& progress) override { d_.showProgress(progress); }
    // The dialog never asks the user whether to append; every such question is answered no.
    bool AskAppend(const QString&) override { return false; }
    void ShowRunError(const QString& text1, const QString& text2) override {
        // A run error becomes an rkError row, drawn in red by addRow, with both texts joined by a
        // space in the Result column and no file.
        d_.addRow({rkError, QStringLiteral("sync"), text1 + ' ' + text2, QString(), TRowPlace::Nothing});
    }
    bool StopRequested() const override {
        QApplication::processEvents();  // the Cancel button is heard between two files
        // stop_ is read after processEvents, so a Cancel click handled during that call already
        // counts on this poll.
        return d_.stop_;
    }

private:
    TSyncDialog& d_;
};

TSyncDialog::TSyncDialog(const QList<TTargetProfile>& profiles, const QString& actionText, TSyncRunner runner,
                         QWidget* parent)
    : QDialog(parent), profiles_(profiles), runner_(std::move(runner)) {
    setWindowTitle(QStringLiteral("Sync to device"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Takes along:"), new QLabel(actionText, this));
    target_ = new QLineEdit(this);
    auto* browse = new QPushButton(QStringLiteral("Browse…"), this);
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(target_);
    targetRow->addWidget(browse);
    form->addRow(QStringLiteral("Device folder:"), targetRow);
    profile_ = new QComboBox(this);
    for (const TTargetProfile& p : profiles_) profile_->addItem(p.Name);
    // If no profile carries the default name, the combo keeps whichever item was current after
    // filling.
    profile_->setCurrentText(kDefaultSyncProfile);
    form->addRow(QStringLiteral("Profile:"), profile_);
    template_ = new QLineEdit(kDefaultSyncTemplate, this);
    // The tooltip lists the name template's fields, separated by spaces.
    template_->setToolTip(SyncTemplateFields().join(QStringLiteral(" ")));
    form->addRow(QStringLiteral("Names:"), template_);
    convert_ = new QComboBox(this);
    // Index 0 keeps the profile's conversion; Request() parses the combo's text only when the
    // index is above 0.
    convert_->addItems({QStringLiteral("As the profile says"), QStringLiteral("mp3"), QStringLiteral("opus")});
    form->addRow(QStringLiteral("Convert to:"), convert_);

    progress_ = new QProgressBar(this);
    status_ = new QLabel(this);
    rows_ = new QTableWidget(0, 3, this);
    rows_->setHorizontalHeaderLabels({QStringLiteral("Action"), QStringLiteral("Result"), QStringLiteral("File")});
    rows_->horizontalHeader()->setStretchLastSection(true);
    rows_->verticalHeader()->hide();
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* buttons = new QDialogButtonBox(this);
    preview_ = buttons->addButton(QStringLiteral("Preview"), QDialogButtonBox::ActionRole);
    sync_ = buttons->addButton(QStringLiteral("Sync"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    // Enter previews; writing to the device takes a click of its own.
    sync_->setAutoDefault(false);
    preview_->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(progress_);
    layout->addWidget(status_);
    layout->addWidget(rows_, 1);
    layout->addWidget(buttons);
    resize(720, 460);

    connect(browse, &QPushButton::clicked, this, &TSyncDialog::chooseFolder);
    connect(preview_, &QPushButton::clicked, this, &TSyncDialog::Preview);
    connect(sync_, &QPushButton::clicked, this, &TSyncDialog::Sync);
    // The one button is Cancel during a run and Close otherwise: while running it only sets stop_,
    // which the runner sees at its next StopRequested poll.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (running_)
            stop_ = true;
        else
            reject();
    });
    // Preview and Sync are enabled only while the folder text is non-empty.
    connect(target_, &QLineEdit::textChanged, this, [this](const QString& text) {
        preview_->setEnabled(!text.isEmpty());
        sync_->setEnabled(!text.isEmpty());
    });
    // Sets both buttons explicitly, because textChanged does not fire when the already empty text
    // is set to empty again.
    SetTarget(QString());
}

void TSyncDialog::SetTarget(const QString& folder) {
    target_->setText(folder);
    preview_->setEnabled(!folder.isEmpty());
    sync_->setEnabled(!folder.isEmpty());
}

QString TSyncDialog::Target() const { return target_->text(); }

void TSyncDialog::chooseFolder() {
    const QString folder = ChooseFolder(QStringLiteral("Select the device's folder"),
                                        Target().isEmpty() ? QDir::homePath() : Target());
    if (!folder.isEmpty())
        SetTarget(folder);
}

TSyncRequest TSyncDialog::Request(bool dryRun) const {
    TSyncRequest request;
    request.DryRun = dryRun;
    // absolutePath resolves a relative folder against the process's current directory.
    request.Options.Target = QDir(Target()).absolutePath();
    const int at = profile_->currentIndex();
    // An index outside the list (-1 when there are no profiles) leaves Options at their defaults.
    if (at >= 0 && at < profiles_.size())
        ApplyProfileToSync(profiles_[at], request.Options);
    // A blank or whitespace-only template keeps the profile's template; any other text is stored
    // as typed, untrimmed.
    if (!template_->text().trimmed().isEmpty())
        request.Options.NameTemplate = template_->text();
    if (convert_->currentIndex() > 0) {
        QString error;
        // The combo text, such as "mp3", is handed to ParseConversion to fill Options.Convert.
        ParseConversion(convert_->currentText(), request.Options.Convert, error);
    }
    return request;
}

int TSyncDialog::RowCount() const { return rows_->rowCount(); }

QString TSyncDialog::RowText(int row) const {
    QStringList cells;
    // A missing cell gives empty text; the three cells are joined by tabs, for example
    // "Copy\tDone\tsong.mp3".
    for (int c = 0; c < 3; ++c) cells << (rows_->item(row, c) ? rows_->item(row, c)->text() : QString());
    return cells.join(QLatin1Char('\t'));
}

void TSyncDialog::addRow(const TResultRow& row) {
    const int at = rows_->rowCount();
    rows_->insertRow(at);
    // The same order as the table's header: Action, Result, File.
    const QString texts[3] = {row.Action, row.Result, row.Place};
    for (int c = 0; c < 3; ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        if (row.Kind == rkError)
            item->setForeground(Qt::red);
        rows_->setItem(at, c, item);
    }
}

void TSyncDialog::showProgress(const TRunProgress& progress) {
    status_->setText(progress.Status);
    // A Maximum of 0 would give a 0..0 range, which QProgressBar shows as a busy indicator;
    // raising it to 1 keeps an ordinary bar.
    progress_->setRange(0, std::max(progress.Maximum, 1));
    progress_->setValue(progress.Value);
}

void TSyncDialog::start(bool dryRun) {
    // Ignores a second start during a run, including one reached through the event processing in
    // StopRequested, and any start without a target.
    if (running_ || Target().isEmpty())
        return;
    // Clears earlier results so RowCount and RowText describe only this run.
    rows_->setRowCount(0);
    running_ = true;
    // Resets stop_ so that a Cancel from an earlier run does not stop this one.
    stop_ = false;
    preview_->setEnabled(false);
    sync_->setEnabled(false);
    cancel_->setText(QStringLiteral("Cancel"));
    Reporter reporter(*this);
    // Runs to the end before returning; the window only updates through the Reporter's callbacks,
    // and the returned outcome is not used.
    runner_(Request(dryRun), reporter);
    running_ = false;
    cancel_->setText(QStringLiteral("Close"));
    preview_->setEnabled(true);
    sync_->setEnabled(true);
}
