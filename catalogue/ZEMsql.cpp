/*
 * Reads a music catalogue database through DAO recordsets and fills track and album items, their
 * artist and credit texts, audio file paths and album pictures. Each query is a fixed statement
 * text with ? parameters, opened as a dynaset by one shared helper. The track, album, path and
 * image loaders catch a failure to open their main statement and report it. Several single-value
 * lookups instead let the exception reach the caller. ReadAlbumRunRows narrows the database to a
 * run's albums in three loads, each adding a row filter by album, track or person IDs, and the
 * statement-list functions at the end name the texts those loads serve.
 */
#include "catalogue/ZEMsql.h"

#include "platform/PathForms.h"
#include "platform/ReplaceFile.h"
#include "util/ZEMfunctions.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cassert>

namespace {

using Parameters = QList<DAOValue>;

// Wraps one integer key as the only parameter for the statements below that have a single ?.
Parameters IdParameter(int id) { return {DAOValue::fromInteger(id)}; }

// Every statement here opens as a dynaset, with its ? marks filled in order from parameters; a
// failure arrives as an exception, which each caller either catches or passes on.
std::unique_ptr<DAORecordset> Open(DAODatabase& db, const QString& sql, const Parameters& parameters = {}) {
    return db.OpenRecordset(sql, dbOpenDynaset, parameters);
}

// Column readers for the current row of rs; each converts the DAOValue to the type it names.
int IntegerOf(const DAORecordset& rs, const QString& column) { return rs.GetCollect(column).toInt(); }
QString TextOf(const DAORecordset& rs, const QString& column) { return rs.GetCollect(column).toText(); }
bool BooleanOf(const DAORecordset& rs, const QString& column) { return rs.GetCollect(column).toBool(); }
// Goes through the variant form, so a name column holding something other than text still yields a
// string.
QString NameOf(const DAORecordset& rs, const QString& column) {
    return VariantToText(rs.GetCollect(column).toVariant());
}

}  // namespace

// ---- statement texts -----------------------------------------------------

namespace {

// Track IDs of one album, ordered by disc and then track index; AlbumTrackPathsSql and
// AlbumTrackPathsAndHeadingsSql keep this same order.
QString AlbumTracksSql() {
    return QStringLiteral("SELECT Track.TrackID FROM Album INNER JOIN Track ON Album.AlbumID = "
                          "Track.AlbumID WHERE (((Album.AlbumID)=?)) ") +
           "ORDER BY Track.DiscNo, Track.Index;";
}

// One row per audio file link of the album's tracks; GetAlbumFolder takes the first link whose
// folder gives a non-empty path.
QString AlbumFolderSql() {
    return QStringLiteral("SELECT Album.[AlbumID], AudioFileLink.Folder FROM (Album INNER JOIN Track ON "
                          "Album.AlbumID = Track.AlbumID) INNER JOIN AudioFileLink ON Track.TrackID = "
                          "AudioFileLink.TrackID WHERE (((Album.AlbumID)=?));");
}

// One track row with all its own columns plus the genre name and audio link; the LEFT JOINs keep a
// track that has no genre or no link, and a track with several links gives several rows, of which
// LoadTrack reads the first.
QString TrackSql() {
    return QStringLiteral("SELECT Track.*, Genre.Genre, AudioFileLink.Folder, AudioFileLink.Filename FROM "
                          "(Track LEFT JOIN Genre ON Track.PrimaryGenreID = Genre.GenreID) LEFT JOIN "
                          "AudioFileLink ON Track.TrackID = AudioFileLink.TrackID WHERE (Track.TrackID)=?");
}

// The album's tracks as AlbumTracksSql orders them, each with its audio file
// links in the file's order.
QString AlbumTrackPathsSql() {
    // The LEFT JOIN keeps tracks without an audio link, whose folder and filename are then NULL,
    // and a track with several links appears once per link.
    return QStringLiteral("SELECT Track.TrackID, AudioFileLink.Folder, AudioFileLink.Filename FROM (Album INNER JOIN "
                          "Track ON Album.AlbumID = Track.AlbumID) LEFT JOIN AudioFileLink ON Track.TrackID = "
                          "AudioFileLink.TrackID WHERE (((Album.AlbumID)=?)) ORDER BY Track.DiscNo, Track.Index;");
}

// AlbumTrackPathsSql with each track's title, playing time and number.
QString AlbumTrackPathsAndHeadingsSql() {
    // Title, Length and Index are the fourth to sixth columns, the positions the Column enum in
    // ReadAlbumTrackPaths reads by.
    return QStringLiteral("SELECT Track.TrackID, AudioFileLink.Folder, AudioFileLink.Filename, Track.Title, Track.Length, "
                          "Track.Index FROM (Album INNER JOIN Track ON Album.AlbumID = Track.AlbumID) LEFT JOIN "
                          "AudioFileLink ON Track.TrackID = AudioFileLink.TrackID WHERE (((Album.AlbumID)=?)) ORDER BY "
                          "Track.DiscNo, Track.Index;");
}

// Custom text and plain notes of the track's custom record; GetTrackCustom04 reads only the first
// row.
QString TrackCustom04Sql() {
    return QStringLiteral("SELECT TrackCustom04.TrackCustom04, TrackCustom04.Notes_PlainText FROM "
                          "TrackCustom INNER JOIN TrackCustom04 ON TrackCustom.Custom04ID = "
                          "TrackCustom04.TrackCustom04ID WHERE (((TrackCustom.TrackID)=?));");
}

// Every subtitle row of a track, in the order the table returns them.
QString SubtitlesSql() {
    return QStringLiteral("SELECT Title FROM Subtitle WHERE (((TrackID)=?));");
}

// Author rows in roles 2, 5 and 8 together with the sort name; only the first row's SortBy is
// used.
QString ComposerSortSql() {
    return QStringLiteral("SELECT ArtistPerson.Name, Artistperson.SortBy, AuthorTrackLink.RoleID, "
                          "AuthorTrackLink.TrackID FROM AuthorTrackLink INNER JOIN ArtistPerson ON "
                          "AuthorTrackLink.ArtistPersonID = ArtistPerson.ArtistPersonID WHERE "
                          "AuthorTrackLink.RoleID In (2,5,8) AND AuthorTrackLink.TrackID=?;");
}

// The name for one person key; LoadTrackCredits passes the track's OriginalByID.
QString ArtistNameSql() {
    return QStringLiteral("SELECT Name FROM ArtistPerson WHERE ArtistPersonID=?;");
}

// Names of the artists linked to a track, without roles, for the separator join.
QString TrackArtistsBySeparatorSql() {
    return QStringLiteral("SELECT ArtistTrackLink.TrackID, ArtistPerson.Name FROM ArtistTrackLink "
                          "INNER JOIN ArtistPerson ON ArtistTrackLink.ArtistPersonID = "
                          "ArtistPerson.ArtistPersonID WHERE (((ArtistTrackLink.TrackID)=?));");
}

// Album form of TrackArtistsBySeparatorSql, keyed by album.
QString AlbumArtistsBySeparatorSql() {
    return QStringLiteral("SELECT ArtistAlbumLink.AlbumID, ArtistPerson.Name FROM ArtistAlbumLink "
                          "INNER JOIN ArtistPerson ON ArtistAlbumLink.ArtistPersonID = "
                          "ArtistPerson.ArtistPersonID WHERE (((ArtistAlbumLink.AlbumID)=?));");
}

// One album row with label and genre names and the Custom33 flag; the LEFT JOINs keep an album
// that lacks any of these.
QString AlbumSql() {
    return QStringLiteral("SELECT Album.*, Label.Label, Genre.Genre, AlbumCustom.Custom33 FROM ((Album LEFT "
                          "JOIN Label ON Album.LabelID = Label.LabelID) LEFT JOIN Genre ON "
                          "Album.PrimaryGenreID = Genre.GenreID) LEFT JOIN AlbumCustom ON Album.AlbumID = "
                          "AlbumCustom.AlbumID WHERE (Album.AlbumID) = ?");
}

// Takes two parameters in order, album ID then picture index, as OpenAlbumImage passes them.
QString AlbumImageSql() {
    return QStringLiteral("SELECT * FROM AlbumImage WHERE (((AlbumImage.AlbumID)=?) ") +
           "AND ((AlbumImage.Index)=?));";
}

// Counts video links across all of the album's tracks, returned as one row with a Count column.
QString AlbumVideosSql() {
    return QStringLiteral("SELECT Count(*) AS [Count] FROM (Album INNER JOIN Track ON "
                          "Album.AlbumID=Track.AlbumID) INNER JOIN VideoFileLink ON "
                          "Track.TrackID=VideoFileLink.TrackID WHERE (Album.AlbumID)=?;");
}

}  // namespace

// ---- tracks --------------------------------------------------------------

namespace {

// The folder part of the audio paths that CombineAudioPath builds.
QString AudioFolderPath(const QString& audioFolder, const QString& folder) {
    // a relative folder without a base names no folder to write into
    if (audioFolder.isEmpty() && !platform::isAbsoluteHostPath(folder))
        return QString();
    // CombineAudioPath joins a folder and a file name; joining a one-letter name and chopping it
    // off again leaves the folder exactly as CombineAudioPath writes it, separator included. If
    // the combination were D:\Music\Album\x, the result is D:\Music\Album\.
    const QString marker = QStringLiteral("x");
    const QString path = CombineAudioPath(audioFolder, folder, marker);
    // An empty combination stays empty instead of being chopped.
    return path.isEmpty() ? QString() : path.chopped(marker.size());
}

// A separator of one character joins tightly, while a longer one gets spaces: ("3", "/", "12")
// gives "3/12" and ("3", "of", "12") gives "3 of 12". An empty separator also takes the tight
// form.
QString WithTotal(const QString& number, const QString& separator, const QString& total) {
    if (separator.size() < 2)
        return number + separator + total;
    return number + ' ' + separator + ' ' + total;
}

// Disc numbers show only for sets of two or more discs, so a single disc gives an empty text. With
// TotalDiscs the count follows, e.g. disc 2 of 3 with "/" gives "2/3".
QString DiscText(const TTrackItem& track) {
    if (track.DiscCount() < 2)
        return QString();
    const QString disc = QString::number(track.DiscNo());
    return track.TotalDiscs() ? WithTotal(disc, track.TotalSep(), QString::number(track.DiscCount())) : disc;
}

// Track2Digits pads both the number and the total to at least two digits, so track 7 of 12 with
// "/" gives "07/12"; a three-digit number keeps all its digits.
QString TrackText(const TTrackItem& track) {
    const auto number = [&](int n) {
        return track.Track2Digits() ? QString::asprintf("%.2d", n) : QString::number(n);
    };
    const QString text = number(track.TrackNo());
    return track.TotalTracks() ? WithTotal(text, track.TotalSep(), number(track.TrackCount())) : text;
}

// Copies the track's own columns from the current row, keeping the first four characters of
// Released; the number texts, artists and credits are filled afterwards by LoadTrack.
void ReadTrackRow(const DAORecordset& rs, TTrackItem& track) {
    track.SetTrackID(IntegerOf(rs, QStringLiteral("TrackID")));
    track.SetAlbumID(IntegerOf(rs, QStringLiteral("AlbumID")));
    track.SetTitle(TextOf(rs, QStringLiteral("Title")));
    track.SetTitleSort(TextOf(rs, QStringLiteral("TitleSort")));
    track.SetDiscNo(IntegerOf(rs, QStringLiteral("DiscNo")));
    track.SetTrackNo(IntegerOf(rs, QStringLiteral("Index")));
    track.SetArtistSort(TextOf(rs, QStringLiteral("ArtistSort")));
    track.SetReleased(TextOf(rs, QStringLiteral("Released")).left(4));
    track.SetBPM(IntegerOf(rs, QStringLiteral("BPM")));
    track.SetNotes(TextOf(rs, QStringLiteral("Notes_PlainText")));
    track.SetLyrics(TextOf(rs, QStringLiteral("Lyrics_PlainText")));
    track.SetVersion(TextOf(rs, QStringLiteral("Version")));
    track.SetLive(BooleanOf(rs, QStringLiteral("Live")));
    track.SetInstrumental(BooleanOf(rs, QStringLiteral("Instrumental")));
    track.SetDemo(BooleanOf(rs, QStringLiteral("Demo")));
    track.SetBonus(BooleanOf(rs, QStringLiteral("Bonus")));
    track.SetHidden(BooleanOf(rs, QStringLiteral("Hidden")));
    track.SetAudioBitRate(IntegerOf(rs, QStringLiteral("AudioBitRate")));
    track.SetLength(IntegerOf(rs, QStringLiteral("Length")));
}

// Three modes, tested in order: split artists put the first name in Artist and the rest in
// Artist2; otherwise a non-empty ArtistSeparator joins the names with its first character;
// otherwise names are joined by role with comma and ampersand.
void LoadTrackArtists(DAODatabase& db, TTrackItem& track) {
    if (track.SplitArtists()) {
        // first starts as the current Artist, but GetTrackArtistsSplit clears it when the artist
        // statement cannot be opened.
        QString first = track.Artist(), others;
        GetTrackArtistsSplit(db, track.TrackID(), QStringLiteral(",&"), first, others);
        track.SetArtist(first);
        track.SetArtist2(others);
    } else if (!track.ArtistSeparator().isEmpty()) {
        track.SetArtist(GetTrackArtistsBySeparator(db, track.TrackID(), track.ArtistSeparator().trimmed()));
    } else {
        track.SetArtist(GetTrackArtists(db, track.TrackID(), QStringLiteral(",&")));
    }
}

// rs must still be on the track row, because the original artist's key is read from it.
void LoadTrackCredits(DAODatabase& db, const DAORecordset& rs, TTrackItem& track) {
    const int id = track.TrackID();
    track.SetComposer(GetComposer(db, id));
    track.SetComposerSort(GetComposerSort(db, id));
    track.SetLyricist(GetLyricist(db, id));
    track.SetSongwriter(GetSongwriter(db, id));
    track.SetConductor(GetConductor(db, id));
    track.SetOrchestra(GetOrchestra(db, id));
    track.SetOrgArtist(GetArtistName(db, IntegerOf(rs, QStringLiteral("OriginalByID"))));
    // Subtitles come from the custom record first and fall back to the Subtitle table only when
    // that gives an empty text.
    track.SetSubtitles(GetTrackCustom04(db, id));
    if (track.Subtitles().isEmpty())
        track.SetSubtitles(GetSubtitles(db, id));
}

}  // namespace

// Without a folder map the host path is returned unchanged.
QString LocalFilePath(const TCatalogueFolders& Folders, const QString& HostPath) {
    return Folders.Map ? Folders.Map->localOrSame(HostPath) : HostPath;
}

// Returns false only when the statement cannot be opened; an album without tracks still gives
// true, with a recordset already at EOF.
bool OpenAlbumTracks(DAODatabase& CATdatabase, std::unique_ptr<DAORecordset>& Recordset, int AlbumID) {
    try {
        Recordset = Open(CATdatabase,
                         AlbumTracksSql(),
                         IdParameter(AlbumID));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Folder ends as the first non-empty folder path among the album's links, and a NULL folder gives
// an empty value while the search goes on. A failed open clears Folder, but with no rows at all
// Folder keeps what it held on entry.
void GetAlbumFolder(DAODatabase& CATdatabase, int AlbumID, QString& Folder, const TCatalogueFolders& Folders) {
    std::unique_ptr<DAORecordset> rs;
    try {
        rs = Open(CATdatabase,
                  AlbumFolderSql(),
                  IdParameter(AlbumID));
    } catch (const std::exception&) {
        Folder.clear();
        return;
    }
    for (; !rs->GetEOF(); rs->MoveNext()) {
        const DAOValue folder = rs->GetCollect(QStringLiteral("Folder"));
        Folder = folder.isNull() ? QString() : AudioFolderPath(Folders.AudioFolder, folder.toText());
        if (!Folder.isEmpty())
            break;
    }
}

// Returns false only when the track statement cannot be opened; exceptions from the credit lookups
// are not caught here and reach the caller.
bool LoadTrack(DAODatabase& CATdatabase, int TrackID, TTrackItem& Track, const TCatalogueFolders& Folders) {
    std::unique_ptr<DAORecordset> rs;
    try {
        rs = Open(CATdatabase,
                  TrackSql(),
                  IdParameter(TrackID));
    } catch (const std::exception&) {
        return false;
    }
    // The row is read first because the number texts and lookups below use the IDs and disc and
    // track numbers it sets in Track.
    ReadTrackRow(*rs, Track);
    // SkipLookups leaves out both the artist names and the credits, but not the number texts,
    // genre or audio path.
    if (!Track.SkipLookups())
        LoadTrackArtists(CATdatabase, Track);
    Track.SetDiscNo_str(DiscText(Track));
    Track.SetTrackNo_str(TrackText(Track));
    // A zero or negative BPM leaves the BPM text as it was.
    if (Track.BPM() > 0)
        Track.SetBPM_str(QString::number(Track.BPM()));
    Track.SetGenre(TextOf(*rs, QStringLiteral("Genre")));
    // The folder and filename come from the first audio link row the statement gives.
    Track.SetAudioFilename(CombineAudioPath(Folders.AudioFolder, TextOf(*rs, QStringLiteral("Folder")),
                                            TextOf(*rs, QStringLiteral("Filename"))));
    // Runs last and still needs rs on the track row for OriginalByID.
    if (!Track.SkipLookups())
        LoadTrackCredits(CATdatabase, *rs, Track);
    return true;
}

// Reads an album's track IDs in disc and track order, each track's audio path, and optionally its
// heading and the folder its links share. The outputs are built in locals and moved out only after
// every row is read, so on failure TrackIDs, Paths, Headings and Folder keep their old contents.
bool ReadAlbumTrackPaths(DAODatabase& CATdatabase, int AlbumID, QList<int>& TrackIDs, QHash<int, QString>& Paths,
                         const TCatalogueFolders& Folders, QHash<int, TTrackHeading>* Headings,
                         TListedFolder* Folder) {
    QList<int> ids;
    QHash<int, QString> paths;
    QHash<int, TTrackHeading> headings;
    TListedFolder folder;
    // Positions in the row vector, matching the SELECT lists of both path statements; the last
    // three exist only in the headings statement.
    enum Column { ID, FolderText, Filename, Title, Length, Index };
    const auto addRow = [&](const std::vector<DAOValue>& row) {
        const QString folderText = row[FolderText].toText();
        // Every non-NULL folder counts toward agreement, including those of a track's later links
        // that the duplicate check below drops. The first sets the text and any later different
        // one clears agreed for good: folders "A", NULL, "A", "B" leave text "A", named true and
        // agreed false.
        if (!row[FolderText].isNull()) {
            folder.agreed = folder.agreed && (!folder.named || folderText == folder.text);
            if (!folder.named)
                folder.text = folderText;
            folder.named = true;
        }
        const int id = row[ID].toInt();
        if (paths.contains(id))
            return;  // the track's first audio file link counts, as LoadTrack takes it
        ids << id;
        paths.insert(id, CombineAudioPath(Folders.AudioFolder, folderText, row[Filename].toText()));
        if (!Headings)
            return;
        TTrackHeading& heading = headings[id];
        const DAOValue& title = row[Title];
        // A text title is taken as it is; other stored types go through the variant conversion, so
        // a numeric title still shows.
        heading.Title = title.type() == DAOValue::Type::Text ? title.toText() : VariantToText(title.toVariant());
        heading.Seconds = row[Length].isNull() ? -1 : row[Length].toInt();  // a NULL length is an unknown time, not zero
        heading.TrackNo = row[Index].toInt();
    };
    try {
        // The headings statement runs only when Headings is wanted, since its extra columns are
        // read only then.
        CATdatabase.ForEachRow(Headings ? AlbumTrackPathsAndHeadingsSql() : AlbumTrackPathsSql(), IdParameter(AlbumID),
                               addRow);
    } catch (const std::exception&) {
        return false;
    }
    TrackIDs = std::move(ids);
    Paths = std::move(paths);
    if (Headings)
        *Headings = std::move(headings);
    if (Folder)
        *Folder = folder;
    return true;
}

// Callers must check Listed.agreed first, since the assert only stops misuse in debug builds. An
// album with no non-NULL folder gives an empty path.
QString ListedAlbumFolder(const TListedFolder& Listed, const TCatalogueFolders& Folders) {
    assert(Listed.agreed && "only links that agree name the album's folder");
    return Listed.named ? AudioFolderPath(Folders.AudioFolder, Listed.text) : QString();
}

// Reads the first custom row only, and an empty text when there is none. Notes add " ~ " and one
// item of the notes split at carriage returns, as DelimitedItem picks it. A failed open is not
// caught.
QString GetTrackCustom04(DAODatabase& CATdatabase, int TrackID) {
    const auto rs = Open(CATdatabase,
                         TrackCustom04Sql(),
                         IdParameter(TrackID));
    if (rs->GetEOF())
        return QString();
    QString result = TextOf(*rs, QStringLiteral("TrackCustom04"));
    const QString notes = TextOf(*rs, QStringLiteral("Notes_PlainText"));
    if (!notes.isEmpty())
        result += QStringLiteral(" ~ ") + DelimitedItem(notes, QStringLiteral("\r"), 1, true);
    return result;
}

// Joins the non-NULL titles with carriage returns: rows "Live", NULL, "Remix" give "Live\rRemix".
// A failed open is not caught.
QString GetSubtitles(DAODatabase& CATdatabase, int TrackID) {
    const auto rs = Open(CATdatabase, SubtitlesSql(),
                         IdParameter(TrackID));
    QString result;
    for (; !rs->GetEOF(); rs->MoveNext()) {
        const DAOValue title = rs->GetCollect(QStringLiteral("Title"));
        if (title.isNull())
            continue;  // a row without a title adds nothing and keeps the titles before it
        result = result.isEmpty() ? title.toText() : result + '\r' + title.toText();
    }
    return result;
}

// ---- credits -------------------------------------------------------------

namespace {

// Collects each row's name in statement order and joins them with JoinNameList using comma and
// ampersand; no rows give an empty text, and a failed open reaches the caller.
QString JoinCreditNames(DAODatabase& db, const QString& sql, int trackID) {
    const auto rs = Open(db, sql, IdParameter(trackID));
    QStringList names;
    for (; !rs->GetEOF(); rs->MoveNext()) names << NameOf(*rs, QStringLiteral("name"));
    return JoinNameList(names, QStringLiteral(",&"));
}

// roles is pasted into the statement text as a parenthesised list, not bound as a parameter; only
// the fixed lists in this file are passed.
QString AuthorsInRoles(const QString& roles) {
    return QStringLiteral("SELECT ArtistPerson.Name, AuthorTrackLink.RoleID, AuthorTrackLink.TrackID FROM "
                          "AuthorTrackLink INNER JOIN ArtistPerson ON AuthorTrackLink.ArtistPersonID = "
                          "ArtistPerson.ArtistPersonID WHERE AuthorTrackLink.RoleID In ") +
           roles + " AND AuthorTrackLink.TrackID=?;";
}

// The single role number is pasted in as text while the track ID stays a bound parameter.
QString ArrangersInRole(const QString& role) {
    return QStringLiteral("SELECT ArtistPerson.Name, ArrangerTrackLink.RoleID, ArrangerTrackLink.TrackID FROM "
                          "ArrangerTrackLink INNER JOIN ArtistPerson ON ArrangerTrackLink.ArtistPersonID = "
                          "ArtistPerson.ArtistPersonID WHERE ArrangerTrackLink.RoleID = ") +
           role + " AND ArrangerTrackLink.TrackID=?;";
}

// The value of column in the first row only, or an empty text when the statement gives no rows.
QString FirstValue(DAODatabase& db, const QString& sql, int id, const QString& column) {
    const auto rs = Open(db, sql, IdParameter(id));
    return rs->GetEOF() ? QString() : NameOf(*rs, column);
}

// The LEFT JOIN on roles keeps artists linked without a role, whose ArtistRole is then NULL.
QString TrackArtistsSql() {
    return QStringLiteral("SELECT ArtistTrackLink.TrackID, ArtistPerson.ArtistPersonID, ArtistPerson.Name, "
                          "ArtistRole.ArtistRole FROM (ArtistTrackLink INNER JOIN ArtistPerson ON "
                          "ArtistTrackLink.ArtistPersonID = ArtistPerson.ArtistPersonID) LEFT JOIN ArtistRole ON "
                          "ArtistTrackLink.RoleID = ArtistRole.ArtistRoleID WHERE (((ArtistTrackLink.TrackID)=?));");
}

QString AlbumArtistsSql() {
    return QStringLiteral("SELECT ArtistAlbumLink.AlbumID, ArtistPerson.ArtistPersonID, ArtistPerson.Name, "
                          "ArtistRole.ArtistRole FROM (ArtistAlbumLink INNER JOIN ArtistPerson ON "
                          "ArtistAlbumLink.ArtistPersonID = ArtistPerson.ArtistPersonID) LEFT JOIN ArtistRole ON "
                          "ArtistAlbumLink.RoleID = ArtistRole.ArtistRoleID WHERE (((ArtistAlbumLink.AlbumID)=?));");
}

// Only the opening is guarded: an artist statement that cannot run gives
// no artists, while a failure while reading its rows reaches the caller.
std::unique_ptr<DAORecordset> OpenArtists(DAODatabase& db, const QString& sql, int id) {
    try {
        return Open(db, sql, IdParameter(id));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Parallel lists with one entry per artist row, so names[i] has the role roles[i].
struct ArtistRows {
    QStringList names;
    QStringList roles;
};

// Reads from the current position to EOF; a NULL role goes through the variant conversion rather
// than being skipped, so both lists stay the same length.
ArtistRows ReadArtistRows(DAORecordset& rs) {
    ArtistRows rows;
    for (; !rs.GetEOF(); rs.MoveNext()) {
        rows.names << NameOf(rs, QStringLiteral("Name"));
        rows.roles << NameOf(rs, QStringLiteral("ArtistRole"));
    }
    return rows;
}

// Only the separator's first character is used, followed by a space: names "A" and "B" with ";"
// give "A; B". The first name is found by absolute position 0, not by the result being empty.
QString JoinBySeparator(DAORecordset& rs, const QString& separator) {
    const QString first = separator.left(1);
    QString result;
    for (; !rs.GetEOF(); rs.MoveNext()) {
        const QString name = NameOf(rs, QStringLiteral("Name"));
        result = rs.GetAbsolutePosition() == 0 ? name : result + first + ' ' + name;
    }
    return result;
}

// A statement that cannot be opened yields an empty text.
QString ArtistsByRoles(DAODatabase& db, const QString& sql, int id, const QString& separators) {
    const auto rs = OpenArtists(db, sql, id);
    if (!rs)
        return QString();
    const ArtistRows rows = ReadArtistRows(*rs);
    return JoinArtistsByRoles(rows.names, rows.roles, separators);
}

QString ArtistsBySeparator(DAODatabase& db, const QString& sql, int id, const QString& separator) {
    const auto rs = OpenArtists(db, sql, id);
    return rs ? JoinBySeparator(*rs, separator) : QString();
}

}  // namespace

// The first separator character plus a space goes between names, and the second, spaced on both
// sides, comes before the last: {"A","B","C"} with ",&" gives "A, B & C", two names give "A & B",
// one gives "A" and none an empty text. A missing separator character reads as empty.
QString JoinNameList(const QStringList& Names, const QString& Separators) {
    const QString s1 = Separators.mid(0, 1), s2 = Separators.mid(1, 1);
    QString result;
    for (qsizetype i = 0; i < Names.size(); ++i) {
        if (i == 0)
            result = Names[i];
        else if (i == Names.size() - 1)
            result += ' ' + s2 + ' ' + Names[i];
        else
            result += s1 + ' ' + Names[i];
    }
    return result;
}

// Adapts the lists to the index-based overload; Names sets the count, so Roles needs at least as
// many entries, which ReadArtistRows always provides.
QString JoinArtistsByRoles(const QStringList& Names, const QStringList& Roles, const QString& Separators,
                           QString* FirstArtist) {
    return JoinArtistsByRoles(
        Names.size(), [&Names](qsizetype i) -> const QString& { return Names[i]; },
        [&Roles](qsizetype i) -> const QString& { return Roles[i]; }, Separators, FirstArtist);
}

// Composer reads roles 2 and 8, lyricist 5 and 8 and songwriter all three, so an author in role 8
// shows under every one of them.
QString GetComposer(DAODatabase& CATdatabase, int TrackID) {
    return JoinCreditNames(CATdatabase, AuthorsInRoles(QStringLiteral("(2,8)")), TrackID);
}

QString GetLyricist(DAODatabase& CATdatabase, int TrackID) {
    return JoinCreditNames(CATdatabase, AuthorsInRoles(QStringLiteral("(5,8)")), TrackID);
}

QString GetSongwriter(DAODatabase& CATdatabase, int TrackID) {
    return JoinCreditNames(CATdatabase, AuthorsInRoles(QStringLiteral("(2,5,8)")), TrackID);
}

// Conductor and orchestra read arranger links in roles 2 and 5 respectively.
QString GetConductor(DAODatabase& CATdatabase, int TrackID) {
    return JoinCreditNames(CATdatabase, ArrangersInRole(QStringLiteral("2")), TrackID);
}

QString GetOrchestra(DAODatabase& CATdatabase, int TrackID) {
    return JoinCreditNames(CATdatabase, ArrangersInRole(QStringLiteral("5")), TrackID);
}

// Sort name of the first author in roles 2, 5 or 8, or an empty text.
QString GetComposerSort(DAODatabase& CATdatabase, int TrackID) {
    return FirstValue(CATdatabase,
                      ComposerSortSql(),
                      TrackID, QStringLiteral("SortBy"));
}

QString GetArtistName(DAODatabase& CATdatabase, int ArtistPersonID) {
    return FirstValue(CATdatabase, ArtistNameSql(),
                      ArtistPersonID, QStringLiteral("Name"));
}

QString GetTrackArtists(DAODatabase& CATdatabase, int TrackID, const QString& Separators) {
    return ArtistsByRoles(CATdatabase, TrackArtistsSql(), TrackID, Separators);
}

// When the statement cannot be opened both outputs are cleared; otherwise OtherArtists takes the
// joined text and FirstArtist is handed to JoinArtistsByRoles to fill.
void GetTrackArtistsSplit(DAODatabase& CATdatabase, int TrackID, const QString& Separators, QString& FirstArtist,
                          QString& OtherArtists) {
    const auto rs = OpenArtists(CATdatabase, TrackArtistsSql(), TrackID);
    if (!rs) {
        FirstArtist.clear();
        OtherArtists.clear();
        return;
    }
    const ArtistRows rows = ReadArtistRows(*rs);
    OtherArtists = JoinArtistsByRoles(rows.names, rows.roles, Separators, &FirstArtist);
}

QString GetTrackArtistsBySeparator(DAODatabase& CATdatabase, int TrackID, const QString& Separator) {
    return ArtistsBySeparator(CATdatabase,
                              TrackArtistsBySeparatorSql(),
                              TrackID, Separator);
}

QString GetAlbumArtists(DAODatabase& CATdatabase, int AlbumID, const QString& Separators) {
    return ArtistsByRoles(CATdatabase, AlbumArtistsSql(), AlbumID, Separators);
}

QString GetAlbumArtistsBySeparator(DAODatabase& CATdatabase, int AlbumID, const QString& Separator) {
    return ArtistsBySeparator(CATdatabase,
                              AlbumArtistsBySeparatorSql(),
                              AlbumID, Separator);
}

// ---- albums and pictures -------------------------------------------------

namespace {

// Image types above this are rejected by ReadAlbumPicture.
constexpr int HighestImageType = 3;

// lookups controls the two steps that run further statements, the artist names and the video
// count; everything else comes from the album row itself.
void ReadAlbumRow(DAODatabase& db, const DAORecordset& rs, TAlbumItem& album, bool lookups) {
    album.SetAlbumID(IntegerOf(rs, QStringLiteral("AlbumID")));
    album.SetTitle(TextOf(rs, QStringLiteral("Title")));
    album.SetTitleSort(TextOf(rs, QStringLiteral("TitleSort")));
    album.SetArtistSort(TextOf(rs, QStringLiteral("ArtistSort")));
    album.SetLabelx(TextOf(rs, QStringLiteral("Label")));
    // Only a stored true sets the flag text; any other value leaves Compilation as it was.
    if (rs.GetCollect(QStringLiteral("Compilation")) == true)
        album.SetCompilation(QStringLiteral("1"));
    album.SetReference(TextOf(rs, QStringLiteral("Reference")));
    // The key is read from the row again rather than taken from the caller.
    const int id = IntegerOf(rs, QStringLiteral("AlbumID"));
    // A non-empty ArtistSeparator, trimmed first, chooses the plain separator join; otherwise
    // names join by role with comma and ampersand.
    if (lookups)
        album.SetArtist(album.ArtistSeparator().isEmpty()
                            ? GetAlbumArtists(db, id, QStringLiteral(",&"))
                            : GetAlbumArtistsBySeparator(db, id, album.ArtistSeparator().trimmed()));
    album.SetGenre(TextOf(rs, QStringLiteral("Genre")));
    album.SetReleased(TextOf(rs, QStringLiteral("Released")).left(4));
    album.SetDiscCount(IntegerOf(rs, QStringLiteral("DiscCount")));
    album.SetNumberOfTracks(IntegerOf(rs, QStringLiteral("NumberOfTracks")));
    if (lookups)
        album.SetNumberOfVideos(CountAlbumVideos(db, id));
    album.SetPlayingTime(IntegerOf(rs, QStringLiteral("PlayingTime")));
    album.SetCustom33(BooleanOf(rs, QStringLiteral("Custom33")));
}

// A colon as the second character, as in C:\pics, counts as absolute, as does anything the host
// path rules call absolute.
bool IsAbsolutePictureName(const QString& name) {
    return (name.size() >= 2 && name.at(1) == QLatin1Char(':')) || platform::isAbsoluteHostPath(name);
}

bool StartsWithSeparator(const QString& path) {
    return path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'));
}

// A relative picture name continues the host's picture folder; a separator
// goes between them only where neither has one.
QString ExternalPicturePath(const QString& imageFolder, const QString& name) {
    if (IsAbsolutePictureName(name))
        return name;
    // A name starting with a separator is appended directly: D:\Pics and \a.jpg give
    // D:\Pics\a.jpg.
    if (StartsWithSeparator(name))
        return imageFolder + name;
    return platform::joinHostPath(imageFolder, name);
}

}  // namespace

namespace {

// Returns false only when the album statement fails to open; the picture step's result is ignored,
// so a rejected image type still gives true with the error text set. With deferredPicture the
// picture is only read into it for the caller to store; otherwise it is read and stored at once.
bool LoadAlbumRow(DAODatabase& db, int AlbumID, TAlbumItem& Album, const TCatalogueFolders& Folders, bool lookups,
                  TAlbumPicture* deferredPicture) {
    std::unique_ptr<DAORecordset> rs;
    try {
        rs = Open(db, AlbumSql(), IdParameter(AlbumID));
    } catch (const std::exception&) {
        return false;
    }
    ReadAlbumRow(db, *rs, Album, lookups);
    // SkipImage leaves both the album's picture and any deferred picture untouched.
    if (Album.SkipImage())
        return true;
    if (deferredPicture)
        ReadAlbumPicture(db, AlbumID, Album, Folders, *deferredPicture);
    else
        LoadAlbumImage(db, AlbumID, Album, Folders);
    return true;
}

}  // namespace

// Full load: artist names, video count and the stored picture.
bool LoadAlbum(DAODatabase& CATdatabase, int AlbumID, TAlbumItem& Album, const TCatalogueFolders& Folders) {
    return LoadAlbumRow(CATdatabase, AlbumID, Album, Folders, true, nullptr);
}

// Leaves out the artist and video lookups; a non-null DeferredPicture receives the picture instead
// of it being stored.
bool LoadAlbumWithoutLookups(DAODatabase& CATdatabase, int AlbumID, TAlbumItem& Album,
                             const TCatalogueFolders& Folders, TAlbumPicture* DeferredPicture) {
    return LoadAlbumRow(CATdatabase, AlbumID, Album, Folders, false, DeferredPicture);
}

// Stores only when reading succeeded; an album without an image reads as success, so
// StoreAlbumPicture is then given the empty picture.
bool LoadAlbumImage(DAODatabase& CATdatabase, int AlbumID, TAlbumItem& Album, const TCatalogueFolders& Folders) {
    TAlbumPicture picture;
    if (!ReadAlbumPicture(CATdatabase, AlbumID, Album, Folders, picture))
        return false;
    return StoreAlbumPicture(picture, Album);
}

bool ReadAlbumPicture(DAODatabase& CATdatabase, int AlbumID, TAlbumItem& Album, const TCatalogueFolders& Folders,
                      TAlbumPicture& Picture) {
    // Reset first, so every return leaves Picture either empty or describing this album's image.
    Picture = TAlbumPicture();
    std::unique_ptr<DAORecordset> rs;
    // Only picture index 1 is read; a missing image and a failed open both return true with the
    // empty picture.
    if (!OpenAlbumImage(CATdatabase, rs, AlbumID, 1))
        return true;
    Album.SetImageType(IntegerOf(*rs, QStringLiteral("ImageType")));
    // ImageType is already stored on Album when a type above HighestImageType sets the error text
    // and returns false.
    if (Album.ImageType() > HighestImageType) {
        Album.SetErrorMsg(QStringLiteral("Imagetype not supported"));
        return false;
    }
    // The copy name is built from the temporary folder, the album key and the image type.
    Picture.copyName = AlbumImageCopyName(Folders.TempDir, AlbumID, Album.ImageType());
    // ImageExternal equal to -1 marks a picture held in a file; its name is resolved against the
    // picture folder and then mapped to a local path.
    if (rs->GetCollect(QStringLiteral("ImageExternal")) == -1) {
        Picture.kind = TAlbumPicture::Kind::External;
        Picture.source =
            LocalFilePath(Folders, ExternalPicturePath(Folders.ImageFolder, TextOf(*rs, QStringLiteral("ImageFilename"))));
        return true;
    }
    // Otherwise the bytes sit in the Image column and are copied into the stream, with the
    // compressed flag kept beside them.
    Picture.kind = TAlbumPicture::Kind::Stored;
    Picture.compressed = BooleanOf(*rs, QStringLiteral("ImageCompressed"));
    ReadBlobField(Picture.stream, *rs, QStringLiteral("Image"));
    return true;
}

// Recordset is replaced even when the album has no picture at that index; the result is true only
// when a row exists.
bool OpenAlbumImage(DAODatabase& CATdatabase, std::unique_ptr<DAORecordset>& Recordset, int AlbumID, int Index) {
    try {
        Recordset = Open(CATdatabase,
                         AlbumImageSql(),
                         {DAOValue::fromInteger(AlbumID), DAOValue::fromInteger(Index)});
    } catch (const std::exception&) {
        return false;
    }
    return !Recordset->GetEOF();
}

// Count(*) always returns one row, so the value is read without an EOF check; a failed open is not
// caught.
int CountAlbumVideos(DAODatabase& CATdatabase, int AlbumID) {
    const auto rs = Open(CATdatabase,
                         AlbumVideosSql(),
                         IdParameter(AlbumID));
    return IntegerOf(*rs, QStringLiteral("Count"));
}

// ---- what an album run reads ----------------------------------------------

namespace {

// The people that the credits and tracks read name, as the run's statements
// look them up (the credits' links and a track's original artist).
QList<int> PeopleNamed(DAODatabase& CATdatabase) {
    // Each pair names a table and its person-key column. A table or column that fails is skipped,
    // NULLs are ignored, a set drops duplicates, and the keys come back sorted ascending so the
    // caller can test the smallest at front().
    const std::pair<const char*, const char*> references[] = {{"ArtistAlbumLink", "ArtistPersonID"},
                                                              {"ArtistTrackLink", "ArtistPersonID"},
                                                              {"AuthorTrackLink", "ArtistPersonID"},
                                                              {"ArrangerTrackLink", "ArtistPersonID"},
                                                              {"Track", "OriginalByID"}};
    QSet<int> people;
    for (const auto& [table, column] : references) {
        try {
            const QString name = QString::fromLatin1(column);
            // Runs under the row filters set at the time; ReadAlbumRunRows calls it after the
            // album and track filters are in place.
            for (const DAOValue& id :
                 Open(CATdatabase, QStringLiteral("SELECT %1 FROM %2").arg(name, QLatin1String(table)))->ColumnValues(name))
                if (!id.isNull())
                    people.insert(id.toInt());
        } catch (const std::exception&) {
            // a table or column the catalogue lacks names nobody
        }
    }
    QList<int> sorted(people.begin(), people.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

}  // namespace

// Narrows the database to the rows a run over AlbumIDs reads, in three loads inside one row scope:
// the album-keyed tables with Track, then the others limited by the run's track IDs except
// ArtistPerson, then ArtistPerson limited to the people those rows name. Each load needs the IDs
// the one before it brought in, so the order cannot change.
void ReadAlbumRunRows(DAODatabase& CATdatabase, const QList<int>& AlbumIDs) {
    const DAORowFilter albums{QStringLiteral("AlbumID"), AlbumIDs};
    CATdatabase.BeginRowScope();
    CATdatabase.SetRowFilters({albums});
    // The tables keyed by album are read alongside the tracks, whose IDs
    // then choose the rows of the others. Every column of the track rows:
    // the run's track statement reads them all.
    QStringList notKeyedByAlbum = CATdatabase.TableNames();
    for (const QString& table : CATdatabase.TablesKeyedBy(QStringLiteral("AlbumID")))
        notKeyedByAlbum.removeAll(table);
    // The second argument leaves the tables not keyed by album out of this first load.
    CATdatabase.LoadTablesFor(AlbumRunStatements() << QStringLiteral("SELECT * FROM Track"), notKeyedByAlbum);
    QList<int> tracks;
    // The track IDs come from the album-filtered Track table just loaded; with no Track table the
    // list stays empty.
    try {
        for (const DAOValue& id : Open(CATdatabase, QStringLiteral("SELECT TrackID FROM Track"))->ColumnValues(
                 QStringLiteral("TrackID")))
            tracks << id.toInt();
    } catch (const std::exception&) {
        // no track table: the statements that need it say so
    }
    const DAORowFilter trackRows{QStringLiteral("TrackID"), tracks};
    CATdatabase.SetRowFilters({albums, trackRows});
    // ArtistPerson is left out again, since its rows depend on the person IDs this load brings in.
    CATdatabase.LoadTablesFor(AlbumRunStatements(), {QStringLiteral("ArtistPerson")});
    // Of the people, those the rows read name: the list of every artist is
    // as long as a large catalogue's albums. Keys below zero are not passed
    // to the reader as ranges; then the list is read whole.
    const QList<int> people = PeopleNamed(CATdatabase);
    // people is sorted, so front() is its smallest key; any negative key drops the person filter,
    // and ArtistPerson then loads without it. An empty list still sets the filter.
    if (people.isEmpty() || people.front() >= 0)
        CATdatabase.SetRowFilters({albums, trackRows, DAORowFilter{QStringLiteral("ArtistPersonID"), people}});
    // The final load leaves nothing out, so ArtistPerson is read under the filters now set.
    CATdatabase.LoadTablesFor(AlbumRunStatements());
}

// Gives callers outside this file the album-artist statement text.
QString AlbumArtistsStatement() { return AlbumArtistsSql(); }

// The texts an album walk runs, with the headings variant added only when headings are read.
QStringList AlbumRunWalkStatements(bool Headings) {
    QStringList statements = {AlbumSql(), AlbumImageSql(), AlbumTracksSql(), AlbumFolderSql(), AlbumTrackPathsSql()};
    if (Headings)
        statements << AlbumTrackPathsAndHeadingsSql();
    return statements;
}

// Statements behind LoadAlbum's lookups; AlbumSql is also in the walk list.
QStringList AlbumLookupStatements() {
    return {AlbumSql(), AlbumVideosSql(), AlbumArtistsSql(), AlbumArtistsBySeparatorSql()};
}

// One author text and one arranger text are listed; GetComposer, GetLyricist and GetOrchestra use
// other role lists over the same tables and columns.
QStringList TrackLoadStatements() {
    return {TrackSql(),
            TrackArtistsSql(),
            TrackArtistsBySeparatorSql(),
            AuthorsInRoles(QStringLiteral("(2,5,8)")),
            ArrangersInRole(QStringLiteral("2")),
            ComposerSortSql(),
            ArtistNameSql(),
            TrackCustom04Sql(),
            SubtitlesSql()};
}

// The three lists joined, with AlbumSql appearing twice; ReadAlbumRunRows passes this list to each
// of its loads.
QStringList AlbumRunStatements() {
    return AlbumLookupStatements() + AlbumRunWalkStatements(true) + TrackLoadStatements();
}
