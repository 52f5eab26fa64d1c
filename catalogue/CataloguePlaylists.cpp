#include "catalogue/CataloguePlaylists.h"

#include "dao/DAOException.h"
#include "dao/JetProcess.h"
#include "util/ZEMfunctions.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <optional>
#include <tuple>

namespace {

// A whole number held in a cell; none for a null or anything else.
std::optional<int64_t> integerOf(const JetCell& cell) {
    switch (cell.tag) {
    case jetwire::Integer: return cell.integer;
    case jetwire::Text: {
        bool ok = false;
        const qlonglong value = QByteArray(cell.data, qsizetype(cell.size)).trimmed().toLongLong(&ok);
        return ok ? std::optional<int64_t>(value) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

QString textOf(const JetCell& cell) {
    if (cell.tag == jetwire::Text)
        return QString::fromUtf8(cell.data, qsizetype(cell.size));
    return cell.tag == jetwire::Integer ? QString::number(cell.integer) : QString();
}

// Reads the named columns of a table row by row; each row holds the cells
// in the order of the names.
void readColumns(const QString& reader, const QString& catalogue, const QString& table, const QStringList& names,
                 const std::function<void(const std::vector<const JetCell*>&)>& onRow,
                 const QList<JetRowFilter>& rows = {}) {
    std::vector<size_t> positions;
    std::vector<const JetCell*> cells(size_t(names.size()));
    ReadJetTable(
        reader, catalogue, table,
        [&](const std::vector<JetColumn>& columns) {
            for (const QString& name : names) {
                size_t included = 0;
                bool found = false;
                for (const JetColumn& c : columns) {
                    if (c.included && c.name.compare(name, Qt::CaseInsensitive) == 0) {
                        found = true;
                        break;
                    }
                    included += c.included ? 1 : 0;
                }
                if (!found)
                    throw DAOException("Cannot read table " + table + ": it has no column " + name);
                positions.push_back(included);
            }
        },
        [&](const std::vector<JetCell>& row) {
            for (size_t i = 0; i < positions.size(); ++i)
                cells[i] = &row[positions[i]];
            onRow(cells);
        },
        names, rows);
}

}  // namespace

TCataloguePlaylists::TCataloguePlaylists(const QString& catalogue, const QString& audioFolder)
    : catalogue_(catalogue), audioFolder_(audioFolder) {}

void TCataloguePlaylists::Load() {
    if (loaded_)
        return;
    if (!loadFailure_.isEmpty())
        throw DAOException(loadFailure_);
    try {
        read();
    } catch (const DAOException& e) {
        loadFailure_ = e.message();
        throw;
    }
}

void TCataloguePlaylists::read() {
    const QString reader = JetReaderProgram();
    if (reader.isEmpty())
        throw DAOException(JetReaderUnavailable());
    QHash<int, std::vector<int>> playlistTracks;
    readColumns(reader, catalogue_, "Playlist", {"PlaylistID"}, [&](const std::vector<const JetCell*>& row) {
        if (const auto id = integerOf(*row[0]))
            playlistTracks.insert(int(*id), {});
    });
    // A playlist's tracks in the order of their Index (entries without one
    // first), then of their TrackID.
    struct Entry {
        int playlist;
        std::optional<int64_t> index;
        int track;
        bool operator<(const Entry& o) const {
            return std::tie(playlist, index, track) < std::tie(o.playlist, o.index, o.track);
        }
    };
    std::vector<Entry> entries;
    QHash<int, QByteArray> trackLines;  // first the tracks the playlists hold, then their lines
    readColumns(reader, catalogue_, "PlaylistTrack", {"PlaylistID", "TrackID", "Index"},
                [&](const std::vector<const JetCell*>& row) {
                    const auto playlist = integerOf(*row[0]);
                    const auto track = integerOf(*row[1]);
                    if (playlist && track && playlistTracks.contains(int(*playlist))) {
                        entries.push_back(Entry{int(*playlist), integerOf(*row[2]), int(*track)});
                        trackLines.insert(int(*track), QByteArray());
                    }
                });
    std::stable_sort(entries.begin(), entries.end());
    for (const Entry& e : entries)
        playlistTracks[e.playlist].push_back(e.track);
    // Only the rows of those tracks leave the reader.
    const JetRowFilter heldTracks{"TrackID", trackLines.keys()};
    readColumns(
        reader, catalogue_, "AudioFileLink", {"TrackID", "Folder", "Filename"},
        [&](const std::vector<const JetCell*>& row) {
            const auto track = integerOf(*row[0]);
            const auto lines = track ? trackLines.find(int(*track)) : trackLines.end();
            // an entry is its track's first audio file, as an album's line is
            if (lines != trackLines.end() && lines->isEmpty())
                *lines = CombineAudioPath(audioFolder_, textOf(*row[1]), textOf(*row[2])).toUtf8() + "\r\n";
        },
        {heldTracks});
    trackLines_ = std::move(trackLines);
    playlistTracks_ = std::move(playlistTracks);
    loaded_ = true;
}

namespace {

// A path with a line break or NUL cannot stand as one line of an export:
// it would become lines of its own.
bool fitsOneLine(const QByteArray& line) {
    const QByteArrayView path(line.constData(), line.size() - 2);
    return !path.contains('\r') && !path.contains('\n') && !path.contains('\0');
}

}  // namespace

QByteArray TCataloguePlaylists::ExportText(int PlaylistID) const {
    QByteArray text("\xEF\xBB\xBF");
    const auto tracks = playlistTracks_.constFind(PlaylistID);
    if (tracks == playlistTracks_.constEnd())
        return text;
    for (const int track : *tracks) {
        const QByteArray& line = trackLines_.value(track);
        if (line.isEmpty())
            continue;
        if (fitsOneLine(line))
            text += line;
        else
            qWarning("PlaylistID %d: TrackID %d left out of the export: its file name holds a line break", PlaylistID, track);
    }
    return text;
}

// Each track's path as it stands, a line break in it included: the run
// refuses such a line rather than split it.
QStringList TCataloguePlaylists::Lines(int PlaylistID) const {
    QStringList lines;
    const auto tracks = playlistTracks_.constFind(PlaylistID);
    if (tracks == playlistTracks_.constEnd())
        return lines;
    for (const int track : *tracks) {
        const QByteArray& text = trackLines_.value(track);
        if (text.isEmpty())
            continue;
        assert(text.endsWith("\r\n"));
        lines << QString::fromUtf8(text.constData(), text.size() - 2);
    }
    return lines;
}
