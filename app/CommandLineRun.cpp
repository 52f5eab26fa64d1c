/*
 * Implements zemlisto-run. ParseCommandLine reads the arguments with QCommandLineParser and hands
 * each option to the run's, playlist, query and sync takers. It then checks which options may go
 * together. RunCommandLine builds a data module and publishes it as DM. It starts the module with
 * a console presenter, opens the catalogue and then lists profiles, runs a query, prints counts,
 * syncs or runs one action. Console reporters print each result row as a tab-separated line on
 * standard output and show progress on standard error. The catalogue is closed after the step,
 * including a step that throws a std::exception.
 */
#include "app/CommandLineRun.h"

#include "app/PlaylistCheckCommand.h"
#include "app/QueryRunCommand.h"
#include "app/uDataModule.h"
#include "platform/PathMapSettings.h"
#include "playlist/ProcessingRun.h"
#include "util/ZEMfunctions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QDir>
#include <QRegularExpression>
#include <cassert>
#include <csignal>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// The three exit codes the header promises; kExitCannotStart also covers a run that read no albums
// or playlists.
constexpr int kExitOk = 0;
constexpr int kExitErrorRows = 1;
constexpr int kExitCannotStart = 2;

// Adds the line feed and flushes at once, so messages keep their order with the rows flushed to
// standard output.
void printErr(const QString& text) {
    std::fputs(qPrintable(text + '\n'), stderr);
    std::fflush(stderr);
}

// Turns dialog mark-up into console text: <BR> of any case becomes a line feed before all other
// tags are stripped; e.g. "<P align="center">Saved<BR>3 files</P>" gives "Saved\n3 files".
QString plainText(QString markup) {
    markup.replace(QStringLiteral("<BR>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    markup.remove(tags);
    return markup.trimmed();
}

// A field of a printed row, kept on its line and in its column: a tab, line
// feed or carriage return in it is written as \t, \n or \r.
QString rowField(QString text) {
    // E.g. "a<tab>b" prints as "a\tb", so each row stays one line of exactly four fields.
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return text;
}

// Messages of the data module go to standard error; questions are answered "no".
class TConsolePresenter : public TMessagePresenter {
public:
    // Returning false means the first button was not chosen, so every question the module asks is
    // declined and nothing waits for input.
    bool Present(const TSmdMessage& message) override {
        printErr(plainText(message.Markup));
        return false;
    }
};

class TConsoleReporter : public TRunReporter {
public:
    // Whether standard error is a terminal is fixed at construction. The reporter keeps a
    // reference to the options, which must outlive it.
    explicit TConsoleReporter(const TCommandLineOptions& options) : options_(options), terminal_(isatty(STDERR_FILENO)) {}
    // Clears a progress line still showing, so later output does not land after it.
    ~TConsoleReporter() override { endProgressLine(); }
    // The progress line is cleared first, so a row on the same terminal starts at column 0. Kind
    // prints as its number; e.g. an error row prints "1<tab>action<tab>result<tab>place" and
    // switches the exit code from 0 to 1.
    void ShowRow(const TResultRow& row) override {
        if (row.Kind == rkError)
            errorRows_ = true;
        endProgressLine();
        std::fputs(qPrintable(QStringLiteral("%1\t%2\t%3\t%4\n")
                                  .arg(row.Kind)
                                  .arg(rowField(row.Action), rowField(row.Result), rowField(row.Place))),
                   stdout);
        std::fflush(stdout);
    }
    // On a terminal, one line of standard error that is written over; the
    // rows on standard output stay as they are for a script.
    void ShowProgress(const TRunProgress& p) override {
        // Nothing is drawn when standard error is redirected or the maximum is 0 or less, so logs
        // get no carriage returns.
        if (!terminal_ || p.Maximum <= 0)
            return;
        // The leading \r returns to column 0 so each update overwrites the last; e.g. status S,
        // value 3 and maximum 10 give "\rS 3/10".
        std::fprintf(stderr, "\r%s %d/%d", qPrintable(p.Status), p.Value, p.Maximum);
        std::fflush(stderr);
        progressShown_ = true;
    }
    // Whether to append to an existing playlist is answered by --append alone; without it the
    // answer is no.
    bool AskAppend(const QString&) override { return options_.Append; }
    // A run error counts like an error row for the exit code.
    void ShowRunError(const QString& text1, const QString& text2) override {
        errorRows_ = true;
        endProgressLine();
        printErr(text1 + '\n' + text2);
    }
    // This reporter never asks to stop; the sync reporter below overrides this.
    bool StopRequested() const override { return false; }
    bool errorRows() const { return errorRows_; }

private:
    void endProgressLine() {
        if (!progressShown_)
            return;
        // \r returns to the line start and the ANSI sequence ESC[K erases to its end.
        std::fputs("\r\033[K", stderr);
        progressShown_ = false;
    }

    const TCommandLineOptions& options_;
    const bool terminal_;
    bool progressShown_ = false;
    bool errorRows_ = false;
};

// Index a is cast to TAction in printCounts and parsing, so this order must follow the enum's; the
// names are also the only accepted --action words.
const QStringList kActionNames = {"all-albums", "marked-albums", "selected-albums",
                                  "all-playlists", "marked-playlists", "selected-playlists"};

// One line per action, e.g. "marked-albums<tab>4".
void printCounts(const TActionCounts& counts) {
    for (int a = 0; a < kActionNames.size(); ++a)
        std::fprintf(stdout, "%s\t%d\n", qPrintable(kActionNames[a]), counts[TAction(a)]);
}

// Prints both texts on their own lines and gives exit 2; used for each refusal made before any
// work.
int cannotStart(const QString& text1, const QString& text2) {
    printErr(text1);
    printErr(text2);
    return kExitCannotStart;
}

}  // namespace

// endsWith is case-sensitive on the name TDM returns: only an upper-case V picks ZEMlistoV.
QString CommandLineProgramName(const QString& executablePath) {
    return TDM::ProgramNameFromExecutable(executablePath).endsWith('V') ? QStringLiteral("ZEMlistoV")
                                                                          : QStringLiteral("ZEMlisto");
}

// The playlist, query and sync modules' help is spliced in between the run's own options and the
// closing lines, with the check command's usage last.
QString CommandLineHelp() {
    return QStringLiteral(
        "Usage: zemlisto-run --action ACTION [options]\n"
        "Writes M3U playlists for the catalogue the host has open, as ZEMlisto's window does.\n\n"
        "  --action ACTION        all-albums, marked-albums, selected-albums,\n"
        "                         all-playlists, marked-playlists or selected-playlists\n"
        "  --album-folders        one playlist per album in its own folder (album actions; their default)\n"
        "  --folder DIR --name NAME\n"
        "                         one playlist DIR/NAME.m3u for the whole run\n"
        "  --path relative|absolute\n"
        "                         bare file names (audio is copied into DIR) or full paths; default relative\n"
        "  --encoding ANSI|ASCII|Unicode|UTF-7|UTF-8\n"
        "                         default: the encoding last chosen in the window\n"
        "  --append | --overwrite what to do with an existing playlist file (required when it exists)\n"
        "  --database FILE        without a running host: the catalogue file (its playlists are\n"
        "                         read from it as the host exports them)\n"
        "  --selected TEXT        with --database: the selection, e.g. \"Album,1,2\"\n"
        "  --map 'HOST=LOCAL'     map host paths starting with HOST to the local folder LOCAL,\n"
        "                         e.g. --map 'D:\\Music\\=/srv/music'; repeatable, before the stored rules\n"
        "  --no-wine-drives       do not take the Wine prefix's drive letters as rules\n"
        "  --host-paths           absolute lines keep the host's paths instead of the local files\n") +
            PlaylistOptionsHelp() + QueryOptionsHelp() + SyncOptionsHelp() + QStringLiteral(
        "  --counts-only          print the six counts the window shows at start (one line each:\n"
        "                         action, tab, count) and write nothing; no --action needed\n"
        "  --help                 this text\n"
        "  --version              the program's version\n\n"
        "Each result row is printed as one tab-separated line: kind (0 default, 1 error, 2 notice),\n"
        "action, result, folder or file; a tab, line feed or carriage return inside a field is printed\n"
        "as \\t, \\n or \\r. Exit code: 0 no error rows, 1 some error rows, 2 could not start or\n"
        "could not read the albums or playlists of the run.\n") +
           CheckCommandHelp();
}

// Lets the check command print its rows with the same escaping.
QString CommandLineRowField(const QString& text) { return rowField(text); }

namespace {

// What the checks after the options need to know was said at all.
struct TOptionsGiven {
    // Set when the option appears at all; the values themselves go straight into
    // TCommandLineOptions.
    bool Action = false;
    bool Folder = false;
    bool AlbumFolders = false;
    bool Selected = false;
};

// The help option is listed for the parser but never reaches takeRunOption, because
// ParseCommandLine returns before the loop when it is set.
QList<QCommandLineOption> runOptions() {
    const auto valued = [](const char* name, const char* valueName) {
        return QCommandLineOption(QLatin1String(name), QString(), QLatin1String(valueName));
    };
    const auto flag = [](const char* name) { return QCommandLineOption(QLatin1String(name)); };
    return {flag("help"),          valued("action", "ACTION"),    flag("album-folders"),
            valued("folder", "DIR"), valued("name", "NAME"),      valued("path", "FORM"),
            valued("encoding", "ENCODING"), flag("append"),       flag("overwrite"),
            valued("database", "FILE"), valued("map", "HOST=LOCAL"), flag("no-wine-drives"),
            flag("host-paths"),    flag("counts-only"),           valued("selected", "TEXT")};
}

// The first argument that names no option, as it was typed ("" when all do):
// an unknown option, else a stray word.
QString firstUnknownArgument(const QCommandLineParser& parser, const QStringList& arguments) {
    // Only the first unknown name is reported. It is searched for among the raw arguments so the
    // reply shows it as typed, e.g. "-foo=1" for foo. When no argument matches, it is rebuilt as
    // "--foo".
    for (const QString& name : parser.unknownOptionNames()) {
        for (const QString& arg : arguments) {
            const QString bare = arg.section(QLatin1Char('='), 0, 0);
            if (bare == QLatin1String("--") + name || bare == QLatin1Char('-') + name)
                return arg;
        }
        return QLatin1String("--") + name;
    }
    // With no unknown option, the first stray word is reported; value(0) gives "" when there is
    // none.
    return parser.positionalArguments().value(0);
}

// Takes one of the run's own options; false when `arg` is none of them.
bool takeRunOption(const QString& arg, const std::function<bool(QString&)>& value, TCommandLineOptions& o,
                   TOptionsGiven& given, QString& error) {
    // Each option takes its next value through `value`, which returns false when none is left and
    // then leaves the target untouched.
    QString v;
    if (arg == "--action") {
        // The action is the word's index in kActionNames, e.g. "all-playlists" gives TAction(3).
        if (!value(v) || !kActionNames.contains(v))
            error = QStringLiteral("--action needs one of: ") + kActionNames.join(", ");
        else
            o.Action = TAction(kActionNames.indexOf(v));
        given.Action = true;
    } else if (arg == "--album-folders") {
        given.AlbumFolders = true;
    } else if (arg == "--folder") {
        if (!value(o.Folder) || o.Folder.isEmpty())
            error = QStringLiteral("--folder needs a folder");
        given.Folder = true;
    } else if (arg == "--name") {
        if (!value(o.Name) || o.Name.isEmpty())
            error = QStringLiteral("--name needs a playlist name");
    } else if (arg == "--path") {
        // from-playlist leaves PathStyle unchanged and BareNames false; relative picks bare names
        // and absolute picks full paths.
        if (!value(v) || (v != "relative" && v != "absolute" && v != "from-playlist")) {
            error = QStringLiteral("--path needs relative, absolute or from-playlist");
        } else {
            o.Playlist.FromPlaylist = v == "from-playlist";
            o.BareNames = v == "relative";
            if (!o.Playlist.FromPlaylist)
                o.Playlist.PathStyle = o.BareNames ? TPathStyle::BareNames : TPathStyle::FullPaths;
        }
    } else if (arg == "--encoding") {
        TOutputEncoding e;
        if (!value(v) || !EncodingForName(v, e))
            error = QStringLiteral("--encoding needs one of: ANSI, ASCII, Unicode, UTF-7, UTF-8");
        else
            o.Encoding = e;
    } else if (arg == "--append") {
        o.Append = true;
    } else if (arg == "--overwrite") {
        o.Overwrite = true;
    } else if (arg == "--database") {
        if (!value(o.Database) || o.Database.isEmpty())
            error = QStringLiteral("--database needs a catalogue file");
    } else if (arg == "--map") {
        // A missing value and a rule that parsePathRule rejects give the same error; accepted
        // rules are appended in the order given.
        const std::optional<platform::PathRule> rule = value(v) ? platform::parsePathRule(v) : std::nullopt;
        if (rule)
            o.Map.append(*rule);
        else
            error = QStringLiteral("--map needs HOST=LOCAL with a local folder starting with /");
    } else if (arg == "--no-wine-drives") {
        o.NoWineDrives = true;
    } else if (arg == "--host-paths") {
        o.HostPaths = true;
    } else if (arg == "--counts-only") {
        o.CountsOnly = true;
    } else if (arg == "--selected") {
        // Unlike --folder and --database, an empty --selected value is accepted.
        if (!value(o.Selected))
            error = QStringLiteral("--selected needs a selection text");
        given.Selected = true;
    } else {
        return false;
    }
    return true;
}

// The options that are each right on their own but not together.
QString checkCombination(TCommandLineOptions& o, const TOptionsGiven& given) {
    // Listing profiles skips every check below, so it needs no --action.
    if (o.Playlist.ListProfiles())
        return QString();
    // A query is checked by the query module against which action and output options were given,
    // and never reaches the action checks below.
    if (o.Query.Given() && o.Sync.Given())
        return QStringLiteral("--sync takes an action's albums or playlists, not a query");
    if (o.Query.Given())
        return CheckQueryCombination(o.Query, {given.Action, given.AlbumFolders, given.Folder, !o.Name.isEmpty(),
                                               o.CountsOnly, o.Append});
    // --counts-only stands alone: an action, --folder, --album-folders or --name rejects it.
    if (o.CountsOnly)
        return given.Action || given.Folder || given.AlbumFolders || !o.Name.isEmpty()
                   ? QStringLiteral("--counts-only takes no action or output options")
                   : QString();
    if (!given.Action)
        return QStringLiteral("--action is required");
    if (o.Sync.Given())
        return CheckSyncCombination(o.Sync, given.Folder || given.AlbumFolders || o.Append || o.Overwrite);
    if (o.Append && o.Overwrite)
        return QStringLiteral("--append and --overwrite exclude each other");
    const bool playlists = IsPlaylistAction(o.Action);
    // For a playlist action the album-folders message wins over the folder one.
    if (given.AlbumFolders && (given.Folder || playlists))
        return playlists ? QStringLiteral("--album-folders is for album actions only")
                         : QStringLiteral("--album-folders and --folder exclude each other");
    // Folder and name come both or neither; e.g. --folder /tmp without --name fails here.
    if (given.Folder != !o.Name.isEmpty())
        return QStringLiteral("--folder and --name go together");
    if (playlists && !given.Folder)
        return QStringLiteral("playlist actions need --folder and --name");
    if (given.Selected && o.Database.isEmpty())
        return QStringLiteral("--selected goes with --database");
    // Album folders are the mode exactly when no --folder was given, so --album-folders itself
    // needs no field.
    o.AlbumFolders = !given.Folder;
    return QString();
}

}  // namespace

QString ParseCommandLine(const QStringList& arguments, TCommandLineOptions& o, bool& helpAsked) {
    QCommandLineParser parser;
    // Single-dash words are long options, so -action works like --action; firstUnknownArgument
    // matches both spellings.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(runOptions() + PlaylistCommandLineOptions() + QueryCommandLineOptions() + SyncCommandLineOptions());
    // An unknown option or a missing value is said below in the option's own
    // words, so the parser's own verdict is not needed.
    (void)parser.parse(QStringList{QStringLiteral("zemlisto-run")} + arguments);
    // Help wins over every other argument, unknown ones included.
    helpAsked = parser.isSet(QStringLiteral("help"));
    if (helpAsked)
        return QString();
    if (const QString unknown = firstUnknownArgument(parser, arguments); !unknown.isEmpty())
        return QStringLiteral("unknown argument: ") + unknown;

    // Each option in the order given, with the value that followed it there.
    TOptionsGiven given;
    QHash<QString, int> valuesTaken;
    // optionNames lists every occurrence in command-line order, so a repeated --map comes once per
    // use and takes its values one by one.
    for (const QString& name : parser.optionNames()) {
        const QStringList values = parser.values(name);
        // A reference into the hash keeps the count of values taken across occurrences of the same
        // name.
        int& next = valuesTaken[name];
        const auto value = [&](QString& out) {
            if (next >= values.size())
                return false;
            out = values[next++];
            return true;
        };
        const QString arg = QLatin1String("--") + name;
        QString error;
        const bool known = takeRunOption(arg, value, o, given, error) || TakePlaylistOption(arg, value, o.Playlist, error) ||
                           TakeQueryOption(arg, value, o.Query, error) ||
                           TakeSyncOption(arg, value, o.Sync, error);
        assert(known);  // the parser knows only the options taken here
        (void)known;
        if (!error.isEmpty())
            return error;
    }
    return checkCombination(o, given);
}

namespace {

// One step on the open catalogue: an error that escapes it is told and counts
// as not started; the catalogue is closed afterwards either way.
int onOpenCatalogue(TDM& dm, const std::function<int()>& step) {
    // Starts at 2, so a step that throws reports "could not start".
    int status = kExitCannotStart;
    try {
        status = step();
    } catch (const std::exception& e) {
        printErr(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
    }
    // Runs after a caught exception as well as after a normal return.
    dm.CloseDatabase();
    return status;
}

// Why a run of the selected albums or playlists has nothing to process ("" when
// it has something): the window disables such a choice, so it is not started.
QString selectionProblem(TAction action, const THostSelection& selection, const TActionCounts& counts) {
    // Only the two selected-* actions can be empty by selection; counts come from the opened
    // catalogue.
    if (action != TAction::SelectedAlbums && action != TAction::SelectedPlaylists)
        return QString();
    if (counts[action] > 0)
        return QString();
    const bool playlists = action == TAction::SelectedPlaylists;
    const QString wanted = playlists ? QStringLiteral("Playlist") : QStringLiteral("Album");
    const QString items = playlists ? QStringLiteral("playlists") : QStringLiteral("albums");
    const QString name = kActionNames[int(action)];
    // E.g. selected-albums with nothing selected gives "Nothing usable is selected:
    // selected-albums needs a selection of albums, such as "Album,1,2"."; a selection of type
    // Playlist gives "The selection is of playlists: ...".
    if (selection.SelectionList.isEmpty())
        return QStringLiteral("Nothing usable is selected: ") + name + QStringLiteral(" needs a selection of ") +
               items + QStringLiteral(", such as \"") + wanted + QStringLiteral(",1,2\".");
    if (selection.SelectedType != wanted)
        return QStringLiteral("The selection is of ") + selection.SelectedType.toLower() + QStringLiteral("s: ") +
               name + QStringLiteral(" needs a selection of ") + items + '.';
    return QStringLiteral("None of the selected ") + items + QStringLiteral(" is in the catalogue.");
}

// SIGTERM and SIGINT stop a sync between two files; the files it wrote and
// its record stay true, and the next sync carries on.
volatile std::sig_atomic_t syncStopSignal = 0;

// Prints rows like its base; only its stop test reads the flag the signal handler sets.
class TSyncConsoleReporter : public TConsoleReporter {
public:
    using TConsoleReporter::TConsoleReporter;
    bool StopRequested() const override { return syncStopSignal != 0; }
};

int runSync(TDM& dm, const TCommandLineOptions& o) {
    TSyncRequest request;
    QString error;
    TTargetProfile profile;
    // Without --profile the default sync profile is used, and an unknown name stops before
    // anything is written.
    const QString profileName = o.Playlist.Profile.isEmpty() ? kDefaultSyncProfile : o.Playlist.Profile;
    if (!FindProfile(*dm.ProgramIni, profileName, profile))
        return cannotStart(QStringLiteral("No profile named ") + profileName, QStringLiteral("Nothing was changed."));
    // The target is made absolute against the current directory.
    request.Options.Target = QDir(o.Sync.Target).absolutePath();
    // Values given on the command line are applied after the profile, so each one overrides the
    // profile's.
    ApplyProfileToSync(profile, request.Options);
    if (o.Sync.Template)
        request.Options.NameTemplate = *o.Sync.Template;
    if (o.Sync.PathLimit > 0)
        request.Options.Names.MaxPathChars = o.Sync.PathLimit;
    request.Options.OnePlaylistName = o.Name;
    if (o.Sync.Plays)
        request.Options.Plays = *o.Sync.Plays;
    if (!o.Sync.Convert.isEmpty())
        ParseConversion(o.Sync.Convert, request.Options.Convert, error);
    request.Options.LossyToLossy = o.Sync.LossyToLossy;
    request.DryRun = o.Sync.DryRun;
    TRunChoices choices;
    choices.Request.Action = o.Action;
    choices.MapRules = o.Map;
    choices.NoWineDrives = o.NoWineDrives;
    TSyncConsoleReporter reporter(o);
    // Reset before the handlers are installed, so a stop left from an earlier sync does not end
    // this one.
    syncStopSignal = 0;
    // A lambda without captures converts to the plain function pointer std::signal needs.
    const auto stop = [](int) { syncStopSignal = 1; };
    const auto oldTerm = std::signal(SIGTERM, stop);
    const auto oldInt = std::signal(SIGINT, stop);
    const TSyncOutcome outcome = dm.Session.Sync(choices, request, reporter);
    // The previous handlers are restored afterwards, so SIGINT outside a sync acts as before.
    std::signal(SIGTERM, oldTerm);
    std::signal(SIGINT, oldInt);
    if (!outcome.Started)
        return kExitCannotStart;
    // A sync stopped before it finished also exits 1, even with no error rows.
    return reporter.errorRows() || !outcome.Finished ? kExitErrorRows : kExitOk;
}

int runJob(TDM& dm, const TCommandLineOptions& o) {
    // An empty selected-* run is refused before anything starts, a sync included.
    const QString problem = selectionProblem(o.Action, dm.Session.Selection(), dm.Session.Counts());
    if (!problem.isEmpty())
        return cannotStart(problem, QStringLiteral("Nothing was processed."));
    // A sync target sends the job down the sync path instead of writing playlists.
    if (!o.Sync.Target.isEmpty())
        return runSync(dm, o);
    TRunChoices choices;
    TRunRequest& request = choices.Request;
    request.Action = o.Action;
    std::optional<TOutputEncoding> profileEncoding;
    QString error;
    if (!ResolvePlaylistChoices(o.Playlist, *dm.ProgramIni, request.Playlist, profileEncoding, error))
        return cannotStart(error, QStringLiteral("Nothing was changed."));
    if (!o.AlbumFolders) {
        request.SelectedFolder = o.Folder;
        request.M3uFilename = o.Name;
        // The file name comes from the playlist format, so the check tests the path that will be
        // written. A directory or a dangling symbolic link there stops the run.
        const QString target =
            QDir(o.Folder).filePath(TPlaylistOutput::PlaylistFileName(request.Playlist, o.Name, o.Name));
        const QFileInfo existing(target);
        if ((existing.exists() || existing.isSymLink()) && !existing.isFile())
            return cannotStart(target + QStringLiteral(" is not a regular file."),
                               QStringLiteral("Nothing was changed."));
        // An existing regular file needs --append or --overwrite before the run starts.
        if (existing.isFile() && !o.Append && !o.Overwrite)
            return cannotStart(target + QStringLiteral(" exists!"),
                               QStringLiteral("Say --append or --overwrite; nothing was changed."));
    }
    request.BareNames = o.BareNames;
    // Encoding precedence: --encoding, then the profile's, then the one stored by the window; e.g.
    // no --encoding and a profile without one gives the stored index's encoding.
    request.Encoding = o.Encoding.value_or(profileEncoding.value_or(EncodingForIndex(StoredEncodingIndex(*dm.ProgramIni))));
    request.HostPaths = o.HostPaths;
    choices.MapRules = o.Map;
    choices.NoWineDrives = o.NoWineDrives;
    TConsoleReporter reporter(o);
    // Logged with the same tag as the window's start button.
    dm.WriteToLog(QStringLiteral("frmMain.btnStartClick"), QStringLiteral("Enter"));
    const TRunOutcome outcome = dm.Session.Run(choices, reporter);
    dm.WriteToLog(QStringLiteral("frmMain.btnStartClick"), QStringLiteral("Finished"));
    // Exit 2 when the run read no albums or playlists at all.
    if (outcome.nothingRead)
        return kExitCannotStart;
    return reporter.errorRows() ? kExitErrorRows : kExitOk;
}

int runWithDataModule(TDM& dm, const TCommandLineOptions& o) {
    TFrontEnd console;
    // The factory ignores the module it is given and makes a new console presenter each time.
    console.Presenter = [](const TDM&) { return std::make_unique<TConsolePresenter>(); };
    // ProgramIni is read only after StartUp.
    dm.StartUp(std::move(console));
    dm.LogMode = dm.ProgramIni->ReadBool(QString(), QStringLiteral("LogMode"), false);
    if (!dm.RegistryRecoveryNote.isEmpty())
        dm.WriteToLog(QStringLiteral("zemlisto-run"), dm.RegistryRecoveryNote);  // and on standard error
    // Profile listing and settings-only queries return before any catalogue is opened.
    if (o.Playlist.ListProfiles()) {
        std::fputs(qPrintable(ProfileListText(*dm.ProgramIni)), stdout);
        return kExitOk;
    }
    if (o.Query.SettingsOnly())
        return RunQuerySettings(dm, o);

    TStartChoices start;
    start.Database = o.Database;
    start.Selected = o.Selected;
    start.WhenHostServesNone = [&dm] {
        if (dm.HostIsStandIn())
            printErr(QStringLiteral("The stand-in host serves no catalogue: give one with --database FILE, "
                                    "or choose one in ZEMlisto's window (the host remembers it)."));
    };
    bool started = false;
    // started records whether Start succeeded, so the module's own error texts are printed only
    // after a failed start.
    const int status = onOpenCatalogue(dm, [&] {
        started = dm.Session.Start(start, QStringLiteral("zemlisto-run"));
        if (!started)
            return kExitCannotStart;
        if (o.Query.Given()) {
            TConsoleReporter reporter(o);
            const int queried = RunQueryPlaylists(dm, o, reporter);
            // A query that returned 0 but printed error rows becomes exit 1; any other query
            // result passes through.
            return queried == kExitOk && reporter.errorRows() ? kExitErrorRows : queried;
        }
        // The selection warning is printed before the counts or the run.
        if (!dm.Session.SelectionWarning().isEmpty())
            printErr(dm.Session.SelectionWarning());
        if (o.CountsOnly) {
            printCounts(dm.Session.Counts());
            return kExitOk;
        }
        return runJob(dm, o);
    });
    if (!started && !dm.ErrorText1.isEmpty())
        return cannotStart(dm.ErrorText1, dm.ErrorText2);
    return status;
}

}  // namespace

int RunCommandLine(const TCommandLineOptions& o) {
    TDM dm;
    // the name it was started under, so that a link to the program serves the other edition
    dm.ProgramName = CommandLineProgramName(QCoreApplication::arguments().value(0));
    // Published as the global DM only while this stack object lives.
    DM = &dm;
    const int status = runWithDataModule(dm, o);
    DM = nullptr;  // the module is gone with this function
    return status;
}
