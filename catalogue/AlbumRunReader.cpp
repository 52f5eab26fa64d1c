#include "catalogue/AlbumRunReader.h"

#include <QThread>

#include <algorithm>
#include <cassert>

namespace {

constexpr qsizetype AlbumsReadAhead = 8;
// A run over at most this part of the albums reads their rows only; for more,
// reading the tables whole (and keeping them for later runs) costs no more.
constexpr int RowScopeShare = 4;

}  // namespace

TAlbumRunReader::TAlbumRunReader(DAODatabase& db, const TCatalogueFolders& folders) : db_(db), folders_(folders) {
    pictureWork_.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

TAlbumRunReader::~TAlbumRunReader() {
    pictureWork_.waitForDone();
    Release();
}

QStringList TAlbumRunReader::Statements(const TAlbumRunNeeds& needs) {
    QStringList statements = AlbumRunWalkStatements(needs.TrackDetails);
    if (needs.TrackDetails)
        statements << RunTrackDetailsStatements();
    if (needs.AlbumArtist)
        statements << AlbumArtistsStatement();
    return statements;
}

void TAlbumRunReader::ReadTables(const TAlbumRunNeeds& needs, const QList<int>* only) {
    needs_ = needs;
    const QStringList statements = Statements(needs);
    int albums = 0;
    if (only) {
        try {
            albums = CountAllAlbums(db_);
        } catch (const std::exception&) {
            // the statements that need the albums say what is wrong
        }
    }
    if (!only || db_.HoldsTablesFor(statements) || qsizetype(only->size()) * RowScopeShare > albums) {
        db_.LoadTablesFor(statements);
        return;
    }
    ReadAlbumRunRows(db_, *only);
    rowScope_ = true;
}

void TAlbumRunReader::Release() {
    if (!rowScope_)
        return;
    db_.EndRowScope();
    rowScope_ = false;
}

void TAlbumRunReader::Prepare(const QList<int>& AlbumIDs) {
    if (!AlbumIDs.isEmpty())
        decideLookups(AlbumIDs.front());
    expected_ = AlbumIDs;
    nextExpected_ = 0;
    ahead_.clear();
    runDetails_.emplace(db_);
}

// The lookups can be skipped where their statements run on the tables'
// shapes and the tables read. Tables only the lookups read are read here for
// the first album aside, where the run has not read them: a damaged one is
// then read whole, so that it is known before the run writes anything.
void TAlbumRunReader::decideLookups(int FirstAlbumID) {
    skipAlbumLookups_ = db_.Prepares(AlbumLookupStatements());
    skipTrackLookups_ = db_.Prepares(TrackLoadStatements());
    if (rowScope_ || db_.HoldsTablesFor(AlbumRunStatements()))
        return;
    if (!skipAlbumLookups_ || !skipTrackLookups_ || !lookupTablesReadAside(FirstAlbumID))
        db_.LoadTablesFor(AlbumRunStatements());
}

bool TAlbumRunReader::lookupTablesReadAside(int AlbumID) {
    struct EndScope {
        DAODatabase& db;
        ~EndScope() { db.EndRowScope(); }
    } endScope{db_};
    try {
        ReadAlbumRunRows(db_, {AlbumID});
    } catch (const std::exception&) {
        return false;
    }
    return db_.TableFailures().isEmpty();
}

// ---- reading an album ------------------------------------------------------

std::optional<TReadFailure> TAlbumRunReader::attempt(const std::function<bool()>& read) const {
    try {
        if (read())
            return std::nullopt;
        return TReadFailure{db_.LastError()};
    } catch (const std::exception& e) {
        return TReadFailure{QString::fromUtf8(e.what())};
    }
}

TRunAlbum TAlbumRunReader::Read(int AlbumID) {
    TRunAlbum read;
    read.AlbumID = AlbumID;
    read.RecordFailure = attempt([&] { return loadAlbum(AlbumID, read.Album); });
    if (read.RecordFailure)
        return read;
    QList<int> trackIDs;
    read.TracksFailure = attempt([&] { return listTracks(AlbumID, trackIDs); });
    if (read.TracksFailure)
        return read;
    if (needs_.Folder) {
        read.FolderFailure = attempt([&] { return albumFolder(AlbumID, read.Folder); });
        if (read.FolderMissing())
            return read;
    }
    readDetails(read);
    read.Tracks.reserve(trackIDs.size());
    for (const int trackID : trackIDs) {
        TRunTrack track;
        track.TrackID = trackID;
        track.Failure = attempt([&] { return loadTrackPath(trackID, track.AudioFilename); });
        read.Tracks.append(std::move(track));
    }
    return read;
}

TAlbumRunReader::AlbumAhead TAlbumRunReader::startAlbum(int AlbumID) {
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
    if (picture.kind == TAlbumPicture::Kind::None || !needs_.Picture) {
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
void TAlbumRunReader::readAhead() {
    if (qsizetype(ahead_.size()) > AlbumsReadAhead / 2)
        return;
    while (qsizetype(ahead_.size()) < AlbumsReadAhead && nextExpected_ < expected_.size())
        ahead_.push_back(startAlbum(expected_[nextExpected_++]));
}

// The album read ahead, with LoadAlbum's result, when it is the one asked
// for. When it is not, the run no longer follows the expected order and
// nothing more is read ahead.
std::optional<bool> TAlbumRunReader::takeAlbumAhead(int AlbumID, TAlbumItem& Album) {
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

bool TAlbumRunReader::loadAlbum(int AlbumID, TAlbumItem& Album) {
    if (skipAlbumLookups_) {
        if (const std::optional<bool> loaded = takeAlbumAhead(AlbumID, Album))
            return *loaded;
        return LoadAlbumWithoutLookups(db_, AlbumID, Album, folders_);
    }
    return LoadAlbum(db_, AlbumID, Album, folders_);  // raises as LoadAlbum does
}

// The album's listing with its paths (and headings), kept for its tracks;
// through OpenAlbumTracks when that statement cannot run (each track's path
// then comes from its own load).
bool TAlbumRunReader::listTracks(int AlbumID, QList<int>& TrackIDs) {
    if (readListing(AlbumID, TrackIDs))
        return true;
    std::unique_ptr<DAORecordset> tracks;
    if (!OpenAlbumTracks(db_, tracks, AlbumID))
        return false;
    TrackIDs.clear();
    for (const DAOValue& id : tracks->ColumnValues(QStringLiteral("TrackID"))) TrackIDs << id.toInt();
    return true;
}

bool TAlbumRunReader::readListing(int AlbumID, QList<int>& TrackIDs) {
    pathsRead_ = ReadAlbumTrackPaths(db_, AlbumID, TrackIDs, paths_, folders_,
                                     needs_.TrackDetails ? &headings_ : nullptr, &listedFolder_);
    return pathsRead_;
}

// GetAlbumFolder's answer, from the listing when its audio links all name one folder.
bool TAlbumRunReader::albumFolder(int AlbumID, QString& Folder) {
    if (pathsRead_ && listedFolder_.agreed)
        Folder = ListedAlbumFolder(listedFolder_, folders_);
    else
        GetAlbumFolder(db_, AlbumID, Folder, folders_);
    return true;
}

// Titles, artists and times for extended formats, and the album's artist for
// a file-name template; the designed output reads none of them.
void TAlbumRunReader::readDetails(TRunAlbum& read) {
    if (needs_.TrackDetails) {
        assert(runDetails_ && "the reader is prepared before it reads");
        const bool done = pathsRead_ ? runDetails_->Read(read.Album, headings_, read.Details)
                                     : ReadAlbumTrackDetails(db_, read.AlbumID, read.Details);
        if (!done)
            read.Details.clear();
    }
    if (!read.Details.isEmpty())
        read.AlbumArtist = read.Details.cbegin()->AlbumArtist;
    else if (needs_.AlbumArtist)
        read.AlbumArtist = GetAlbumArtists(db_, read.AlbumID, QStringLiteral(",&"));
}

bool TAlbumRunReader::loadTrackPath(int TrackID, QString& AudioFilename) {
    if (!skipTrackLookups_)
        return loadTrackFully(TrackID, AudioFilename);
    const auto found = pathsRead_ ? paths_.constFind(TrackID) : paths_.constEnd();
    if (found == paths_.constEnd())
        return loadTrackFully(TrackID, AudioFilename);
    AudioFilename = *found;
    return true;
}

bool TAlbumRunReader::loadTrackFully(int TrackID, QString& AudioFilename) {
    TTrackItem track;
    if (!LoadTrack(db_, TrackID, track, folders_))
        return false;
    AudioFilename = track.AudioFilename();
    return true;
}
