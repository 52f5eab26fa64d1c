#pragma once
// What a playlist entry can tell of its track beyond the file: title, artist
// text, playing time, track number and the album's title, artist and genre.
// Read per album for album runs, and for catalogue playlists (whose host
// export gives only paths) found by the track's audio file.

#include "catalogue/ZEMsql.h"

#include <QHash>
#include <optional>
#include <span>
#include <vector>

struct TTrackDetails {
    int TrackID = 0;
    int AlbumID = 0;
    QString Title;
    QString Artist;  // the track's artists, else the album's
    int Seconds = -1;
    int TrackNo = -1;
    QString Album;
    QString AlbumArtist;
    QString Genre;
};

// The tracks of one album by track ID, with their artist texts joined as
// LoadTrack joins them. False when a statement cannot be run.
bool ReadAlbumTrackDetails(DAODatabase& CATdatabase, int AlbumID, QHash<int, TTrackDetails>& Details);

// ReadAlbumTrackDetails for the albums of a run, from what the run has read
// already: the album's record and the headings its track listing gave. The
// artists of the album's tracks come from their links alone, with the names
// of people and roles read once (so one reader serves one run, over tables
// that stay as they are). Where its own statements cannot run, or the names
// do not key their rows uniquely as the links need, it is ReadAlbumTrackDetails.
// The statements TRunTrackDetails makes, so a run can read their tables
// with its own.
QStringList RunTrackDetailsStatements();

class TRunTrackDetails {
public:
    explicit TRunTrackDetails(DAODatabase& db) : db_(db) {}
    bool Read(const TAlbumItem& Album, const QHash<int, TTrackHeading>& Headings, QHash<int, TTrackDetails>& Details);

private:
    // The names of a lookup table by their whole-number key, as a join on the
    // key finds them; in a plain array where the keys are dense, as a
    // catalogue's are.
    class TKeyedNames {
    public:
        // False when a key is not a whole number or names two rows (a join
        // would then give a link once for each).
        bool Read(DAODatabase& db, const QString& sql);
        const QString* Find(qint64 key) const;

    private:
        bool dense_ = false;
        std::vector<std::optional<QString>> byKey_;
        QHash<qint64, QString> sparse_;
    };
    struct Link {
        const QString* name;
        const QString* role;  // null: no role
    };
    // The links of a link table by their whole-number key.
    class TKeyedLinks {
    public:
        bool Read(DAODatabase& db, const QString& sql, const TRunTrackDetails& details);
        std::span<const Link> Of(qint64 key) const;

    private:
        std::vector<qint64> keys_;  // ascending
        std::vector<Link> links_;   // one for each key
    };

    bool readNames();
    bool namesRead();
    bool tracksKeyedOnce();
    bool readAllLinks();
    bool readTrackArtists(int AlbumID, QHash<int, QString>& artists);
    QString trackArtist(int TrackID, const QHash<int, QString>& albumTrackArtists, const QString& albumArtist) const;
    QString albumArtists(int AlbumID);
    bool addLink(const DAOValue& person, const DAOValue& role, std::vector<Link>& links) const;
    static QString joinLinks(std::span<const Link> links);

    DAODatabase& db_;
    enum class Names { Unread, Read, Unusable } names_ = Names::Unread;
    TKeyedNames people_;
    TKeyedNames roles_;
    bool allLinks_ = false;
    TKeyedLinks trackLinks_;
    TKeyedLinks albumLinks_;
};

// Finds a track by its audio file's path as the host exports it. The
// catalogue's audio links are read at the first lookup; the same path with
// other separators or another case (the host runs on Windows) is the same file.
class TTrackFinder {
public:
    TTrackFinder(DAODatabase& db, const TCatalogueFolders& folders) : db_(db), folders_(folders) {}
    std::optional<TTrackDetails> Find(const QString& audioPath);

private:
    void read();
    static QString keyOf(const QString& path);

    DAODatabase& db_;
    TCatalogueFolders folders_;
    bool read_ = false;
    QHash<QString, int> trackByPath_;
    QHash<int, TTrackDetails> tracks_;  // without artists until found
    QHash<int, QString> albumArtists_;
};
