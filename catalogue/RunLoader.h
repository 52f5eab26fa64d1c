#pragma once
// What a playlist run reads of the catalogue: an album's record with its
// picture step, and the audio paths of its tracks.
//
// LoadAlbum and LoadTrack also look up artists, credits and video counts,
// which a run never reads. Whether such a lookup can run at all does not
// depend on the album or track it is made for: its statement runs on the
// catalogue's tables or it does not. So the loader makes the full loads,
// lookups and all, until one album and one track have loaded and every
// lookup statement has run once; from then on it reads only what the run
// uses. Should a lookup fail, every album or track goes on through the full
// loaders and fails as they do. Results and failures are those of LoadAlbum
// and LoadTrack.
//
// The tables only the lookups read (credits, people, subtitles, videos) are
// as large as the track table. So a run reads its tables without them, and
// ProbeLookups tries the lookups on the first album's rows alone, read aside
// into a row scope; only when they cannot run there are the tables read whole.

#include "catalogue/ZEMsql.h"

#include <QHash>
#include <QList>
#include <QThreadPool>

#include <deque>
#include <exception>
#include <future>
#include <optional>

class TRunLoader {
public:
    TRunLoader(DAODatabase& db, const TCatalogueFolders& folders);

    ~TRunLoader();
    // Reads the tables that the run's albums and tracks use once the lookups
    // are known to run, with those of `alsoUsed` (statements the run's output
    // makes), each once.
    void ReadTables(const QStringList& alsoUsed = {});
    // For a run over these albums only: when the tables are not read yet and
    // the albums are a small part of the catalogue, reads their rows only,
    // into a row scope of the database that lasts until ReleaseTables.
    void ReadTablesFor(const QList<int>& AlbumIDs, const QStringList& alsoUsed = {});
    // Once the tables are read: learns whether the lookups run, from the
    // first of these albums, before any album is loaded.
    void ProbeLookups(const QList<int>& AlbumIDs);
    void ReleaseTables();
    // The albums the run will load, in this order. Their rows and pictures
    // are then read a few albums ahead, and the pictures' file work (the copy
    // and its measuring) is done beside the run, on another thread.
    void ExpectAlbums(const QList<int>& AlbumIDs);

    // As LoadAlbum for a fresh record, as a run makes them; once the lookups
    // are known to run, `Artist` and `NumberOfVideos` are left as they were.
    bool LoadAlbum(int AlbumID, TAlbumItem& Album);
    // The album's tracks in disc and track order, read with their audio
    // paths in one statement; through OpenAlbumTracks when that statement
    // cannot run (each track's path then comes from its own load). False
    // when the tracks cannot be read.
    bool ListAlbumTracks(int AlbumID, QList<int>& TrackIDs);
    // Whether ListAlbumTracks also reads each track's heading.
    void SetReadsTrackHeadings(bool reads) { readsHeadings_ = reads; }
    // The headings of the album's tracks when its listing read them, else null.
    const QHash<int, TTrackHeading>* TrackHeadings(int AlbumID) const {
        return readsHeadings_ && pathsRead_ && pathsAlbumID_ == AlbumID ? &headings_ : nullptr;
    }
    // GetAlbumFolder's answer from the album's listing, when its audio links
    // all name one folder; false when the listing cannot tell.
    bool ListedAlbumFolder(int AlbumID, QString& Folder) const;
    // As LoadTrack for a track of the album, giving its `AudioFilename`.
    bool LoadTrackPath(int AlbumID, int TrackID, QString& AudioFilename);

    // Whether the lookups are skipped now (for albums and for tracks).
    bool SkipsAlbumLookups() const { return albums_ == Mode::ReadWhatIsUsed; }
    bool SkipsTrackLookups() const { return tracks_ == Mode::ReadWhatIsUsed; }

private:
    enum class Mode { Probing, ReadWhatIsUsed, Full };

    struct AlbumAhead {
        int albumID = 0;
        bool loaded = false;
        std::exception_ptr failure;     // raised while reading the album
        std::future<TAlbumItem> album;  // the record once its picture is stored
    };
    AlbumAhead startAlbum(int AlbumID);
    void readAhead();
    std::optional<bool> takeAlbumAhead(int AlbumID, TAlbumItem& Album);

    bool loadTrackFully(int TrackID, QString& AudioFilename);
    bool readListing(int AlbumID, QList<int>& TrackIDs);
    QStringList walkStatements(const QStringList& alsoUsed) const;
    void probeLookupsAside(int AlbumID);
    bool albumLookupsRun(int AlbumID);
    bool trackLookupsRun(int TrackID);

    DAODatabase& db_;
    TCatalogueFolders folders_;
    bool rowScope_ = false;
    Mode albums_ = Mode::Probing;
    Mode tracks_ = Mode::Probing;
    int pathsAlbumID_ = -1;
    bool pathsRead_ = false;
    QHash<int, QString> paths_;
    TListedFolder listedFolder_;
    bool readsHeadings_ = false;
    QHash<int, TTrackHeading> headings_;
    QList<int> expected_;
    qsizetype nextExpected_ = 0;
    std::deque<AlbumAhead> ahead_;
    QThreadPool pictureWork_;
};
