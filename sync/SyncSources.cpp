/*
 * Turns a sync selection into one TSyncGroup per album or catalogue playlist, each holding the
 * local audio files that exist. openIds lists the action's IDs. readAlbums or readPlaylists then
 * reads each ID and passes every track through addTrack, which keeps only absolute paths to
 * regular files. Albums come through TAlbumRunReader, and blank album fields are filled from the
 * album. Playlist lines come from the catalogue file and are matched to tracks by TTrackFinder.
 * Trouble with a single album, track or file becomes a report row and the run goes on. Only a
 * failed listing or a DAOException makes ReadSyncGroups return false.
 */
#include "sync/SyncSources.h"

#include "catalogue/AlbumRunReader.h"
#include "catalogue/CataloguePlaylists.h"
#include "catalogue/SelectionQueries.h"
#include "dao/DAO.h"
#include "dao/DAOException.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Maps each action to its listing query, which hands its recordset back through ids. An action
// outside the switch falls through to false, and ReadSyncGroups reports that like a failed query.
bool openIds(DAODatabase& db, const TSyncSelection& s, std::unique_ptr<DAORecordset>& ids) {
    switch (s.Action) {
    case TAction::AllAlbums: return OpenAllAlbums(db, ids);
    case TAction::MarkedAlbums: return OpenMarkedAlbums(db, ids);
    case TAction::SelectedAlbums: return OpenSelectedAlbums(db, ids, s.SelectionList);
    case TAction::AllPlaylists: return OpenAllPlaylists(db, ids);
    case TAction::MarkedPlaylists: return OpenMarkedPlaylists(db, ids);
    case TAction::SelectedPlaylists: return OpenSelectedPlaylists(db, ids, s.SelectionList);
    }
    return false;
}

void errorRow(TRunReporter& reporter, const QString& text) {
    reporter.AddResultRow(rkError, QStringLiteral("Error"), text, QString());
}

// A relative path fails here before QFileInfo would resolve it against the working directory.
// Folders and paths that do not exist also fail, so addTrack reports all of these as "no such
// file".
bool isRegularFile(const QString& path) { return QDir::isAbsolutePath(path) && QFileInfo(path).isFile(); }

// A track without an audio file has nothing to take along.
void addTrack(TSyncGroup& group, const QString& local, const TTrackDetails& details, TRunReporter& reporter) {
    // An empty path is skipped without a row; only a path that names no regular file gets a
    // notice.
    if (local.isEmpty())
        return;
    if (!isRegularFile(local)) {
        reporter.AddResultRow(rkNotice, QStringLiteral("sync"), QStringLiteral("Not taken along: no such file"), local);
        return;
    }
    group.Tracks.push_back({local, details});
}

void readAlbums(DAODatabase& db, const TCatalogueFolders& folders, const QList<int>& ids, TRunReporter& reporter,
                QList<TSyncGroup>& groups) {
    TAlbumRunReader reader(db, folders);
    const TAlbumRunNeeds needs{false, true, true, false};
    // The reader is set up in this order before any Read: the tables for the listed IDs, then
    // Prepare. Release follows the loop.
    reader.ReadTables(needs, &ids);
    reader.Prepare(ids);
    for (int id : ids) {
        const TRunAlbum album = reader.Read(id);
        // An album whose record or track list failed gets one error row and no group at all.
        if (album.RecordFailure || album.TracksFailure) {
            errorRow(reporter, QStringLiteral("Failed to read AlbumID ") + QString::number(id));
            continue;
        }
        // The group is pushed even when no track survives, so an album whose files are all missing
        // still gives an empty group.
        TSyncGroup group{album.Album.Title(), id, album.AlbumArtist, {}};
        for (const TRunTrack& track : album.Tracks) {
            if (track.Failure) {
                errorRow(reporter, QStringLiteral("Failed to read TrackID ") + QString::number(track.TrackID));
                continue;
            }
            // value() gives default details for a track the album has none for. TrackID is set
            // afterwards, so it is always the run's own ID. An empty Album or AlbumArtist then
            // takes the album's title or artist.
            TTrackDetails details = album.Details.value(track.TrackID);
            details.TrackID = track.TrackID;
            if (details.Album.isEmpty())
                details.Album = album.Album.Title();
            if (details.AlbumArtist.isEmpty())
                details.AlbumArtist = album.AlbumArtist;
            addTrack(group, LocalFilePath(folders, track.AudioFilename), details, reporter);
        }
        groups.push_back(group);
    }
    reader.Release();
}

// Every playlist's name is read in one query, keyed by ID, so the loop below needs no query per
// playlist.
QHash<int, QString> playlistNames(DAODatabase& db) {
    QHash<int, QString> names;
    db.ForEachRow(QStringLiteral("SELECT PlaylistID, Name FROM Playlist"), {},
                  [&names](const std::vector<DAOValue>& row) { names.insert(row[0].toInt(), row[1].toText()); });
    return names;
}

void readPlaylists(DAODatabase& db, const TCatalogueFolders& folders, const TSyncSelection& s, const QList<int>& ids,
                   TRunReporter& reporter, QList<TSyncGroup>& groups) {
    // Lines come from the catalogue file named in the selection; the database only supplies names
    // and track matches.
    TCataloguePlaylists playlists(s.Catalogue, folders.AudioFolder);
    playlists.Load();
    TTrackFinder finder(db, folders);
    const QHash<int, QString> names = playlistNames(db);
    for (int id : ids) {
        // An ID missing from the names is called "Playlist 7" for ID 7. AlbumID 0 marks the group
        // as a catalogue playlist.
        TSyncGroup group{names.value(id, QStringLiteral("Playlist %1").arg(id)), 0, QString(), {}};
        for (const QString& line : playlists.Lines(id)) {
            const std::optional<TTrackDetails> found = finder.Find(line);
            // Without a match, the details stay default apart from Title, which is the file name
            // up to its last dot: "a/Song.live.mp3" gives "Song.live".
            TTrackDetails details = found.value_or(TTrackDetails{});
            if (!found)
                details.Title = QFileInfo(line).completeBaseName();
            addTrack(group, LocalFilePath(folders, line), details, reporter);
        }
        groups.push_back(group);
    }
}

}  // namespace

bool ReadSyncGroups(DAODatabase& db, const TCatalogueFolders& folders, const TSyncSelection& selection,
                    TRunReporter& reporter, QList<TSyncGroup>& groups) {
    std::unique_ptr<DAORecordset> ids;
    // This decides both the error wording and which ID column is read.
    const bool playlists = IsPlaylistAction(selection.Action);
    if (!openIds(db, selection, ids)) {
        // The database's last error is added after ": " only when it has one.
        errorRow(reporter, (playlists ? QStringLiteral("Failed to read the playlists") : QStringLiteral("Failed to read the albums")) +
                               (db.LastError().isEmpty() ? QString() : QStringLiteral(": ") + db.LastError()));
        return false;
    }
    QList<int> idList;
    for (const DAOValue& id : ids->ColumnValues(playlists ? QStringLiteral("PlaylistID") : QStringLiteral("AlbumID")))
        idList << id.toInt();
    // Only DAOException is caught. groups keeps whatever was pushed before the throw, yet false is
    // returned.
    try {
        if (playlists)
            readPlaylists(db, folders, selection, idList, reporter, groups);
        else
            readAlbums(db, folders, idList, reporter, groups);
    } catch (const DAOException& e) {
        errorRow(reporter, QStringLiteral("Failed to read the catalogue: ") + e.message());
        return false;
    }
    return true;
}
