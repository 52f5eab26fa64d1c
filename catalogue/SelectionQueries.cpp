/*
 * Builds the count and ID-listing statements over albums and playlists, each for all, the marked
 * or a selected set of IDs, and runs them on the given database. A selection is a parenthesised
 * list of IDs, checked against a fixed pattern before it is spliced into the SQL text. Counts
 * raise on a failing statement, while the Open functions turn a failure into false.
 * CountStatements hands out the text of the six count statements.
 */
#include "catalogue/SelectionQueries.h"

#include "dao/DAOException.h"

#include <QRegularExpression>

// Accepts only digits separated by single commas inside parentheses, with no spaces or signs:
// "(12,7)" passes, while "()", "(12, 7)" and "(-1)" fail. The Count and Open functions append a
// list to their statements only after it passes.
bool IsSelectionList(const QString& SelectionList) {
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("\\([0-9]+(,[0-9]+)*\\)")));
    return form.match(SelectionList).hasMatch();
}

namespace {

// Reads the Count column of the current row; every count statement names its result [Count]. A
// failing statement's exception passes on to the caller.
int ReadCount(DAODatabase& db, const QString& sql) {
    const std::unique_ptr<DAORecordset> rs = db.OpenRecordset(sql, dbOpenDynaset);
    return rs->GetCollect(QStringLiteral("Count")).toInt();
}

// An exception derived from std::exception becomes false; the assignment then never happens, so
// Recordset keeps whatever it held before.
bool OpenIDs(DAODatabase& db, std::unique_ptr<DAORecordset>& Recordset, const QString& sql) {
    try {
        Recordset = db.OpenRecordset(sql, dbOpenDynaset);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void RequireSelectionList(const QString& SelectionList) {
    if (!IsSelectionList(SelectionList))
        throw DAOException(QStringLiteral("The selection is not a list of record IDs: ") + SelectionList);
}

}  // namespace

namespace {

QString AllAlbumsCountSql() { return QStringLiteral("SELECT COUNT(*) AS [Count] FROM Album;"); }
QString MarkedAlbumsCountSql() {
    return QStringLiteral("SELECT Count(*) AS [Count] FROM Album WHERE (((Album.Marked)=True));");
}
QString SelectedAlbumsCountSql(const QString& SelectionList) {
    return QStringLiteral("SELECT Count(*) AS [Count] FROM Album WHERE (AlbumID) In ") + SelectionList + ";";
}
QString AllPlaylistsCountSql() {
    return QStringLiteral("SELECT Count(*) AS [Count] FROM Playlist WHERE (Playlist.PlaylistType < 2);");
}
QString MarkedPlaylistsCountSql() {
    return QStringLiteral("SELECT Count(*) AS [Count] FROM Playlist WHERE "
                          "(Playlist.PlaylistType < 2) and (Playlist.Marked = True);");
}
QString SelectedPlaylistsCountSql(const QString& SelectionList) {
    return QStringLiteral("SELECT Count(*) AS [Count] FROM Playlist WHERE "
                          "(Playlist.PlaylistType < 2) and (PlaylistID In ") +
           SelectionList + ");";
}

}  // namespace

int CountAllAlbums(DAODatabase& CATdatabase) { return ReadCount(CATdatabase, AllAlbumsCountSql()); }

int CountMarkedAlbums(DAODatabase& CATdatabase) { return ReadCount(CATdatabase, MarkedAlbumsCountSql()); }

int CountSelectedAlbums(DAODatabase& CATdatabase, const QString& SelectionList) {
    // An empty selection counts 0 without running any statement, while a non-empty text that is
    // not a list raises DAOException.
    if (SelectionList.isEmpty())
        return 0;
    RequireSelectionList(SelectionList);
    return ReadCount(CATdatabase, SelectedAlbumsCountSql(SelectionList));
}

int CountAllPlaylists(DAODatabase& CATdatabase) { return ReadCount(CATdatabase, AllPlaylistsCountSql()); }

int CountMarkedPlaylists(DAODatabase& CATdatabase) { return ReadCount(CATdatabase, MarkedPlaylistsCountSql()); }

int CountSelectedPlaylists(DAODatabase& CATdatabase, const QString& SelectionList) {
    if (SelectionList.isEmpty())
        return 0;
    RequireSelectionList(SelectionList);
    return ReadCount(CATdatabase, SelectedPlaylistsCountSql(SelectionList));
}

QStringList CountStatements() {
    // The selection statements are built on the list (0), so their text can be handed out without
    // a real selection.
    const QString anyList = QStringLiteral("(0)");
    return {AllAlbumsCountSql(),    MarkedAlbumsCountSql(),    SelectedAlbumsCountSql(anyList),
            AllPlaylistsCountSql(), MarkedPlaylistsCountSql(), SelectedPlaylistsCountSql(anyList)};
}

bool OpenAllAlbums(DAODatabase& CATdatabase, std::unique_ptr<DAORecordset>& Recordset) {
    return OpenIDs(CATdatabase, Recordset, QStringLiteral("SELECT AlbumID FROM Album ORDER BY AlbumID;"));
}

bool OpenMarkedAlbums(DAODatabase& CATdatabase, std::unique_ptr<DAORecordset>& Recordset) {
    return OpenIDs(CATdatabase, Recordset,
                   QStringLiteral("SELECT AlbumID FROM Album WHERE (((Marked)=True)) ORDER BY AlbumID;"));
}

bool OpenSelectedAlbums(DAODatabase& CATdatabase, std::unique_ptr<DAORecordset>& Recordset,
                        const QString& SelectionList) {
    // Here a malformed selection gives false rather than an exception, and so does an empty one,
    // since an empty text does not match the pattern.
    if (!IsSelectionList(SelectionList))
        return false;
    return OpenIDs(CATdatabase, Recordset,
                   QStringLiteral("SELECT AlbumID FROM Album WHERE (AlbumID) In ") + SelectionList + " " +
                       "ORDER BY AlbumID;");
}

// The playlist listings keep every type and return PlaylistType with each ID, unlike the counts,
// which keep only types below 2.
bool OpenAllPlaylists(DAODatabase& CATdatabase, std::unique_ptr<DAORecordset>& Recordset) {
    return OpenIDs(CATdatabase, Recordset,
                   QStringLiteral("SELECT PlaylistID, PlaylistType FROM Playlist ORDER BY PlaylistID;"));
}

bool OpenMarkedPlaylists(DAODatabase& CATdatabase, std::unique_ptr<DAORecordset>& Recordset) {
    return OpenIDs(CATdatabase, Recordset,
                   QStringLiteral("SELECT PlaylistID, PlaylistType FROM Playlist WHERE Playlist.Marked = True "
                                  "ORDER BY PlaylistID "));
}

bool OpenSelectedPlaylists(DAODatabase& CATdatabase, std::unique_ptr<DAORecordset>& Recordset,
                           const QString& SelectionList) {
    if (!IsSelectionList(SelectionList))
        return false;
    return OpenIDs(CATdatabase, Recordset,
                   QStringLiteral("SELECT PlaylistID, PlaylistType FROM Playlist WHERE (PlaylistID) In ") +
                       SelectionList + " " + "ORDER BY PlaylistID;");
}
