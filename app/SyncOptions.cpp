/*
 * Parses and checks the device-sync options by hand. The caller offers each argument to
 * TakeSyncOption, which pulls the option's value through the `value` callback and stores it. A bad
 * value is reported in `error` while the option still counts as taken. Once all are read,
 * CheckSyncCombination rejects sync options without --sync and rejects playlist-output options
 * beside it.
 */
#include "app/SyncOptions.h"

#include "sync/SyncConversion.h"
#include "sync/SyncNames.h"

QList<QCommandLineOption> SyncCommandLineOptions() {
    // Options given a value name take a value; dry-run and lossy-to-lossy are plain switches.
    return {QCommandLineOption(QStringLiteral("sync"), QString(), QStringLiteral("DIR")),
            QCommandLineOption(QStringLiteral("dry-run")),
            QCommandLineOption(QStringLiteral("sync-template"), QString(), QStringLiteral("TEXT")),
            QCommandLineOption(QStringLiteral("sync-path-limit"), QString(), QStringLiteral("N")),
            QCommandLineOption(QStringLiteral("sync-convert"), QString(), QStringLiteral("FORMAT")),
            QCommandLineOption(QStringLiteral("sync-plays"), QString(), QStringLiteral("EXTENSIONS")),
            QCommandLineOption(QStringLiteral("sync-lossy-to-lossy"))};
}

bool TakeSyncOption(const QString& arg, const std::function<bool(QString&)>& value, TSyncOptionValues& values,
                    QString& error) {
    QString v;
    if (arg == QLatin1String("--sync")) {
        // A missing value or an empty folder is an error; Target keeps whatever the callback wrote
        // into it.
        if (!value(values.Target) || values.Target.isEmpty())
            error = QStringLiteral("--sync needs a folder (the device's mount point)");
    } else if (arg == QLatin1String("--dry-run")) {
        values.DryRun = true;
    } else if (arg == QLatin1String("--sync-template")) {
        // A template of only spaces counts as missing; Template then stays unset and does not make
        // Given() true.
        if (!value(v) || v.trimmed().isEmpty())
            error = QStringLiteral("--sync-template needs a template such as \"") + kDefaultSyncTemplate + '"';
        else
            values.Template = v;
    } else if (arg == QLatin1String("--sync-path-limit")) {
        bool ok = false;
        // With no value, ok stays false and PathLimit is 0; "12" parses but is under 16. Both set
        // the error, and PathLimit keeps the parsed number.
        values.PathLimit = value(v) ? v.toInt(&ok) : 0;
        if (!ok || values.PathLimit < 16)
            error = QStringLiteral("--sync-path-limit needs a number of characters, at least 16");
    } else if (arg == QLatin1String("--sync-convert")) {
        TSyncConversion conversion;
        if (!value(values.Convert))
            values.Convert.clear();
        // The parsed conversion is only used to check the text; Convert keeps the text as given.
        ParseConversion(values.Convert, conversion, error);  // "" is no conversion: said as wrong
    } else if (arg == QLatin1String("--sync-plays")) {
        QStringList plays;
        for (const QString& ext : (value(v) ? v : QString()).split(QLatin1Char(','), Qt::SkipEmptyParts))
            plays << (ext.trimmed().startsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + ext.trimmed().toLower();
        if (plays.isEmpty())
            error = QStringLiteral("--sync-plays needs the extensions the device plays, e.g. mp3,m4a,ogg");
        // Set even when empty, so the option still counts as given.
        values.Plays = plays;
    } else if (arg == QLatin1String("--sync-lossy-to-lossy")) {
        values.LossyToLossy = true;
    } else {
        // Not a sync option: the caller may try it as another, and `error` is untouched.
        return false;
    }
    return true;
}

QString CheckSyncCombination(const TSyncOptionValues& values, bool playlistOutputGiven) {
    if (!values.Given())
        return QString();
    // For example, --dry-run alone ends here.
    if (values.Target.isEmpty())
        return QStringLiteral("--dry-run and the other --sync-... options go with --sync");
    // Checked only once --sync is present.
    if (playlistOutputGiven)
        return QStringLiteral("--sync writes its playlists into its folder: no --folder, --album-folders, --append or --overwrite");
    return QString();
}

QString SyncOptionsHelp() {
    return QStringLiteral(
        "  --sync DIR             copy the action's music and its playlists into DIR (a phone's storage,\n"
        "                         a card, a stick), keeping it up to date: only new or changed files are\n"
        "                         copied, files an earlier sync wrote and no longer wanted are removed,\n"
        "                         nothing else in DIR is touched; one playlist per album or playlist at\n"
        "                         DIR's top (one for the whole run with --name NAME); --profile sets the\n"
        "                         playlist format and names (default: Phone)\n"
        "  --dry-run              with --sync: print what it would copy, replace and remove, and the\n"
        "                         space it needs, and write nothing\n"
        "  --sync-template TEXT   the audio files' paths below DIR; default \"") +
           kDefaultSyncTemplate + QStringLiteral("\" with {artist},\n"
        "                         {album}, {track} (two digits), {title}\n"
        "  --sync-path-limit N    paths below DIR at most N characters (default 256; 128 for stick profiles)\n"
        "  --sync-plays LIST      the extensions the device plays, e.g. mp3,m4a,ogg (default: the profile's;\n"
        "                         the car stereo profile: mp3,wma,wav; others: all)\n"
        "  --sync-convert FORMAT  what the others become: mp3 or opus, with an optional bitrate (opus:96);\n"
        "                         lossless sources only, unless --sync-lossy-to-lossy; needs ffmpeg\n"
        "  --sync-lossy-to-lossy  convert lossy sources the device cannot play too (else they are left out)\n");
}
