/*
 * Builds the query dialog and the poller that keeps saved query playlists fresh. Each edit of the
 * query restarts a 150 ms single-shot timer; when it fires, showCount asks the editor for a match
 * count and marks any error span in the query box. The saved-query list and the name, order, group
 * and folder fields round-trip through TSavedQuery values: loadSaved fills the fields, current
 * reads them back, and save, remove and write pass them to the editor, with write going through
 * the window's run function. TQueryFreshness polls once a second and keeps a pending change until
 * a run accepts it.
 */
#include "app/uFrmQuery.h"

#include "app/uDataModule.h"
#include "dialogs/uFolderDialog.h"
#include "query/QueryLanguage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {

// Item 0 of cbGroupBy; current() reads index 0 as no grouping, so GroupBy stays empty.
const QString kOnePlaylist = QStringLiteral("(one playlist)");

// Sets the object name and returns the same pointer, so each widget is created and named in one
// assignment.
template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Marks a part of the line edit's text, or none, without selecting it (a
// selection would be replaced by the next key typed): the format reaches
// the line edit as an input method's, placed from the cursor.
void markText(QLineEdit* edit, const TQueryEditor::Span& span) {
    QList<QInputMethodEvent::Attribute> attributes;
    if (span.length > 0) {
        QTextCharFormat format;
        format.setBackground(QColor(0xFF, 0xC8, 0xC8));
        format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        format.setUnderlineColor(QColor(0xB0, 0x00, 0x00));
        // The attribute's start is counted from the cursor: with the cursor at 12 and a span
        // starting at 5, the start is -7.
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, span.start - edit->cursorPosition(),
                                                   span.length, format);
    }
    // With no attributes (span length 0) the event clears any earlier mark; the empty preedit and
    // commit strings leave the text itself unchanged.
    QInputMethodEvent event(QString(), attributes);
    QCoreApplication::sendEvent(edit, &event);
}

}  // namespace

TFrmQuery::TFrmQuery(TQueryEditor& editor, TWindowRun run, QWidget* parent)
    : QDialog(parent), editor_(editor), run_(std::move(run)) {
    setObjectName(QStringLiteral("frmQuery"));
    setWindowTitle(QStringLiteral("Query playlists"));
    // The default answer opens the folder dialog 25 pixels right of and below the dialog's
    // top-left corner.
    ChooseFolder = [this](const QString& start) {
        const QPoint place(x() + 25, y() + 25);
        return ::ChooseFolder(QStringLiteral("Select output folder for the query playlists"), start, &place);
    };
    edQuery = named(new QLineEdit(this), "edQuery");
    edQuery->setPlaceholderText(QStringLiteral("album.genre = \"Jazz\" and album.year 1960..1969 and not track.live"));
    // showCount replaces this tooltip with the error text when the query is wrong.
    edQuery->setToolTip(QStringLiteral("Fields: ") + query::FieldNames().join(QStringLiteral(", ")) +
                        QStringLiteral("\nOperators: = != < <= > >= ~ (contains) ^= (starts with), low..high, "
                                       "and, or, not, ( )"));
    lblCount = named(new QLabel(QStringLiteral("Type a query."), this), "lblCount");
    lblCount->setWordWrap(true);
    cbSaved = named(new QComboBox(this), "cbSaved");
    edName = named(new QLineEdit(this), "edName");
    edOrder = named(new QLineEdit(this), "edOrder");
    edOrder->setPlaceholderText(QStringLiteral("album, disc and track"));
    cbGroupBy = named(new QComboBox(this), "cbGroupBy");
    cbGroupBy->addItem(kOnePlaylist);
    cbGroupBy->addItems(query::GroupFieldNames());
    edFolder = named(new QLineEdit(this), "edFolder");
    edFolder->setPlaceholderText(QStringLiteral("asked for when writing"));
    btnSave = named(new QPushButton(QStringLiteral("Save"), this), "btnSave");
    btnDelete = named(new QPushButton(QStringLiteral("Delete"), this), "btnDelete");
    btnWrite = named(new QPushButton(QStringLiteral("Write playlists\u2026"), this), "btnWrite");
    chkKeepFresh = named(new QCheckBox(QStringLiteral("Write the saved query playlists again when the catalogue changes"),
                                       this), "chkKeepFresh");
    // Set before the toggled connection further down, so this initial state is not written back to
    // the editor.
    chkKeepFresh->setChecked(editor_.KeepsFresh());

    auto* savedRow = new QHBoxLayout;
    savedRow->addWidget(cbSaved, 1);
    savedRow->addWidget(btnSave);
    savedRow->addWidget(btnDelete);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Query:"), edQuery);
    form->addRow(QString(), lblCount);
    form->addRow(QStringLiteral("Saved:"), savedRow);
    form->addRow(QStringLiteral("Name:"), edName);
    form->addRow(QStringLiteral("Order:"), edOrder);
    form->addRow(QStringLiteral("One per:"), cbGroupBy);
    form->addRow(QStringLiteral("Folder:"), edFolder);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(btnWrite, QDialogButtonBox::ActionRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(chkKeepFresh);
    layout->addWidget(buttons);
    resize(560, sizeHint().height());

    // Every text change restarts the timer, so the count runs only after 150 ms without typing:
    // five keys 50 ms apart give a single count.
    CountDelay.setSingleShot(true);
    CountDelay.setInterval(150);
    connect(&CountDelay, &QTimer::timeout, this, &TFrmQuery::showCount);
    connect(edQuery, &QLineEdit::textChanged, this, [this] {
        // A mark placed on the text before this change would stand in the wrong place.
        if (ErrorMark.length > 0)
            showErrorMark({});
        CountDelay.start();
    });
    // activated fires only on a user's choice, not on fillSaved's setCurrentIndex, so refilling
    // the list never overwrites the fields.
    connect(cbSaved, &QComboBox::activated, this, &TFrmQuery::loadSaved);
    connect(btnSave, &QPushButton::clicked, this, &TFrmQuery::save);
    connect(btnDelete, &QPushButton::clicked, this, &TFrmQuery::remove);
    connect(btnWrite, &QPushButton::clicked, this, &TFrmQuery::write);
    connect(chkKeepFresh, &QCheckBox::toggled, this, [this](bool on) { editor_.SetKeepsFresh(on); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Fills the list with nothing selected, so no saved query is loaded when the window opens.
    fillSaved(QString());
}

// A blank or whitespace-only query resets the label and mark without asking the editor.
void TFrmQuery::showCount() {
    if (edQuery->text().trimmed().isEmpty()) {
        lblCount->setText(QStringLiteral("Type a query."));
        showErrorMark({});
        return;
    }
    const TQueryEditor::Count c = editor_.CountFor(edQuery->text());
    lblCount->setText(c.text);
    showErrorMark(TQueryEditor::ErrorSpan(edQuery->text(), c));
    // A negative track count colours the label dark red; any other count clears the style.
    lblCount->setStyleSheet(c.tracks < 0 ? QStringLiteral("color: #B00000;") : QString());
    if (c.errorPosition >= 0 && !edQuery->hasSelectedText())
        edQuery->setToolTip(c.text);
}

// Keeping the span in ErrorMark lets the textChanged handler know whether a mark is showing and
// must be cleared.
void TFrmQuery::showErrorMark(const TQueryEditor::Span& span) {
    ErrorMark = span;
    markText(edQuery, span);
}

void TFrmQuery::fillSaved(const QString& currentName) {
    cbSaved->clear();
    for (const TSavedQuery& q : editor_.Saved()) cbSaved->addItem(q.Name);
    // An empty name leaves no selection, and a name findText does not find gives -1 as well.
    cbSaved->setCurrentIndex(currentName.isEmpty() ? -1 : cbSaved->findText(currentName));
    // Delete stays enabled while any saved query exists, even with none selected; remove() then
    // returns at index -1.
    btnDelete->setEnabled(cbSaved->count() > 0);
}

void TFrmQuery::loadSaved(int index) {
    const QList<TSavedQuery> saved = editor_.Saved();
    // Indices match the combo box because fillSaved adds the names in the order Saved() returns
    // them.
    if (index < 0 || index >= saved.size())
        return;
    const TSavedQuery& q = saved[index];
    edName->setText(q.Name);
    // Setting the text emits textChanged, so a count follows the load.
    edQuery->setText(q.Query);
    edOrder->setText(q.Order);
    // A group field not in the list, or an empty one, gives findText -1, clamped to 0: one
    // playlist.
    cbGroupBy->setCurrentIndex(std::max(0, cbGroupBy->findText(q.GroupBy)));
    edFolder->setText(q.Folder);
}

// Name, order and folder are trimmed; the query text is passed as typed.
TSavedQuery TFrmQuery::current() const {
    return {edName->text().trimmed(), edQuery->text(), edOrder->text().trimmed(),
            cbGroupBy->currentIndex() > 0 ? cbGroupBy->currentText() : QString(), edFolder->text().trimmed()};
}

void TFrmQuery::save() {
    const TSavedQuery q = current();
    // Saving needs a name and a query without errors; otherwise the reason goes to the label and
    // nothing is stored.
    if (q.Name.isEmpty() || editor_.CountFor(q.Query).errorPosition >= 0) {
        lblCount->setText(q.Name.isEmpty() ? QStringLiteral("Give the query a name to save it.")
                                           : editor_.CountFor(q.Query).text);
        return;
    }
    editor_.Save(q);
    // The list is rebuilt with the saved name selected.
    fillSaved(q.Name);
}

void TFrmQuery::remove() {
    if (cbSaved->currentIndex() < 0)
        return;
    // Deletes by the displayed name, then clears the selection; the fields keep their values.
    editor_.Delete(cbSaved->currentText());
    fillSaved(QString());
}

void TFrmQuery::write() {
    TSavedQuery q = current();
    if (editor_.CountFor(q.Query).errorPosition >= 0) {
        // Shows the count and error mark again rather than writing.
        showCount();
        return;
    }
    // An empty name is accepted only when a group field is chosen.
    if (q.Name.isEmpty() && q.GroupBy.isEmpty()) {
        lblCount->setText(QStringLiteral("Give the playlist a name."));
        return;
    }
    if (q.Folder.isEmpty()) {
        // Cancelling the dialog returns an empty folder and stops the write; a chosen folder goes
        // into edFolder so the next write reuses it.
        q.Folder = ChooseFolder(QString());
        if (q.Folder.isEmpty())
            return;
        edFolder->setText(q.Folder);
    }
    // If run_ answers false because a run is going on, nothing is written and no message is shown.
    run_([&](TRunReporter& reporter) { editor_.Write(q, BareNames, Encoding, reporter); });
}

TQueryFreshness::TQueryFreshness(std::function<TDM*()> dm, TWindowRun run, std::function<bool()> bareNames,
                                 std::function<TOutputEncoding()> encoding, QObject* parent)
    : QObject(parent), dm_(std::move(dm)), run_(std::move(run)), bareNames_(std::move(bareNames)),
      encoding_(std::move(encoding)) {
    // The functions passed in are called at every poll, so each poll uses the current data module,
    // path option and encoding.
    Poll.setInterval(1000);
    connect(&Poll, &QTimer::timeout, this, &TQueryFreshness::poll);
    Poll.start();
}

void TQueryFreshness::poll() {
    TDM* dm = dm_();
    if (!dm || !dm->CATdatabase || dm->CATinformation.DBname.isEmpty())
        return;
    // A watch over another path is replaced, and a pending change is dropped because it belonged
    // to the previous catalogue.
    if (!watch_ || watch_->Path() != dm->CATinformation.DBname) {
        watch_ = std::make_unique<TCatalogueWatch>(dm->CATinformation.DBname);
        pending_ = false;
    }
    TQueryEditor editor(*dm);
    // Pending carries over between polls: a change seen while a run is busy stays pending and is
    // written on a later poll; turning the option off clears it.
    pending_ = (watch_->Poll() || pending_) && editor.KeepsFresh();
    // Cleared only once run_ accepts the work.
    if (pending_ && run_([&](TRunReporter& reporter) { editor.WriteSaved(bareNames_(), encoding_(), reporter); }))
        pending_ = false;
}
