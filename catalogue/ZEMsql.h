#pragma once
// Every query the program runs on the open catalogue: counts and ID lists of
// albums and playlists, and the loaders that fill album and track records
// with their lookups, credits and pictures. The catalogue is only read.

#include "catalogue/AlbumCovers.h"
#include "catalogue/SelectionQueries.h"
#include "catalogue/ZEM_classes.h"
#include "dao/DAO.h"
#include "platform/PathMap.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>

// ---- loaders -------------------------------------------------------------

// The host's and the program's folders that the loaders build paths from.
struct TCatalogueFolders {
    QString AudioFolder;  // base of relative audio file folders
    QString ImageFolder;  // base of relative external picture names
    QString TempDir;      // picture copies go here; ends with a separator
    // Where a host path names a file of this machine; none: paths are used as they stand.
    std::shared_ptr<const platform::PathMap> Map = {};
};

// The local file a host path names by the folders' map, or the path itself.
QString LocalFilePath(const TCatalogueFolders& Folders, const QString& HostPath);

// Tracks of an album in disc and track order (column "TrackID").
bool OpenAlbumTracks(DAODatabase& CATdatabase, std::unique_ptr<DAORecordset>& Recordset, int AlbumID);
// The folder of the album's first audio file that has one, by the same rule
// as the tracks' audio paths and ending with a separator. `Folder` is not
// written when the album has no audio file links.
void GetAlbumFolder(DAODatabase& CATdatabase, int AlbumID, QString& Folder, const TCatalogueFolders& Folders);
// False only when the track statement cannot be run (the record is then
// unchanged); failures after that raise.
bool LoadTrack(DAODatabase& CATdatabase, int TrackID, TTrackItem& Track, const TCatalogueFolders& Folders);
// What the listing of an album's tracks also reads of each track when asked:
// its title, playing time (-1 when unknown) and number.
struct TTrackHeading {
    QString Title;
    int Seconds = -1;
    int TrackNo = 0;
};
// The folders the album's audio links name, as its track listing met them.
struct TListedFolder {
    bool agreed = true;  // no two links name different folders
    bool named = false;  // some link names a folder
    QString text;        // the first folder named
};
// In one statement, the album's tracks in OpenAlbumTracks' order and the
// audio path of each, as LoadTrack builds it, by track ID; with `Headings`,
// also each track's heading; with `Folder`, the folders the links name.
// False (and all untouched) when the statement cannot be run.
bool ReadAlbumTrackPaths(DAODatabase& CATdatabase, int AlbumID, QList<int>& TrackIDs, QHash<int, QString>& Paths,
                         const TCatalogueFolders& Folders, QHash<int, TTrackHeading>* Headings = nullptr,
                         TListedFolder* Folder = nullptr);
// GetAlbumFolder's answer for an album whose links agree on their folder:
// every link then gives the same one.
QString ListedAlbumFolder(const TListedFolder& Listed, const TCatalogueFolders& Folders);
QString GetTrackCustom04(DAODatabase& CATdatabase, int TrackID);
QString GetSubtitles(DAODatabase& CATdatabase, int TrackID);  // titles separated by "\r"

// Credits. A separator pair such as ",&" gives A, B & C.
QString JoinNameList(const QStringList& Names, const QString& Separators);
QString GetComposer(DAODatabase& CATdatabase, int TrackID);
QString GetLyricist(DAODatabase& CATdatabase, int TrackID);
QString GetSongwriter(DAODatabase& CATdatabase, int TrackID);
QString GetConductor(DAODatabase& CATdatabase, int TrackID);
QString GetOrchestra(DAODatabase& CATdatabase, int TrackID);
QString GetComposerSort(DAODatabase& CATdatabase, int TrackID);
QString GetArtistName(DAODatabase& CATdatabase, int ArtistPersonID);

// Artists joined by their roles ("A feat. B & C"), or by one separator
// character. A statement that cannot be run gives empty texts.
QString GetTrackArtists(DAODatabase& CATdatabase, int TrackID, const QString& Separators);
// The first artist without a role goes to `FirstArtist` (left as it was when
// the first artist has a role), the rest to `OtherArtists`.
void GetTrackArtistsSplit(DAODatabase& CATdatabase, int TrackID, const QString& Separators, QString& FirstArtist,
                          QString& OtherArtists);
QString GetTrackArtistsBySeparator(DAODatabase& CATdatabase, int TrackID, const QString& Separator);
QString GetAlbumArtists(DAODatabase& CATdatabase, int AlbumID, const QString& Separators);
QString GetAlbumArtistsBySeparator(DAODatabase& CATdatabase, int AlbumID, const QString& Separator);

// The role-grouped joining of the rows' names and roles (an empty role is
// none); with `FirstArtist` given, a first row without a role goes there.
QString JoinArtistsByRoles(const QStringList& Names, const QStringList& Roles, const QString& Separators,
                           QString* FirstArtist = nullptr);

// The same for `count` rows whose name and role `nameAt(i)` and `roleAt(i)`
// give, without lists of them: a run joins the artists of every track.
template <class NameAt, class RoleAt>
QString JoinArtistsByRoles(qsizetype count, NameAt nameAt, RoleAt roleAt, const QString& Separators,
                           QString* FirstArtist = nullptr) {
    const QStringView s1 = QStringView(Separators).mid(0, 1), s2 = QStringView(Separators).mid(1, 1);
    QString result;
    qsizetype size = 0;  // at most; each name is written with its role or a separator and two spaces
    for (qsizetype i = 0; i < count; ++i) size += nameAt(i).size() + std::max<qsizetype>(roleAt(i).size(), 1) + 2;
    result.reserve(size);
    const auto append = [&result](QStringView before, QStringView separator, const QString& name) {
        result += before;
        result += separator;
        result += u' ';
        result += name;
    };
    qsizetype j = 0;
    while (j < count) {
        const QString& role = roleAt(j);
        if (role.isEmpty()) {
            if (j == 0 && FirstArtist)
                *FirstArtist = nameAt(j);
            else if (j == 0)
                result += nameAt(j);
            else if (j == count - 1)
                append(u" ", s2, nameAt(j));
            else
                append(QStringView(), s1, nameAt(j));
            ++j;
            continue;
        }
        qsizetype n = 1;
        while (j + n < count && roleAt(j + n) == role) ++n;
        for (qsizetype k = 1; k <= n; ++k) {
            const QString& name = nameAt(j + k - 1);
            if (k == 1)
                append(u" ", role, name);
            else if (k == n)
                append(u" ", s2, name);
            else
                append(QStringView(), s1, name);
        }
        j += n;
    }
    return result;
}

// Albums and pictures. False only when the album statement cannot be run
// (the record is then unchanged); failures after that raise, except those of
// the picture step, which end in ErrorMsg.
bool LoadAlbum(DAODatabase& CATdatabase, int AlbumID, TAlbumItem& Album, const TCatalogueFolders& Folders);
// The picture step in two halves. ReadAlbumPicture reads the row (the record
// gets `ImageType`, or the unsupported-type message, and then false);
// StoreAlbumPicture makes the copy and measures it. Together they give what
// LoadAlbumImage gives.
bool ReadAlbumPicture(DAODatabase& CATdatabase, int AlbumID, TAlbumItem& Album, const TCatalogueFolders& Folders,
                      TAlbumPicture& Picture);

// LoadAlbum without the artist and video lookups: `Artist` and
// `NumberOfVideos` stay as they were. With `DeferredPicture` given, the
// picture's file work is left in it for StoreAlbumPicture.
bool LoadAlbumWithoutLookups(DAODatabase& CATdatabase, int AlbumID, TAlbumItem& Album,
                             const TCatalogueFolders& Folders, TAlbumPicture* DeferredPicture = nullptr);
// Copies the album's first picture to the temporary folder; true when there
// is none or the copy was made.
bool LoadAlbumImage(DAODatabase& CATdatabase, int AlbumID, TAlbumItem& Album, const TCatalogueFolders& Folders);
// True when the picture row exists; the recordset is handed out whenever the
// statement ran.
bool OpenAlbumImage(DAODatabase& CATdatabase, std::unique_ptr<DAORecordset>& Recordset, int AlbumID, int Index);
int CountAlbumVideos(DAODatabase& CATdatabase, int AlbumID);

// Reads, into a row scope of the database begun here, the rows an album run
// over these albums reads: of every table with an AlbumID those of the
// albums, then of every table with a TrackID those of the albums' tracks,
// and the other tables whole.
void ReadAlbumRunRows(DAODatabase& CATdatabase, const QList<int>& AlbumIDs);

// The statements an album run makes (LoadAlbum, LoadTrack, their lookups and
// the album's track list and folder), so the tables they read can be read
// together, each once.
QStringList AlbumRunStatements();
// Of those, the statements the run makes once it knows the lookups can run:
// the album's record and picture, its track list with the paths (and with
// the tracks' headings) and its folder.
QStringList AlbumRunWalkStatements(bool Headings);
// The statements LoadAlbum makes beside the album's picture, and those
// LoadTrack makes: where they all run on the catalogue's tables, a run may
// read only what it uses.
QStringList AlbumLookupStatements();
QStringList TrackLoadStatements();
// The statement of GetAlbumArtists.
QString AlbumArtistsStatement();
