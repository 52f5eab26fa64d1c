/*
 * Serves the query window from the data module. It counts a query's matches against the open
 * catalogue, keeps the saved queries and the keep-fresh switch in the program ini file, and writes
 * playlists through TQueryPlaylistJob.
 */
#include "app/QueryEditor.h"

#include "app/uDataModule.h"
#include "playlist/TargetProfiles.h"

#include <QLocale>

#include <algorithm>

namespace {

const QString kOptionsSection = QStringLiteral("QueryPlaylists");
const QString kKeepFresh = QStringLiteral("KeepFresh");

}  // namespace

// Parsing comes first, so a wrong query is reported with its place even when no catalogue is open;
// the zero-based error position is shown as a column counted from 1.
TQueryEditor::Count TQueryEditor::CountFor(const QString& queryText) {
    Count c;
    const query::ParseResult parsed = query::Parse(queryText);
    if (!parsed.ok()) {
        c.text = QStringLiteral("Column %1: %2").arg(parsed.error.position + 1).arg(parsed.error.message);
        c.errorPosition = parsed.error.position;
        c.errorLength = parsed.error.length;
        return c;
    }
    if (!dm_.CATdatabase) {
        c.text = QStringLiteral("No catalogue is open.");
        return c;
    }
    QString error;
    try {
        // Before each count, the database's tables are forgotten if changed and the query tables
        // are read, in that order.
        dm_.CATdatabase->ForgetTablesIfChanged();
        ReadQueryTables(*dm_.CATdatabase);
        c.tracks = CountQueryTracks(*dm_.CATdatabase, queryText, error);
    } catch (const std::exception& e) {
        c.text = QStringLiteral("The catalogue cannot be read: ") + QString::fromUtf8(e.what());
        return c;
    }
    // Example: 1234 matches show as "1,234 tracks match" in an English locale, while exactly 1
    // takes the singular.
    c.text = c.tracks == 1 ? QStringLiteral("1 track matches")
                           : QStringLiteral("%1 tracks match").arg(QLocale().toString(c.tracks));
    return c;
}

TQueryEditor::Span TQueryEditor::ErrorSpan(const QString& queryText, const Count& count) {
    const int size = int(queryText.size());
    if (count.errorPosition < 0 || size == 0)
        return {};
    // Example: for the text "abc" with an error at position 3, past its end, start is 2 and length
    // is 1; the length is at least 1 and never runs past the text.
    const int start = std::min(count.errorPosition, size - 1);
    return {start, std::clamp(count.errorLength, 1, size - start)};
}

QList<TSavedQuery> TQueryEditor::Saved() const { return ReadSavedQueries(*dm_.ProgramIni); }

bool TQueryEditor::Save(const TSavedQuery& query) { return SaveQuery(*dm_.ProgramIni, query); }

bool TQueryEditor::Delete(const QString& name) { return DeleteSavedQuery(*dm_.ProgramIni, name); }

bool TQueryEditor::write(const QList<TSavedQuery>& queries, bool bareNames, TOutputEncoding encoding,
                         TRunReporter& reporter) {
    // With no open catalogue or no queries, this returns false without building a job; the
    // playlist choices are those stored in the program ini.
    if (!dm_.CATdatabase || queries.isEmpty())
        return false;
    TQueryJobSettings settings;
    settings.BareNames = bareNames;
    settings.Encoding = encoding;
    settings.Playlist = ReadPlaylistSettings(*dm_.ProgramIni).Choices;
    return TQueryPlaylistJob(dm_, settings, reporter).Write(queries);
}

bool TQueryEditor::Write(const TSavedQuery& query, bool bareNames, TOutputEncoding encoding, TRunReporter& reporter) {
    return write({query}, bareNames, encoding, reporter);
}

bool TQueryEditor::WriteSaved(bool bareNames, TOutputEncoding encoding, TRunReporter& reporter) {
    // Queries that name no folder are left out rather than failing the write.
    QList<TSavedQuery> withFolders;
    for (const TSavedQuery& q : Saved())
        if (!q.Folder.isEmpty())
            withFolders << q;
    return write(withFolders, bareNames, encoding, reporter);
}

bool TQueryEditor::KeepsFresh() const { return dm_.ProgramIni->ReadBool(kOptionsSection, kKeepFresh, false); }

void TQueryEditor::SetKeepsFresh(bool on) { dm_.ProgramIni->WriteBool(kOptionsSection, kKeepFresh, on); }
