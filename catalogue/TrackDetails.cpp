#include "catalogue/TrackDetails.h"

#include "util/ZEMfunctions.h"

namespace {

const QString kSeparators = QStringLiteral(",&");

QString AlbumTrackDetailsSql() {
    return QStringLiteral("SELECT Track.TrackID, Track.Title, Track.Length, Track.Index, Album.Title AS AlbumTitle, "
                          "Genre.Genre FROM (Album INNER JOIN Track ON Album.AlbumID = Track.AlbumID) LEFT JOIN "
                          "Genre ON Album.PrimaryGenreID = Genre.GenreID WHERE (((Album.AlbumID)=?));");
}

QString AlbumTrackArtistsSql() {
    return QStringLiteral("SELECT ArtistTrackLink.TrackID, ArtistPerson.Name, ArtistRole.ArtistRole FROM ((Track "
                          "INNER JOIN ArtistTrackLink ON Track.TrackID = ArtistTrackLink.TrackID) INNER JOIN "
                          "ArtistPerson ON ArtistTrackLink.ArtistPersonID = ArtistPerson.ArtistPersonID) LEFT JOIN "
                          "ArtistRole ON ArtistTrackLink.RoleID = ArtistRole.ArtistRoleID WHERE "
                          "(((Track.AlbumID)=?));");
}

QString AllTrackFilesSql() {
    return QStringLiteral("SELECT Track.TrackID, Track.AlbumID, Track.Title, Track.Length, Track.Index, "
                          "AudioFileLink.Folder, AudioFileLink.Filename FROM Track INNER JOIN AudioFileLink ON "
                          "Track.TrackID = AudioFileLink.TrackID;");
}

QString AllAlbumTitlesSql() {
    return QStringLiteral("SELECT Album.AlbumID, Album.Title, Genre.Genre FROM Album LEFT JOIN Genre ON "
                          "Album.PrimaryGenreID = Genre.GenreID;");
}

QString text(const DAORecordset& rs, const char* column) {
    return VariantToText(rs.GetCollect(QString::fromLatin1(column)).toVariant());
}

int integer(const DAORecordset& rs, const char* column) { return rs.GetCollect(QString::fromLatin1(column)).toInt(); }

// A NULL length is an unknown playing time, not zero seconds.
int seconds(const DAORecordset& rs) {
    const DAOValue v = rs.GetCollect(QStringLiteral("Length"));
    return v.isNull() ? -1 : v.toInt();
}

}  // namespace

bool ReadAlbumTrackDetails(DAODatabase& db, int AlbumID, QHash<int, TTrackDetails>& Details) {
    std::unique_ptr<DAORecordset> tracks, artists;
    try {
        tracks = db.OpenRecordset(AlbumTrackDetailsSql(), dbOpenDynaset, {DAOValue::fromInteger(AlbumID)});
        artists = db.OpenRecordset(AlbumTrackArtistsSql(), dbOpenDynaset, {DAOValue::fromInteger(AlbumID)});
    } catch (const std::exception&) {
        return false;
    }
    const QString albumArtist = GetAlbumArtists(db, AlbumID, kSeparators);
    Details.clear();
    for (; !tracks->GetEOF(); tracks->MoveNext()) {
        TTrackDetails d;
        d.TrackID = integer(*tracks, "TrackID");
        d.AlbumID = AlbumID;
        d.Title = text(*tracks, "Title");
        d.Seconds = seconds(*tracks);
        d.TrackNo = integer(*tracks, "Index");
        d.Album = text(*tracks, "AlbumTitle");
        d.Genre = text(*tracks, "Genre");
        d.AlbumArtist = albumArtist;
        Details.insert(d.TrackID, d);
    }
    QHash<int, QStringList> names, roles;
    for (; !artists->GetEOF(); artists->MoveNext()) {
        const int id = integer(*artists, "TrackID");
        names[id] << text(*artists, "Name");
        roles[id] << text(*artists, "ArtistRole");
    }
    for (TTrackDetails& d : Details)
        d.Artist = names.contains(d.TrackID) ? JoinArtistsByRoles(names[d.TrackID], roles[d.TrackID], kSeparators)
                                             : albumArtist;
    return true;
}

QString TTrackFinder::keyOf(const QString& path) {
    QString key = path;
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return key.toCaseFolded();
}

void TTrackFinder::read() {
    read_ = true;
    QHash<int, std::pair<QString, QString>> albums;
    try {
        const auto rs = db_.OpenRecordset(AllAlbumTitlesSql(), dbOpenDynaset);
        for (; !rs->GetEOF(); rs->MoveNext())
            albums.insert(integer(*rs, "AlbumID"), {text(*rs, "Title"), text(*rs, "Genre")});
    } catch (const std::exception&) {
        albums.clear();
    }
    std::unique_ptr<DAORecordset> rs;
    try {
        rs = db_.OpenRecordset(AllTrackFilesSql(), dbOpenDynaset);
    } catch (const std::exception&) {
        return;  // nothing is found: every line is written with what it says
    }
    for (; !rs->GetEOF(); rs->MoveNext()) {
        TTrackDetails d;
        d.TrackID = integer(*rs, "TrackID");
        d.AlbumID = integer(*rs, "AlbumID");
        d.Title = text(*rs, "Title");
        d.Seconds = seconds(*rs);
        d.TrackNo = integer(*rs, "Index");
        const auto album = albums.constFind(d.AlbumID);
        if (album != albums.constEnd()) {
            d.Album = album->first;
            d.Genre = album->second;
        }
        const QString path = CombineAudioPath(folders_.AudioFolder, text(*rs, "Folder"), text(*rs, "Filename"));
        trackByPath_.insert(keyOf(path), d.TrackID);
        tracks_.insert(d.TrackID, d);
    }
}

std::optional<TTrackDetails> TTrackFinder::Find(const QString& audioPath) {
    if (!read_)
        read();
    const auto id = trackByPath_.constFind(keyOf(audioPath));
    if (id == trackByPath_.constEnd())
        return std::nullopt;
    TTrackDetails d = tracks_.value(*id);
    if (!albumArtists_.contains(d.AlbumID))
        albumArtists_.insert(d.AlbumID, GetAlbumArtists(db_, d.AlbumID, kSeparators));
    d.AlbumArtist = albumArtists_.value(d.AlbumID);
    const QString artist = GetTrackArtists(db_, d.TrackID, kSeparators);
    d.Artist = artist.isEmpty() ? d.AlbumArtist : artist;
    return d;
}
