#include "catalogue/TrackDetails.h"

#include "util/ZEMfunctions.h"

#include <QSet>

#include <algorithm>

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

// The artist links of an album's tracks in AlbumTrackArtistsSql's order, which
// finds them the same way: by the album's tracks, then by each track's links.
QString AlbumTrackArtistLinksSql() {
    return QStringLiteral("SELECT ArtistTrackLink.TrackID, ArtistTrackLink.ArtistPersonID, ArtistTrackLink.RoleID FROM "
                          "Track INNER JOIN ArtistTrackLink ON Track.TrackID = ArtistTrackLink.TrackID WHERE "
                          "(((Track.AlbumID)=?));");
}

// The artist links of an album in AlbumArtistsSql's order.
QString AlbumArtistLinksSql() {
    return QStringLiteral("SELECT ArtistAlbumLink.ArtistPersonID, ArtistAlbumLink.RoleID FROM ArtistAlbumLink WHERE "
                          "(((ArtistAlbumLink.AlbumID)=?));");
}

// Every track's artist links and every album's, in the tables' order: for
// each key, the order the album statements' joins give them in (by the key's
// index, whose equal keys keep the table's order).
QString AllTrackArtistLinksSql() {
    return QStringLiteral("SELECT ArtistTrackLink.TrackID, ArtistTrackLink.ArtistPersonID, ArtistTrackLink.RoleID FROM "
                          "ArtistTrackLink;");
}

QString AllAlbumArtistLinksSql() {
    return QStringLiteral("SELECT ArtistAlbumLink.AlbumID, ArtistAlbumLink.ArtistPersonID, ArtistAlbumLink.RoleID FROM "
                          "ArtistAlbumLink;");
}

QString AllTrackIDsSql() { return QStringLiteral("SELECT Track.TrackID FROM Track;"); }

QString PersonNamesSql() { return QStringLiteral("SELECT ArtistPersonID, Name FROM ArtistPerson;"); }

QString RoleNamesSql() { return QStringLiteral("SELECT ArtistRoleID, ArtistRole FROM ArtistRole;"); }

QString AllTrackFilesSql() {
    return QStringLiteral("SELECT Track.TrackID, Track.AlbumID, Track.Title, Track.Length, Track.Index, "
                          "AudioFileLink.Folder, AudioFileLink.Filename FROM Track INNER JOIN AudioFileLink ON "
                          "Track.TrackID = AudioFileLink.TrackID;");
}

QString AllAlbumTitlesSql() {
    return QStringLiteral("SELECT Album.AlbumID, Album.Title, Genre.Genre FROM Album LEFT JOIN Genre ON "
                          "Album.PrimaryGenreID = Genre.GenreID;");
}

}  // namespace

QStringList RunTrackDetailsStatements() {
    return {AlbumTrackDetailsSql(),   AlbumTrackArtistsSql(),   AlbumTrackArtistLinksSql(),
            AlbumArtistLinksSql(),    PersonNamesSql(),         RoleNamesSql(),
            AllTrackArtistLinksSql(), AllAlbumArtistLinksSql(), AllTrackIDsSql()};
}

namespace {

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

// A row without a key is never found by a join.
bool TRunTrackDetails::TKeyedNames::Read(DAODatabase& db, const QString& sql) {
    const auto rs = db.OpenRecordset(sql, dbOpenDynaset);
    DAOFields& fields = rs->GetFields();
    qint64 lowest = 0, highest = 0;
    for (; !rs->GetEOF(); rs->MoveNext()) {
        const DAOValue key = fields.GetItem(0).GetValue();
        if (key.isNull())
            continue;
        if (key.type() != DAOValue::Type::Integer || sparse_.contains(key.toInt64()))
            return false;
        sparse_.insert(key.toInt64(), VariantToText(fields.GetItem(1).GetValue().toVariant()));
        lowest = std::min(lowest, key.toInt64());
        highest = std::max(highest, key.toInt64());
    }
    dense_ = lowest >= 0 && highest < 4 * qint64(sparse_.size()) + 1024;
    if (!dense_)
        return true;
    byKey_.resize(size_t(highest) + 1);
    for (auto name = sparse_.cbegin(); name != sparse_.cend(); ++name) byKey_[size_t(name.key())] = name.value();
    sparse_.clear();
    return true;
}

const QString* TRunTrackDetails::TKeyedNames::Find(qint64 key) const {
    if (!dense_) {
        const auto name = sparse_.constFind(key);
        return name == sparse_.constEnd() ? nullptr : &*name;
    }
    if (key < 0 || key >= qint64(byKey_.size()) || !byKey_[size_t(key)])
        return nullptr;
    return &*byKey_[size_t(key)];
}

bool TRunTrackDetails::readNames() {
    try {
        return people_.Read(db_, PersonNamesSql()) && roles_.Read(db_, RoleNamesSql());
    } catch (const std::exception&) {
        return false;  // read as the album's own statements read them
    }
}

// The person and role of one link as the artist statements' joins give them:
// a link to nobody adds nothing, a role that is not named is empty. False
// when a key is not a whole number, which the names are not kept by.
bool TRunTrackDetails::addLink(const DAOValue& person, const DAOValue& role, std::vector<Link>& links) const {
    if ((!person.isNull() && person.type() != DAOValue::Type::Integer) ||
        (!role.isNull() && role.type() != DAOValue::Type::Integer))
        return false;
    const QString* name = person.isNull() ? nullptr : people_.Find(person.toInt64());
    if (name)
        links.push_back({name, role.isNull() ? nullptr : roles_.Find(role.toInt64())});
    return true;
}

// JoinArtistsByRoles of the links' names and roles. Most tracks have one
// artist in no role, whose name is the text.
QString TRunTrackDetails::joinLinks(std::span<const Link> links) {
    if (links.size() == 1 && (!links.front().role || links.front().role->isEmpty()))
        return *links.front().name;
    static const QString noRole;
    return JoinArtistsByRoles(
        qsizetype(links.size()), [links](qsizetype i) -> const QString& { return *links[size_t(i)].name; },
        [links](qsizetype i) -> const QString& { return links[size_t(i)].role ? *links[size_t(i)].role : noRole; },
        kSeparators);
}

// The links of every key of a link table, as addLink takes them, kept in
// the table's order key by key. False when a key is not a whole number.
bool TRunTrackDetails::TKeyedLinks::Read(DAODatabase& db, const QString& sql, const TRunTrackDetails& details) {
    std::vector<std::pair<qint64, Link>> keyed;
    std::vector<Link> one;
    bool usable = true;
    db.ForEachRow(sql, {}, [&](const std::vector<DAOValue>& row) {
        if (!usable || row[0].isNull())
            return;  // a link without a key is never found by a join
        one.clear();
        usable = row[0].type() == DAOValue::Type::Integer && details.addLink(row[1], row[2], one);
        if (usable && !one.empty())
            keyed.emplace_back(row[0].toInt64(), one.front());
    });
    if (!usable)
        return false;
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    keys_.reserve(keyed.size());
    links_.reserve(keyed.size());
    for (const auto& [key, link] : keyed) {
        keys_.push_back(key);
        links_.push_back(link);
    }
    return true;
}

std::span<const TRunTrackDetails::Link> TRunTrackDetails::TKeyedLinks::Of(qint64 key) const {
    const auto [first, last] = std::equal_range(keys_.cbegin(), keys_.cend(), key);
    return {links_.data() + (first - keys_.cbegin()), size_t(last - first)};
}

// Whether the track table keys each track once: the album's join then gives
// each track's links once, as they are kept by track.
bool TRunTrackDetails::tracksKeyedOnce() {
    std::vector<qint64> ids;
    bool integers = true;
    db_.ForEachRow(AllTrackIDsSql(), {}, [&](const std::vector<DAOValue>& row) {
        if (row[0].isNull())
            return;
        integers = integers && row[0].type() == DAOValue::Type::Integer;
        ids.push_back(row[0].toInt64());
    });
    std::sort(ids.begin(), ids.end());
    return integers && std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

// The links of every track and album, read once for the run where they can
// stand for the album statements' joins.
bool TRunTrackDetails::readAllLinks() {
    try {
        return tracksKeyedOnce() && trackLinks_.Read(db_, AllTrackArtistLinksSql(), *this) &&
               albumLinks_.Read(db_, AllAlbumArtistLinksSql(), *this);
    } catch (const std::exception&) {
        return false;  // read album by album
    }
}

bool TRunTrackDetails::namesRead() {
    if (names_ == Names::Unread) {
        names_ = readNames() ? Names::Read : Names::Unusable;
        if (names_ == Names::Read)
            allLinks_ = readAllLinks();
    }
    return names_ == Names::Read;
}

// Each track's artist text from the album's own links statement, joined
// from its artists' names and roles in the order of their links; only tracks
// with artists have one. The links come track by track; should a track's
// links not follow each other, the album is read by ReadAlbumTrackDetails.
bool TRunTrackDetails::readTrackArtists(int AlbumID, QHash<int, QString>& artists) {
    std::unique_ptr<DAORecordset> rows;
    try {
        rows = db_.OpenRecordset(AlbumTrackArtistLinksSql(), dbOpenDynaset, {DAOValue::fromInteger(AlbumID)});
    } catch (const std::exception&) {
        return false;
    }
    QSet<int> tracksSeen;
    int track = 0;
    std::vector<Link> links;
    const auto finishTrack = [&] {
        if (!links.empty())
            artists.insert(track, joinLinks(links));
        links.clear();
    };
    DAOFields& fields = rows->GetFields();
    for (; !rows->GetEOF(); rows->MoveNext()) {
        const int id = fields.GetItem(0).GetValue().toInt();
        if (tracksSeen.isEmpty() || id != track) {
            finishTrack();
            if (tracksSeen.contains(id))
                return false;
            tracksSeen.insert(id);
            track = id;
        }
        if (!addLink(fields.GetItem(1).GetValue(), fields.GetItem(2).GetValue(), links))
            return false;
    }
    finishTrack();
    return true;
}

// The track's artist text, or the album's when the track has no artists.
QString TRunTrackDetails::trackArtist(int TrackID, const QHash<int, QString>& albumTrackArtists,
                                      const QString& albumArtist) const {
    if (allLinks_) {
        const std::span<const Link> links = trackLinks_.Of(TrackID);
        return links.empty() ? albumArtist : joinLinks(links);
    }
    return albumTrackArtists.value(TrackID, albumArtist);
}

// GetAlbumArtists from the album's links and the names read for the run.
QString TRunTrackDetails::albumArtists(int AlbumID) {
    if (allLinks_) {
        const std::span<const Link> links = albumLinks_.Of(AlbumID);
        return links.empty() ? QString() : joinLinks(links);
    }
    std::unique_ptr<DAORecordset> rows;
    try {
        rows = db_.OpenRecordset(AlbumArtistLinksSql(), dbOpenDynaset, {DAOValue::fromInteger(AlbumID)});
    } catch (const std::exception&) {
        return GetAlbumArtists(db_, AlbumID, kSeparators);
    }
    std::vector<Link> links;
    DAOFields& fields = rows->GetFields();
    for (; !rows->GetEOF(); rows->MoveNext())
        if (!addLink(fields.GetItem(0).GetValue(), fields.GetItem(1).GetValue(), links))
            return GetAlbumArtists(db_, AlbumID, kSeparators);
    return links.empty() ? QString() : joinLinks(links);
}

bool TRunTrackDetails::Read(const TAlbumItem& Album, const QHash<int, TTrackHeading>& Headings,
                            QHash<int, TTrackDetails>& Details) {
    const int AlbumID = Album.AlbumID();
    QHash<int, QString> artists;  // read per album when the run's links cannot stand for it
    if (!namesRead() || (!allLinks_ && !readTrackArtists(AlbumID, artists)))
        return ReadAlbumTrackDetails(db_, AlbumID, Details);
    const QString albumArtist = albumArtists(AlbumID);
    Details.clear();
    Details.reserve(Headings.size());
    for (auto heading = Headings.cbegin(); heading != Headings.cend(); ++heading) {
        TTrackDetails d;
        d.TrackID = heading.key();
        d.AlbumID = AlbumID;
        d.Title = heading->Title;
        d.Seconds = heading->Seconds;
        d.TrackNo = heading->TrackNo;
        d.Album = Album.Title();
        d.Genre = Album.Genre();
        d.AlbumArtist = albumArtist;
        d.Artist = trackArtist(d.TrackID, artists, albumArtist);
        Details.insert(d.TrackID, std::move(d));
    }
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
