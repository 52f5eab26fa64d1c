#include "catalogue/RunLoader.h"

#include <QThread>

#include <algorithm>

namespace {

constexpr qsizetype AlbumsReadAhead = 8;
// A run over at most this part of the albums reads their rows only; for more,
// reading the tables whole (and keeping them for later runs) costs no more.
constexpr int RowScopeShare = 4;

}  // namespace

TRunLoader::TRunLoader(DAODatabase& db, const TCatalogueFolders& folders) : db_(db), folders_(folders) {
    pictureWork_.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

TRunLoader::~TRunLoader() {
    pictureWork_.waitForDone();
    ReleaseTables();
}

QStringList TRunLoader::walkStatements(const QStringList& alsoUsed) const {
    return AlbumRunWalkStatements(readsHeadings_) + alsoUsed;
}

void TRunLoader::ReadTables(const QStringList& alsoUsed) { db_.LoadTablesFor(walkStatements(alsoUsed)); }

void TRunLoader::ReadTablesFor(const QList<int>& AlbumIDs, const QStringList& alsoUsed) {
    int albums = 0;
    try {
        albums = CountAllAlbums(db_);
    } catch (const std::exception&) {
        // the statements that need the albums say what is wrong
    }
    if (db_.HoldsTablesFor(walkStatements(alsoUsed)) || qsizetype(AlbumIDs.size()) * RowScopeShare > albums) {
        ReadTables(alsoUsed);
        return;
    }
    ReadAlbumRunRows(db_, AlbumIDs);
    rowScope_ = true;
}

void TRunLoader::ReleaseTables() {
    if (!rowScope_)
        return;
    db_.EndRowScope();
    rowScope_ = false;
}

// ---- albums --------------------------------------------------------------

// The lookups LoadAlbum may make beside the one its record's options chose.
bool TRunLoader::albumLookupsRun(int AlbumID) {
    try {
        GetAlbumArtists(db_, AlbumID, QStringLiteral(",&"));
        GetAlbumArtistsBySeparator(db_, AlbumID, QStringLiteral(","));
        CountAlbumVideos(db_, AlbumID);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TRunLoader::ExpectAlbums(const QList<int>& AlbumIDs) {
    expected_ = AlbumIDs;
    nextExpected_ = 0;
    ahead_.clear();
}

TRunLoader::AlbumAhead TRunLoader::startAlbum(int AlbumID) {
    AlbumAhead ahead;
    ahead.albumID = AlbumID;
    TAlbumItem album;
    TAlbumPicture picture;
    try {
        ahead.loaded = LoadAlbumWithoutLookups(db_, AlbumID, album, folders_, &picture);
    } catch (...) {
        ahead.failure = std::current_exception();
        return ahead;
    }
    auto stored = std::make_shared<std::promise<TAlbumItem>>();
    ahead.album = stored->get_future();
    if (picture.kind == TAlbumPicture::Kind::None) {
        stored->set_value(album);
        return ahead;
    }
    pictureWork_.start([stored, picture, album]() mutable {
        try {
            StoreAlbumPicture(picture, album);
            stored->set_value(album);
        } catch (...) {
            stored->set_exception(std::current_exception());
        }
    });
    return ahead;
}

// Refilled half a window at a time, so the picture worker is woken once for
// several albums rather than once for each.
void TRunLoader::readAhead() {
    if (qsizetype(ahead_.size()) > AlbumsReadAhead / 2)
        return;
    while (qsizetype(ahead_.size()) < AlbumsReadAhead && nextExpected_ < expected_.size())
        ahead_.push_back(startAlbum(expected_[nextExpected_++]));
}

// The album read ahead, with LoadAlbum's result, when it is the one asked
// for. When it is not, the run no longer follows the expected order and
// nothing more is read ahead.
std::optional<bool> TRunLoader::takeAlbumAhead(int AlbumID, TAlbumItem& Album) {
    readAhead();
    if (ahead_.empty() || ahead_.front().albumID != AlbumID) {
        ahead_.clear();
        expected_.clear();
        return std::nullopt;
    }
    AlbumAhead next = std::move(ahead_.front());
    ahead_.pop_front();
    readAhead();
    if (next.failure)
        std::rethrow_exception(next.failure);
    if (next.loaded)
        Album = next.album.get();  // raises what the picture step raised
    return next.loaded;
}

// The lookups of the first album and of its first track, tried on their
// own rows in a row scope. Where they run, the modes move on as the full
// loads would move them; where they do not, the tables are read whole now,
// so a table that cannot be read is known before the run writes anything,
// and the full loads that follow fail as they fail.
void TRunLoader::ProbeLookups(const QList<int>& AlbumIDs) {
    if (AlbumIDs.isEmpty() || rowScope_ || albums_ != Mode::Probing || tracks_ != Mode::Probing ||
        db_.HoldsTablesFor(AlbumRunStatements()))
        return;
    probeLookupsAside(AlbumIDs.front());
    if (albums_ == Mode::Probing || tracks_ == Mode::Probing)
        db_.LoadTablesFor(AlbumRunStatements());
}

void TRunLoader::probeLookupsAside(int AlbumID) {
    struct EndScope {
        DAODatabase& db;
        ~EndScope() { db.EndRowScope(); }
    } endScope{db_};
    try {
        ReadAlbumRunRows(db_, {AlbumID});
    } catch (const std::exception&) {
        return;
    }
    if (albumLookupsRun(AlbumID))
        albums_ = Mode::ReadWhatIsUsed;
    std::unique_ptr<DAORecordset> tracks;
    if (!OpenAlbumTracks(db_, tracks, AlbumID) || tracks->GetEOF())
        return;
    const int first = tracks->GetCollect(QStringLiteral("TrackID")).toInt();
    QString path;
    try {
        if (loadTrackFully(first, path) && trackLookupsRun(first))
            tracks_ = Mode::ReadWhatIsUsed;
    } catch (const std::exception&) {
        // the track's own load fails the same way
    }
}

bool TRunLoader::LoadAlbum(int AlbumID, TAlbumItem& Album) {
    if (albums_ == Mode::ReadWhatIsUsed) {
        if (const std::optional<bool> loaded = takeAlbumAhead(AlbumID, Album))
            return *loaded;
        return LoadAlbumWithoutLookups(db_, AlbumID, Album, folders_);
    }
    if (nextExpected_ < expected_.size() && expected_[nextExpected_] == AlbumID)
        ++nextExpected_;
    const bool loaded = ::LoadAlbum(db_, AlbumID, Album, folders_);  // raises as LoadAlbum does
    if (loaded && albums_ == Mode::Probing)
        albums_ = albumLookupsRun(AlbumID) ? Mode::ReadWhatIsUsed : Mode::Full;
    return loaded;
}

// ---- tracks --------------------------------------------------------------

// The lookups LoadTrack may make beside those its record's options and the
// track's data chose.
bool TRunLoader::trackLookupsRun(int TrackID) {
    try {
        QString first, others;
        GetTrackArtists(db_, TrackID, QStringLiteral(",&"));
        GetTrackArtistsSplit(db_, TrackID, QStringLiteral(",&"), first, others);
        GetTrackArtistsBySeparator(db_, TrackID, QStringLiteral(","));
        GetTrackCustom04(db_, TrackID);
        GetSubtitles(db_, TrackID);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TRunLoader::loadTrackFully(int TrackID, QString& AudioFilename) {
    TTrackItem track;
    if (!LoadTrack(db_, TrackID, track, folders_))
        return false;
    AudioFilename = track.AudioFilename();
    return true;
}

// The album's listing with its paths (and headings), kept for its tracks.
bool TRunLoader::readListing(int AlbumID, QList<int>& TrackIDs) {
    pathsAlbumID_ = AlbumID;
    pathsRead_ = ReadAlbumTrackPaths(db_, AlbumID, TrackIDs, paths_, folders_, readsHeadings_ ? &headings_ : nullptr,
                                     &listedFolder_);
    return pathsRead_;
}

bool TRunLoader::ListAlbumTracks(int AlbumID, QList<int>& TrackIDs) {
    if (readListing(AlbumID, TrackIDs))
        return true;
    std::unique_ptr<DAORecordset> tracks;
    if (!OpenAlbumTracks(db_, tracks, AlbumID))
        return false;
    TrackIDs.clear();
    for (const DAOValue& id : tracks->ColumnValues(QStringLiteral("TrackID"))) TrackIDs << id.toInt();
    return true;
}

bool TRunLoader::LoadTrackPath(int AlbumID, int TrackID, QString& AudioFilename) {
    if (tracks_ != Mode::ReadWhatIsUsed) {
        const bool loaded = loadTrackFully(TrackID, AudioFilename);
        if (loaded && tracks_ == Mode::Probing)
            tracks_ = trackLookupsRun(TrackID) ? Mode::ReadWhatIsUsed : Mode::Full;
        return loaded;
    }
    if (AlbumID != pathsAlbumID_) {
        QList<int> tracks;
        readListing(AlbumID, tracks);
    }
    const auto found = pathsRead_ ? paths_.constFind(TrackID) : paths_.constEnd();
    if (found == paths_.constEnd())
        return loadTrackFully(TrackID, AudioFilename);
    AudioFilename = *found;
    return true;
}

bool TRunLoader::ListedAlbumFolder(int AlbumID, QString& Folder) const {
    if (!pathsRead_ || pathsAlbumID_ != AlbumID || !listedFolder_.agreed)
        return false;
    Folder = ::ListedAlbumFolder(listedFolder_, folders_);
    return true;
}
