/*
 * Writes query playlists. A request's query, order and group become one statement, its rows become
 * TrackID and AlbumID pairs (with a group value when grouping), and each group is written as its
 * own playlist file through TPlaylistOutput. A file whose new bytes equal the existing ones is
 * left as it is. Track paths and details are read once per album and cached in paths_ and details_
 * for one Run. ReadQueryTables loads and indexes the tables that queries read, and
 * CountQueryTracks returns a count, or -1 with a described error.
 */
#include "query/QueryPlaylists.h"

#include "catalogue/TrackDetails.h"
#include "platform/PathForms.h"
#include "platform/ReplaceFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

const QString kLog = QStringLiteral("QueryPlaylists");

// Statement parameters are QString, qint64 or double: qint64 becomes an integer, double a double,
// and anything else is passed as text.
QList<DAOValue> engineValues(const QList<QVariant>& parameters) {
    QList<DAOValue> values;
    for (const QVariant& p : parameters) {
        switch (p.typeId()) {
        case QMetaType::LongLong: values << DAOValue::fromInteger(p.toLongLong()); break;
        case QMetaType::Double: values << DAOValue::fromDouble(p.toDouble()); break;
        default: values << DAOValue::fromText(p.toString()); break;
        }
    }
    return values;
}

// A query playlist is the query's answer: an existing file is replaced, never appended to.
class TReplacingReporter : public TRunReporter {
public:
    // Shares the wrapped reporter's Log and forwards every call except AskAppend.
    explicit TReplacingReporter(TRunReporter& to) : to_(to) { Log = to.Log; }
    void ShowRow(const TResultRow& row) override { to_.ShowRow(row); }
    void ShowProgress(const TRunProgress& progress) override { to_.ShowProgress(progress); }
    // Answering no to every append question makes each existing playlist file be replaced.
    bool AskAppend(const QString&) override { return false; }
    void ShowRunError(const QString& text1, const QString& text2) override { to_.ShowRunError(text1, text2); }
    bool StopRequested() const override { return to_.StopRequested(); }

private:
    TRunReporter& to_;
};

// Numbers by value, texts in any case (the same order wherever it runs).
bool groupBefore(const QString& a, const QString& b) {
    // Two numeric texts compare by value, so "9" comes before "10". Otherwise the comparison
    // ignores case, and only texts equal in any case are ordered by exact comparison, so "Jazz"
    // and "jazz" always end up in the same order.
    bool aNumber = false, bNumber = false;
    const double x = a.toDouble(&aNumber), y = b.toDouble(&bNumber);
    if (aNumber && bNumber)
        return x < y;
    const int anyCase = a.compare(b, Qt::CaseInsensitive);
    return anyCase != 0 ? anyCase < 0 : a < b;
}

}  // namespace

// Columns are read by position, matching TracksStatement: 0 TrackID, 1 AlbumID and, only when
// grouping, 2 GroupValue; rows keep the statement's order.
QList<TQueryTrack> ReadQueryTracks(DAODatabase& db, const query::Statement& statement) {
    QList<TQueryTrack> tracks;
    db.ForEachRow(statement.sql, engineValues(statement.parameters), [&tracks](const std::vector<DAOValue>& row) {
        TQueryTrack t;
        t.TrackID = row[0].toInt();
        t.AlbumID = row[1].toInt();
        if (row.size() > 2)
            t.GroupValue = row[2].toText();
        tracks << t;
    });
    return tracks;
}

namespace {

// The indexes that keep a count quick on a large catalogue: each link
// table by its person (a people comparison finds its people, then their
// tracks or albums, without walking every link), each track's album by the
// track, and, when Track was read whole by a run, the columns queries read
// of it, walked instead of its wide rows.
QList<DAOIndex> queryIndexes(const DAODatabase& db, const query::Statement& every) {
    // One index per people field on its link table: ArtistPersonID, then RoleID when the field
    // counts only some roles, then the track or album key.
    QList<DAOIndex> indexes;
    for (const query::Field& f : query::Fields()) {
        if (f.kind != query::FieldKind::People)
            continue;
        DAOIndex byPerson{QLatin1String(f.link), {QStringLiteral("ArtistPersonID")}};
        if (f.roles)
            byPerson.columns << QStringLiteral("RoleID");
        byPerson.columns << QLatin1String(f.linkKey);
        indexes << byPerson;
    }
    // The Track columns EveryFieldStatement reads. The wide index is added only when AlbumID is
    // among them, with AlbumID moved to the front and the other columns after it.
    QStringList trackColumns = db.ColumnsReadBy({every.sql}, QStringLiteral("Track"));
    // By album first, so that a walk of the albums finds each one's tracks in it.
    if (trackColumns.removeAll(QStringLiteral("AlbumID")) > 0)
        indexes << DAOIndex{QStringLiteral("Track"), QStringList{QStringLiteral("AlbumID")} + trackColumns, true};
    // The tracks a people comparison finds find their albums without their rows.
    indexes << DAOIndex{QStringLiteral("Track"), {QStringLiteral("TrackID"), QStringLiteral("AlbumID")}};
    return indexes;
}

}  // namespace

// The tables are loaded only when the database does not already hold them; the indexes are ensured
// either way.
void ReadQueryTables(DAODatabase& db) {
    const query::Statement every = query::EveryFieldStatement();
    if (!db.HoldsTablesFor({every.sql}))
        db.LoadTablesFor({every.sql});
    db.EnsureIndexes(queryIndexes(db, every));
}

// A query that does not parse gives -1, with error set to the described message; nothing is read
// from the database then.
int CountQueryTracks(DAODatabase& db, const QString& queryText, QString& error) {
    const query::ParseResult parsed = query::Parse(queryText);
    if (!parsed.ok()) {
        error = parsed.error.Describe(queryText);
        return -1;
    }
    const query::Statement s = query::CountStatement(*parsed.root);
    const auto rs = db.OpenRecordset(s.sql, dbOpenSnapshot, engineValues(s.parameters));
    return rs->GetCollect(QStringLiteral("Count")).toInt();
}

// A decade group gets an "s": value "1960" with name "Jazz" gives "Jazz - 1960s", and an empty
// name gives just "1960s".
QString GroupPlaylistName(const QString& name, const query::Field& group, const QString& value) {
    QString shown = value;
    if (QLatin1String(group.name) == QLatin1String("album.decade"))
        shown += QLatin1Char('s');
    return name.isEmpty() ? shown : name + QStringLiteral(" - ") + shown;
}

// Keeps references only, so the database, folders and reporter must outlive the run.
TQueryPlaylistRun::TQueryPlaylistRun(DAODatabase& db, const TCatalogueFolders& folders, TRunReporter& reporter)
    : db_(db), folders_(folders), reporter_(reporter) {}

// Each problem is reported as a result row and returns false. group is reset first, so a request
// without GroupBy leaves it null; GroupBy must name a groupable field, in any case.
bool TQueryPlaylistRun::prepare(const TQueryPlaylistRequest& r, query::Statement& statement,
                                const query::Field*& group) {
    const auto wrong = [this](const QString& what, const QString& text, const query::QueryError& e) {
        reporter_.AddResultRow(rkError, QStringLiteral("Error"), what + e.Describe(text), QString());
        return false;
    };
    const query::ParseResult parsed = query::Parse(r.Query);
    if (!parsed.ok())
        return wrong(QStringLiteral("The query is wrong at "), r.Query, parsed.error);
    QList<query::OrderKey> order;
    query::QueryError orderError;
    if (!r.Order.isEmpty() && !query::ParseOrder(r.Order, order, orderError))
        return wrong(QStringLiteral("The order is wrong at "), r.Order, orderError);
    group = nullptr;
    if (!r.GroupBy.isEmpty()) {
        group = query::FindField(r.GroupBy);
        if (!group || !group->groupable) {
            reporter_.AddResultRow(rkError, QStringLiteral("Error"),
                                   QStringLiteral("Playlists are grouped by one of: ") +
                                       query::GroupFieldNames().join(QStringLiteral(", ")),
                                   QString());
            return false;
        }
    }
    statement = query::TracksStatement(*parsed.root, order, group);
    return true;
}

// When prepare fails, the result comes back with started false and nothing is written.
TQueryPlaylistResult TQueryPlaylistRun::Run(const TQueryPlaylistRequest& request) {
    TQueryPlaylistResult result;
    query::Statement statement;
    const query::Field* group = nullptr;
    if (!prepare(request, statement, group))
        return result;
    db_.ForgetTablesIfChanged();
    // The caches are cleared so that nothing read by an earlier Run is used again.
    paths_.clear();
    details_.clear();
    QList<TQueryTrack> tracks;
    try {
        tracks = ReadQueryTracks(db_, statement);
    } catch (const std::exception& e) {
        reporter_.AddResultRow(rkError, QStringLiteral("Error"),
                               QStringLiteral("Failed to read the tracks: ") + QString::fromUtf8(e.what()), QString());
        return result;
    }
    result.started = true;
    reporter_.WriteToLog(kLog, QStringLiteral("%1 tracks match %2").arg(tracks.size()).arg(request.Query));
    if (tracks.isEmpty())
        reporter_.AddResultRow(rkNotice, QStringLiteral("Query"), QStringLiteral("No track matches"), request.Query);
    // Groups "Rock" and "rock" are different hash keys but give the same lower-cased file name, so
    // the second is written as "rock (2)".
    QSet<QString> taken;  // file names in the folder, in lower case
    const TPlaylistChoices choices = choicesFor(request);
    for (const Group& g : groupTracks(tracks, group != nullptr)) {
        QString name = group ? GroupPlaylistName(request.Name, *group, g.value) : request.Name;
        // Values that differ only where a file name cannot (a "/", the case)
        // still get playlists of their own.
        const auto fileOf = [&](const QString& n) {
            return TPlaylistOutput::PlaylistFileName(choices, TPlaylistOutput::TypedFileName(n), n).toLower();
        };
        const QString base = name;
        for (int n = 2; taken.contains(fileOf(name)); ++n) name = base + QStringLiteral(" (%1)").arg(n);
        taken.insert(fileOf(name));
        writePlaylist(request, name, g.tracks, result);
    }
    // With no matches and no grouping, one empty playlist is still written, replacing any old
    // file; with grouping and no matches, no file is written.
    if (tracks.isEmpty() && !group)
        writePlaylist(request, request.Name, {}, result);
    return result;
}

// Without grouping, all tracks form one group, or there are no groups when there are no tracks.
// With grouping, groups are made in order of first appearance and then stably sorted by
// groupBefore, so ties keep that order. Tracks keep the statement's order within their group, and
// one track may sit in several groups.
QList<TQueryPlaylistRun::Group> TQueryPlaylistRun::groupTracks(const QList<TQueryTrack>& tracks, bool grouped) const {
    QList<Group> groups;
    if (!grouped) {
        if (!tracks.isEmpty())
            groups.append(Group{QString(), tracks});
        return groups;
    }
    QHash<QString, qsizetype> index;
    QHash<QString, QSet<int>> seen;
    for (const TQueryTrack& t : tracks) {
        auto found = index.constFind(t.GroupValue);
        if (found == index.constEnd())
            found = index.insert(t.GroupValue, groups.size()), groups.append(Group{t.GroupValue, {}});
        // A person credited twice on an album puts its tracks in once.
        if (!seen[t.GroupValue].contains(t.TrackID)) {
            seen[t.GroupValue].insert(t.TrackID);
            groups[*found].tracks << t;
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return groupBefore(a.value, b.value); });
    return groups;
}

// Only a PrefixTo without a PrefixFrom is changed. PrefixFrom becomes the audio folder, taken as
// stored when HostPaths is set or the folder is empty, and otherwise in its local form. PrefixTo
// gets a trailing '/' when it has no separator, and is cleared when there is no audio folder.
TPlaylistChoices TQueryPlaylistRun::choicesFor(const TQueryPlaylistRequest& r) const {
    TPlaylistChoices c = r.Playlist;
    if (c.PrefixFrom.isEmpty() && !c.PrefixTo.isEmpty()) {
        // As in an album run: a rewrite without its start stands for the
        // catalogue's audio folder, in the form the lines take.
        const QString audioFolder = r.HostPaths || folders_.AudioFolder.isEmpty()
                                        ? folders_.AudioFolder
                                        : LocalFilePath(folders_, folders_.AudioFolder);
        c.PrefixFrom = platform::joinHostPath(audioFolder, QString());
        if (!platform::endsWithSeparator(c.PrefixTo))
            c.PrefixTo += QLatin1Char('/');
        if (folders_.AudioFolder.isEmpty())
            c.PrefixTo.clear();
    }
    return c;
}

// The playlist is built in full in memory first: tracks, then cover. Its encoded bytes are then
// compared with the existing file. A file that cannot be read counts as changed and is written
// again. Once built, the file is counted in files and playlists whether it is saved or left
// unchanged, while written counts only successful saves.
void TQueryPlaylistRun::writePlaylist(const TQueryPlaylistRequest& r, const QString& name,
                                      const QList<TQueryTrack>& tracks, TQueryPlaylistResult& result) {
    TReplacingReporter replacing(reporter_);
    TPlaylistOutput output(replacing);
    output.Map = folders_.Map;
    output.SelectedFolder = r.Folder;
    output.Choices = choicesFor(r);
    output.Encoding = r.Encoding;
    output.ResetCounters();
    try {
        output.OpenPlaylistFile(name);
        addTracks(output, r, tracks);
        setCover(output, tracks);
        output.PlaceCover();
        QByteArray old;
        QString error;
        const bool unchanged = QFileInfo(output.M3UFileName).isFile() &&
                               ReadFileContents(output.M3UFileName, old, error) &&
                               old == output.EncodedFile(output.Encoding);
        result.files << output.M3UFileName;
        ++result.playlists;
        if (unchanged) {
            ++result.unchanged;
            output.ReleaseTrackList();
            output.ReportCopyFailures();
            reporter_.AddPlaylistFileRow(rkNotice, QString::number(output.TracksAdded) + QStringLiteral(" tracks, unchanged:"),
                                         output.M3UFileName);
            return;
        }
        if (output.SavePlaylistFile()) {
            ++result.written;
            output.ReportPlaylistFile(QStringLiteral(" audiofiles already in"));
            output.ReportMissingLines();
        }
    } catch (const PlaylistFileError& e) {
        reporter_.AddResultRow(rkError, QStringLiteral("Error"),
                               QStringLiteral("Failed to write ") + e.path() + QStringLiteral(": ") + e.reason(), QString());
    }
    output.ReleaseTrackList();
}

// Paths come from the per-album cache. A track missing there is reported and marked unread. A path
// holding CR, LF or NUL is skipped, since it would break the playlist's lines; the report shows a
// NUL as "\0".
void TQueryPlaylistRun::addTracks(TPlaylistOutput& output, const TQueryPlaylistRequest& r,
                                  const QList<TQueryTrack>& tracks) {
    for (const TQueryTrack& t : tracks) {
        const QHash<int, QString>& paths = albumPaths(t.AlbumID);
        const auto path = paths.constFind(t.TrackID);
        if (path == paths.constEnd()) {
            reporter_.AddResultRow(rkError, QStringLiteral("Error"),
                                   QStringLiteral("Failed to read TrackID ") + QString::number(t.TrackID), QString());
            output.MarkUnread(QStringLiteral("tracks"));
            continue;
        }
        if (path->contains(QLatin1Char('\r')) || path->contains(QLatin1Char('\n')) || path->contains(QChar(0))) {
            reporter_.AddResultRow(rkError, QStringLiteral("Error"),
                                   QStringLiteral("Line not written: the file name holds a line break (TrackID %1)")
                                       .arg(t.TrackID),
                                   QString(*path).replace(QChar(0), QStringLiteral("\\0")));
            continue;
        }
        // Lines use the path as stored when HostPaths is set, and the local form otherwise;
        // copying always uses the local form, and only when AddTrack asks for it.
        const QString local = LocalFilePath(folders_, *path);
        const bool copies = output.AddTrack(r.HostPaths ? *path : local, r.BareNames,
                                            output.Choices.WantsTrackDetails() ? details(t.AlbumID, t.TrackID) : nullptr);
        if (copies)
            output.CopyAudioFile(local);
    }
}

// A playlist of one album's tracks gets that album's picture as its cover,
// as the album run gives it (in the formats that name a cover). Tracks of
// several albums get none: no one album's picture stands for them.
void TQueryPlaylistRun::setCover(TPlaylistOutput& output, const QList<TQueryTrack>& tracks) {
    if (tracks.isEmpty() || !output.Choices.WantsTrackDetails())
        return;
    // Every track must belong to this first track's album, or the playlist gets no cover.
    const int AlbumID = tracks.first().AlbumID;
    if (std::any_of(tracks.begin(), tracks.end(), [AlbumID](const TQueryTrack& t) { return t.AlbumID != AlbumID; }))
        return;
    TAlbumItem album;
    try {
        if (!LoadAlbumWithoutLookups(db_, AlbumID, album, folders_))
            return;
    } catch (const std::exception& e) {
        // A failure to read the picture is only logged; the playlist is still written, without a
        // cover.
        reporter_.WriteToLog(kLog, QStringLiteral("Failed to read the picture of AlbumID %1: %2").arg(AlbumID).arg(e.what()));
        return;
    }
    output.SetAlbumCover(AlbumID, album.ImageFn(), album.ErrorMsg());
}

// Each album's paths are read once, by the album run's own rule for them.
const QHash<int, QString>& TQueryPlaylistRun::albumPaths(int AlbumID) {
    // A failed read is cached too, as an empty or partial map, so the album is not read again and
    // each of its missing tracks gets its own error row. The returned reference is valid only
    // until the next insertion into paths_.
    auto found = paths_.find(AlbumID);
    if (found != paths_.end())
        return *found;
    QList<int> ids;
    QHash<int, QString> paths;
    if (!ReadAlbumTrackPaths(db_, AlbumID, ids, paths, folders_))
        reporter_.WriteToLog(kLog, QStringLiteral("Failed to read the tracks of AlbumID %1: %2").arg(AlbumID).arg(db_.LastError()));
    return *paths_.insert(AlbumID, paths);
}

// Per-album cache; when reading fails, an empty map is cached, so every track of that album gets
// null. The pointer points into details_ and is valid only until its next insertion.
const TTrackDetails* TQueryPlaylistRun::details(int AlbumID, int TrackID) {
    auto album = details_.find(AlbumID);
    if (album == details_.end()) {
        QHash<int, TTrackDetails> read;
        if (!ReadAlbumTrackDetails(db_, AlbumID, read))
            read.clear();
        album = details_.insert(AlbumID, read);
    }
    const auto found = album->constFind(TrackID);
    return found == album->constEnd() ? nullptr : &*found;
}
