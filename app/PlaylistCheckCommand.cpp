/*
 * Parses and runs the --check mode. It collects a reader word, library folders and playlist files
 * by hand, checks each file against the reader's rules and prints rows in the run's layout with
 * "check" as the action. RunCheckCommand looks the reader's rules up again and uses the result
 * directly. It relies on ParseCheckCommand having accepted the reader first.
 */
#include "app/PlaylistCheckCommand.h"

#include "app/CommandLineRun.h"
#include "playlist/PlaylistCheck.h"

#include <QFileInfo>
#include <cstdio>

namespace {

// Codes on the run's 0/1/2 scale: every entry found, some lines lost, a file unreadable.
constexpr int kExitPasses = 0;
constexpr int kExitLinesLost = 1;
constexpr int kExitUnreadable = 2;

void printRow(int kind, const QString& result, const QString& where) {
    std::fputs(qPrintable(QStringLiteral("%1\tcheck\t%2\t%3\n")
                              .arg(kind)
                              .arg(CommandLineRowField(result), CommandLineRowField(where))),
               stdout);
}

// E.g. 10 lines, 8 reached, 2 failures and reader R give "10 lines read, 8 reach their file, 2
// fail (R)". The not-looked-up clause is added only when that count is above zero.
QString countsText(const TPlaylistCheck& check) {
    QString text = QStringLiteral("%1 lines read, %2 reach their file, %3 fail (%4)")
                       .arg(check.LinesRead)
                       .arg(check.Reached)
                       .arg(check.Failures.size())
                       .arg(check.Reader);
    if (check.NotLookedUp > 0)
        text += QStringLiteral("; %1 name no file here and were not looked up").arg(check.NotLookedUp);
    return text;
}

}  // namespace

// --check anywhere in the list selects this mode, before or after other options.
bool IsCheckCommand(const QStringList& arguments) { return arguments.contains(QStringLiteral("--check")); }

QString ParseCheckCommand(const QStringList& arguments, TCheckCommand& c) {
    const QString words = ReaderWords().join(QStringLiteral(", "));
    // --check and --library take the next argument as their value, any other word starting with --
    // is refused, and everything else is a playlist file.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--check") || arg == QLatin1String("--library")) {
            if (i + 1 >= arguments.size())
                return arg == QLatin1String("--check") ? QStringLiteral("--check needs a reader: ") + words + QStringLiteral(", or list")
                                                       : QStringLiteral("--library needs a folder");
            const QString value = arguments[++i];
            if (arg == QLatin1String("--library")) {
                // Library folders are stored absolute, resolved against the current directory;
                // repeats are kept.
                c.Libraries << QFileInfo(value).absoluteFilePath();
            } else if (!c.Reader.isEmpty()) {
                return QStringLiteral("--check is given once");
            } else if (value != QLatin1String("list") && !ReaderRulesFor(value)) {
                return QStringLiteral("--check needs a reader: ") + words + QStringLiteral(", or list");
            } else {
                // The reader is stored lower-cased.
                c.Reader = value.toLower();
            }
        } else if (arg.startsWith(QLatin1String("--"))) {
            return QStringLiteral("--check takes --library DIR and playlist files only: ") + arg;
        } else {
            c.Files << arg;
        }
    }
    // list prints the rules table; it refuses files and ignores --library.
    if (c.Reader == QLatin1String("list"))
        return c.Files.isEmpty() ? QString() : QStringLiteral("--check list takes no files");
    if (c.Files.isEmpty())
        return QStringLiteral("--check needs one or more playlist files");
    const TReaderRules rules = *ReaderRulesFor(c.Reader);
    // A reader whose rules need a library fails here without one. The message names MPD's music
    // folder when the rule's word starts with mpd.
    if (rules.NeedsLibrary() && c.Libraries.isEmpty())
        return QStringLiteral("--check ") + c.Reader + QStringLiteral(" needs --library DIR (") +
               (rules.Word.startsWith(QLatin1String("mpd")) ? QStringLiteral("MPD's music folder")
                                                             : QStringLiteral("the server's library folder")) +
               QLatin1Char(')');
    return QString();
}

int RunCheckCommand(const TCheckCommand& c) {
    if (c.Reader == QLatin1String("list")) {
        std::fputs(qPrintable(ReaderTableMarkdown()), stdout);
        return kExitPasses;
    }
    const TReaderRules rules = *ReaderRulesFor(c.Reader);
    int status = kExitPasses;
    for (const QString& file : c.Files) {
        const TPlaylistCheck check = CheckPlaylistFile(file, rules, c.Libraries);
        // An unreadable file gives one error row and exit 2, but the remaining files are still
        // checked.
        if (!check.Error.isEmpty()) {
            printRow(1, QStringLiteral("Cannot read the playlist: ") + check.Error, file);
            status = kExitUnreadable;
            continue;
        }
        for (const TCheckedLine& line : check.Failures)
            printRow(1, line.Reason, file + QLatin1Char(':') + QString::number(line.LineNo));
        printRow(0, countsText(check), file);
        // Only raises 0 to 1, so an earlier unreadable file's 2 is never lowered.
        if (!check.Passes() && status == kExitPasses)
            status = kExitLinesLost;
    }
    // Rows are flushed once at the end, not per row.
    std::fflush(stdout);
    return status;
}

QString CheckCommandHelp() {
    return QStringLiteral(
        "\nUsage: zemlisto-run --check READER [--library DIR]... FILE...\n"
        "Checks playlist files (m3u, m3u8, pls, xspf; any encoding; written by anyone) as READER reads\n"
        "them: one row for each line it would not find (kind 1, check, the reason, FILE:LINE), then a row\n"
        "with the counts. Exit code: 0 every entry is found, 1 some are not, 2 a file cannot be read.\n"
        "  READER                 ") +
           ReaderWords().join(QStringLiteral(", ")) + QStringLiteral(
        "\n"
        "                         (list: the rules table); for mpd a file outside every --library is\n"
        "                         checked as a stored playlist (lines from the music folder)\n"
        "  --library DIR          the reader's music or library folder; repeatable; mpd, navidrome and\n"
        "                         jellyfin need one\n");
}
