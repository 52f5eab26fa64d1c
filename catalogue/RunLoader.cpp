#include "catalogue/RunLoader.h"

TRunLoader::TRunLoader(DAODatabase& db, const TCatalogueFolders& folders) : db_(db), folders_(folders) {}

void TRunLoader::ReadTables() { db_.LoadTablesFor(AlbumRunStatements()); }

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

bool TRunLoader::LoadAlbum(int AlbumID, TAlbumItem& Album) {
    if (albums_ == Mode::ReadWhatIsUsed)
        return LoadAlbumWithoutLookups(db_, AlbumID, Album, folders_);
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

bool TRunLoader::LoadTrackPath(int AlbumID, int TrackID, QString& AudioFilename) {
    if (tracks_ != Mode::ReadWhatIsUsed) {
        const bool loaded = loadTrackFully(TrackID, AudioFilename);
        if (loaded && tracks_ == Mode::Probing)
            tracks_ = trackLookupsRun(TrackID) ? Mode::ReadWhatIsUsed : Mode::Full;
        return loaded;
    }
    if (AlbumID != pathsAlbumID_) {
        pathsAlbumID_ = AlbumID;
        pathsRead_ = ReadAlbumTrackPaths(db_, AlbumID, paths_, folders_);
    }
    const auto found = pathsRead_ ? paths_.constFind(TrackID) : paths_.constEnd();
    if (found == paths_.constEnd())
        return loadTrackFully(TrackID, AudioFilename);
    AudioFilename = *found;
    return true;
}
