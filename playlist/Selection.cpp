/*
 * Turns the host's selected-records text into an SQL-style ID list, warns about and clears
 * unusable selections, counts what each of the six actions would process and picks the first
 * action with something to process. BuildSelectionList fills SelectedType and SelectedCount, and
 * its result becomes SelectionList. Only after that can TakeSelectionWarning judge the selection
 * and CountActions use it.
 */
#include "playlist/Selection.h"

#include "catalogue/ZEMsql.h"
#include "util/ZEMfunctions.h"

#include <QRegularExpression>

#include <limits>

namespace {

// Accepts one to ten digits, then caps the value at the largest qint32. "4294967295" matches the
// pattern but is refused, and signs, spaces and empty text never match.
bool isDecimalId(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    return digits.match(text).hasMatch() && text.toLongLong() <= std::numeric_limits<qint32>::max();
}

}  // namespace

QString BuildSelectionList(const QString& selectedRecords, THostSelection& selection) {
    const QString delimiter = QStringLiteral(",");
    if (selectedRecords.isEmpty())
        return QString();
    // The type is checked before the count, so "Song,1" gives "Error" even though its identifier
    // is valid.
    selection.SelectedType = DelimitedItem(selectedRecords, delimiter, 1, true);
    if (selection.SelectedType != QLatin1String("Album") && selection.SelectedType != QLatin1String("Playlist"))
        return QStringLiteral("Error");
    const int fields = DelimitedCount(selectedRecords, delimiter);
    // One field is the type word: "Album,12,15" has three fields and so two items.
    selection.SelectedCount = fields - 1;
    // Over 200 items returns "" before any identifier is checked; SelectedCount keeps the size so
    // TakeSelectionWarning can still report it.
    if (selection.SelectedCount > kMaxSelectedItems || selection.SelectedCount == 0)
        return QString();
    const QStringList items = selectedRecords.split(delimiter);
    QStringList ids;
    for (int i = 1; i < items.size(); ++i) {
        // Items are trimmed, so "Album, 12" is accepted, while an empty item, as in "Album,12,",
        // fails and gives "Error".
        const QString id = items[i].trimmed();
        if (!isDecimalId(id))
            return QStringLiteral("Error");
        ids << id;
    }
    // "Album,12,15" becomes "(12,15)".
    return QStringLiteral("(") + ids.join(',') + QStringLiteral(")");
}

QString TakeSelectionWarning(THostSelection& selection) {
    QString warning;
    if (selection.SelectionList == QLatin1String("Error"))
        warning = QStringLiteral("The selected items are not albums or playlists!");
    else if (selection.SelectedCount > kMaxSelectedItems)
        warning = QStringLiteral("The selected items (") + QString::number(selection.SelectedCount) +
                  QStringLiteral(") exeeds the maximum of 200!");
    if (!warning.isEmpty())
        selection.SelectionList.clear();
    return warning;
}

TActionCounts CountActions(DAODatabase& db, const THostSelection& selection) {
    // Cached tables are dropped first when the catalogue changed, so the counts below see current
    // data.
    db.ForgetTablesIfChanged();
    // Each count needs other columns of the same table; read apart, the
    // second would read the table again, whole.
    db.LoadTablesFor(CountStatements());
    TActionCounts c;
    // Only the selected count that matches SelectedType is filled; the other stays 0 from the
    // zeroed array.
    if (selection.SelectedType == QLatin1String("Playlist"))
        c[TAction::SelectedPlaylists] = CountSelectedPlaylists(db, selection.SelectionList);
    else
        c[TAction::SelectedAlbums] = CountSelectedAlbums(db, selection.SelectionList);
    c[TAction::MarkedAlbums] = CountMarkedAlbums(db);
    c[TAction::MarkedPlaylists] = CountMarkedPlaylists(db);
    c[TAction::AllAlbums] = CountAllAlbums(db);
    c[TAction::AllPlaylists] = CountAllPlaylists(db);
    return c;
}

std::optional<TAction> InitialChoice(const TActionCounts& counts) {
    for (TAction a : {TAction::SelectedAlbums, TAction::SelectedPlaylists, TAction::MarkedAlbums,
                      TAction::MarkedPlaylists, TAction::AllAlbums, TAction::AllPlaylists})
        if (counts[a] > 0)
            return a;
    // Reached only when all six counts are 0 or less.
    return std::nullopt;
}

bool IsPlaylistAction(TAction action) {
    return action == TAction::AllPlaylists || action == TAction::MarkedPlaylists ||
           action == TAction::SelectedPlaylists;
}

QString ActionCaption(TAction action, int count) {
    // Indexed by the enum's numeric value, so this order must stay the declaration order of
    // TAction.
    static const char* names[] = {"All albums", "Marked albums", "Selected albums",
                                  "All playlists", "Marked playlists", "Selected playlists"};
    return QString::fromLatin1(names[size_t(action)]) + QStringLiteral(" (") + QString::number(count) +
           QStringLiteral(")");
}
