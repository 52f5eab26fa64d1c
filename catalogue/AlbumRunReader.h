#pragma once
// What an album run reads of the catalogue, handed out as one plain value
// per album: the album's record with its cover, its tracks in disc and track
// order with their audio paths, and, as the run needs them, the album's audio
// folder, its artist text and the tracks' details. Results and failures are
// those of the designed loaders (LoadAlbum, LoadTrack, GetAlbumFolder), which
// stay the reference.
//
// The designed loaders also look up artists, credits and video counts, which
// a run never reads. Whether such a lookup can run does not depend on the
// album or track: its statements run on the catalogue's tables or they do
// not. The reader decides it once, when it is prepared, from the tables'
// shapes (and, for tables the run would not read otherwise, from reading the
// first album's rows of them, so a damaged one is known before anything is
// written). Where the lookups can run it reads only what the run uses: the
// album rows, one statement listing an album's tracks with their paths (and
// headings), the pictures; where they cannot, every album and track goes
// through the designed loaders and fails as they fail.
//
// Albums are read a few ahead of the run, and the pictures' file work (the
// copy and its measuring) is done beside it, on another thread.

#include "catalogue/TrackDetails.h"
#include "catalogue/ZEMsql.h"

#include <QHash>
#include <QList>
#include <QThreadPool>

#include <deque>
#include <exception>
#include <future>
#include <optional>

// What a run needs of each album beyond its record and its tracks' paths.
struct TAlbumRunNeeds {
    bool Folder = false;        // the album's audio folder (a playlist beside the audio)
    bool TrackDetails = false;  // titles, artists and times (extended formats)
    bool AlbumArtist = false;   // the album's artist text (a file-name template)
    bool Picture = true;        // the album's picture copied and measured (a device sync needs none)
};

// A read that failed, with why (the engine's reason or what was raised;
// empty when the record is not there).
struct TReadFailure {
    QString Cause;
};

struct TRunTrack {
    int TrackID = 0;
    QString AudioFilename;
    std::optional<TReadFailure> Failure;  // the track could not be read
};

// One album as the run reads it. Each step is read only when those before it
// succeeded, as the run uses them: no tracks without the record, no folder
// without the tracks, no details or paths without the folder a playlist
// beside the audio needs.
struct TRunAlbum {
    int AlbumID = 0;
    std::optional<TReadFailure> RecordFailure;
    TAlbumItem Album;
    std::optional<TReadFailure> TracksFailure;
    std::optional<TReadFailure> FolderFailure;
    QString Folder;  // the folder of its first audio link, ending with a separator; "" when none
    QString AlbumArtist;
    QHash<int, TTrackDetails> Details;  // by track ID; empty when they cannot be read
    QList<TRunTrack> Tracks;

    bool FolderMissing() const { return FolderFailure || Folder.isEmpty(); }
};

class TAlbumRunReader {
public:
    TAlbumRunReader(DAODatabase& db, const TCatalogueFolders& folders);
    ~TAlbumRunReader();
    TAlbumRunReader(const TAlbumRunReader&) = delete;
    TAlbumRunReader& operator=(const TAlbumRunReader&) = delete;

    // The statements the reader makes when the lookups can run, with
    // `needs`; a run reads their tables with those of its output.
    static QStringList Statements(const TAlbumRunNeeds& needs);

    // Reads the tables a run with these needs uses, each once: for a run
    // over `only` these albums, when they are a small part of the catalogue,
    // their rows only, into a row scope of the database that lasts until
    // Release.
    void ReadTables(const TAlbumRunNeeds& needs, const QList<int>* only = nullptr);
    // Decides whether the lookups can run and expects the albums in this order.
    void Prepare(const QList<int>& AlbumIDs);
    void Release();

    // The album as the run uses it.
    TRunAlbum Read(int AlbumID);

    // Whether the lookups are skipped (for albums and for tracks).
    bool SkipsAlbumLookups() const { return skipAlbumLookups_; }
    bool SkipsTrackLookups() const { return skipTrackLookups_; }

private:
    struct AlbumAhead {
        int albumID = 0;
        bool loaded = false;
        std::exception_ptr failure;     // raised while reading the album
        std::future<TAlbumItem> album;  // the record once its picture is stored
    };
    void decideLookups(int FirstAlbumID);
    bool lookupTablesReadAside(int AlbumID);
    AlbumAhead startAlbum(int AlbumID);
    void readAhead();
    std::optional<bool> takeAlbumAhead(int AlbumID, TAlbumItem& Album);

    bool loadAlbum(int AlbumID, TAlbumItem& Album);
    bool listTracks(int AlbumID, QList<int>& TrackIDs);
    bool readListing(int AlbumID, QList<int>& TrackIDs);
    bool albumFolder(int AlbumID, QString& Folder);
    void readDetails(TRunAlbum& album);
    bool loadTrackPath(int TrackID, QString& AudioFilename);
    bool loadTrackFully(int TrackID, QString& AudioFilename);
    std::optional<TReadFailure> attempt(const std::function<bool()>& read) const;

    DAODatabase& db_;
    TCatalogueFolders folders_;
    TAlbumRunNeeds needs_;
    bool rowScope_ = false;
    bool skipAlbumLookups_ = false;
    bool skipTrackLookups_ = false;
    // the listing of the album being read
    bool pathsRead_ = false;
    QHash<int, QString> paths_;
    TListedFolder listedFolder_;
    QHash<int, TTrackHeading> headings_;
    std::optional<TRunTrackDetails> runDetails_;
    QList<int> expected_;
    qsizetype nextExpected_ = 0;
    std::deque<AlbumAhead> ahead_;
    QThreadPool pictureWork_;
};
