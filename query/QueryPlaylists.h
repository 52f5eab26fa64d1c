#pragma once
// Query playlists: the tracks a query finds in the open catalogue, written
// through the playlist output as an album run writes its tracks (every
// format, path form and profile), as one playlist or one per value of a
// group field. A playlist whose bytes would not change is left untouched.

#include "catalogue/TrackDetails.h"
#include "catalogue/ZEMsql.h"
#include "playlist/PlaylistOutput.h"
#include "playlist/RunReporter.h"
#include "query/QueryLanguage.h"

#include <QList>
#include <QString>

struct TQueryPlaylistRequest {
    QString Query;
    QString Order;    // "": album, disc and track order
    QString GroupBy;  // "": one playlist
    QString Folder;   // where the playlists go
    // The playlist's name; with GroupBy, put before each value ("NAME - value"),
    // or "" for the value alone.
    QString Name;
    bool BareNames = true;   // the run's path option
    bool HostPaths = false;  // absolute lines keep the host's form
    TOutputEncoding Encoding = TOutputEncoding::Utf8;
    TPlaylistChoices Playlist;
};

// One track a query found; GroupValue is empty without a group field.
struct TQueryTrack {
    int TrackID = 0;
    int AlbumID = 0;
    QString GroupValue;
};

// Statement text of a query with its values as parameters, run on the catalogue.
// Throws DAOException when the engine cannot run it.
QList<TQueryTrack> ReadQueryTracks(DAODatabase& db, const query::Statement& statement);
// Reads every column queries read, each table once (see EveryFieldStatement).
void ReadQueryTables(DAODatabase& db);
// The number of tracks the query finds; -1 with `error` when the query is wrong.
int CountQueryTracks(DAODatabase& db, const QString& queryText, QString& error);

// A group's value as a playlist name: numbers as digits, a decade as "1960s".
QString GroupPlaylistName(const QString& name, const query::Field& group, const QString& value);

struct TQueryPlaylistResult {
    bool started = false;  // the query, order and group were right and the tracks were read
    int playlists = 0;     // written or left unchanged
    int written = 0;
    int unchanged = 0;
    QStringList files;     // every playlist file, written or not
};

class TQueryPlaylistRun {
public:
    TQueryPlaylistRun(DAODatabase& db, const TCatalogueFolders& folders, TRunReporter& reporter);
    // Reports each playlist as a row; a wrong query is an error row whose
    // text points at the place, and nothing is written.
    TQueryPlaylistResult Run(const TQueryPlaylistRequest& request);

private:
    struct Group {
        QString value;
        QList<TQueryTrack> tracks;
    };
    bool prepare(const TQueryPlaylistRequest& request, query::Statement& statement, const query::Field*& group);
    QList<Group> groupTracks(const QList<TQueryTrack>& tracks, bool grouped) const;
    void writePlaylist(const TQueryPlaylistRequest& request, const QString& name, const QList<TQueryTrack>& tracks,
                       TQueryPlaylistResult& result);
    void addTracks(TPlaylistOutput& output, const TQueryPlaylistRequest& request, const QList<TQueryTrack>& tracks);
    void setCover(TPlaylistOutput& output, const QList<TQueryTrack>& tracks);
    const QHash<int, QString>& albumPaths(int AlbumID);
    const TTrackDetails* details(int AlbumID, int TrackID);
    TPlaylistChoices choicesFor(const TQueryPlaylistRequest& request) const;

    DAODatabase& db_;
    TCatalogueFolders folders_;
    TRunReporter& reporter_;
    QHash<int, QHash<int, QString>> paths_;           // by album, then track
    QHash<int, QHash<int, TTrackDetails>> details_;   // by album, then track
};
