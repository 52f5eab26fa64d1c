/*
 * Turns the command line's playlist options into the run's playlist choices.
 * PlaylistCommandLineOptions declares the options for the parser, and TakePlaylistOption fills a
 * TPlaylistOptionValues one argument at a time. ResolvePlaylistChoices then layers the result over
 * the settings stored in the ini file: the stored choices come first, a named profile replaces
 * them, and each given option overrides its one choice. PlaylistOptionsHelp and ProfileListText
 * give the text for help and for --profile list.
 */
#include "app/PlaylistOptions.h"

#include "platform/RegistryIniFile.h"

#include <QFileInfo>

QList<QCommandLineOption> PlaylistCommandLineOptions() {
    // Each valued option gets an empty description and the given value name; the help text comes
    // from PlaylistOptionsHelp instead.
    const auto valued = [](const char* name, const char* valueName) {
        return QCommandLineOption(QLatin1String(name), QString(), QLatin1String(valueName));
    };
    return {valued("format", "FORMAT"), QCommandLineOption(QStringLiteral("forward-slashes")),
            valued("line-ends", "ENDS"), valued("prefix", "FROM=TO"), valued("profile", "NAME"),
            valued("name-template", "TEXT"), valued("bom", "YESNO"), valued("library", "DIR")};
}

// Returns true when `arg` is one of the options handled here, even when `error` was set for its
// value; false leaves the argument to other handlers and changes nothing.
bool TakePlaylistOption(const QString& arg, const std::function<bool(QString&)>& value, TPlaylistOptionValues& o,
                        QString& error) {
    QString v;
    if (arg == QLatin1String("--format")) {
        TPlaylistFormat f;
        if (!value(v) || !FormatForName(v, f))
            error = QStringLiteral("--format needs one of: ") + FormatNames().join(QStringLiteral(", "));
        else
            o.Format = f;
    } else if (arg == QLatin1String("--forward-slashes")) {
        o.ForwardSlashes = true;
    } else if (arg == QLatin1String("--line-ends")) {
        // The word is matched in any case, so "LF" and "lf" give Lf and "CrLf" gives CrLf; any
        // other word, or no value, sets the error and leaves LineEnd unset.
        if (!value(v) || (v.compare(QLatin1String("crlf"), Qt::CaseInsensitive) != 0 &&
                          v.compare(QLatin1String("lf"), Qt::CaseInsensitive) != 0))
            error = QStringLiteral("--line-ends needs crlf or lf");
        else
            o.LineEnd = v.compare(QLatin1String("lf"), Qt::CaseInsensitive) == 0 ? TLineEnd::Lf : TLineEnd::CrLf;
    } else if (arg == QLatin1String("--prefix")) {
        QString from, to;
        if (!value(v) || !ParsePrefixRewrite(v, from, to))
            error = QStringLiteral("--prefix needs FROM=TO, e.g. /srv/music/=/storage/emulated/0/Music/");
        else
            o.Prefix = std::make_pair(from, to);
    } else if (arg == QLatin1String("--profile")) {
        // The value goes straight into o.Profile, so "list" is kept here too and only ListProfiles
        // tells it apart from a profile's name.
        if (!value(o.Profile) || o.Profile.isEmpty())
            error = QStringLiteral("--profile needs a profile's name, or list");
    } else if (arg == QLatin1String("--name-template")) {
        QString t;
        if (!value(t))
            error = QStringLiteral("--name-template needs a text, e.g. \"{artist} - {title}\"");
        else
            o.NameTemplate = t;
    } else if (arg == QLatin1String("--bom")) {
        // Unlike --line-ends, only lower-case yes or no is taken.
        if (!value(v) || (v != QLatin1String("yes") && v != QLatin1String("no")))
            error = QStringLiteral("--bom needs yes or no");
        else
            o.ByteOrderMark = v == QLatin1String("yes");
    } else if (arg == QLatin1String("--library")) {
        if (!value(v) || v.isEmpty())
            error = QStringLiteral("--library needs a folder");
        else
            o.Libraries << QFileInfo(v).absoluteFilePath();
    } else {
        return false;
    }
    return true;
}

QString PlaylistOptionsHelp() {
    return QStringLiteral(
        "  --format m3u|extm3u|m3u8|pls|xspf\n"
        "                         the playlist's format; m3u is the designed plain list\n"
        "  --path from-playlist   lines relative to the playlist's own folder; nothing is copied\n"
        "  --forward-slashes      every \\ in a line becomes /\n"
        "  --line-ends crlf|lf    default crlf\n"
        "  --prefix FROM=TO       full paths starting with FROM start with TO instead\n"
        "                         (an empty FROM: the catalogue's audio folder)\n"
        "  --profile NAME         a target profile's choices (--profile list prints them all)\n"
        "  --name-template TEXT   playlist file names from {artist}, {title}, {year}, {albumid}, {playlist}\n"
        "                         (default: the album's title, or NAME)\n"
        "  --bom yes|no           a byte-order mark before a UTF-8 or UTF-16 file; extm3u has none unless\n"
        "                         asked for (the designed m3u: the stored choice)\n"
        "  --library DIR          a library root of the profile's reader (MPD's music folder, a server's\n"
        "                         library folder); repeatable. Each playlist a profile writes is checked\n"
        "                         against its reader: a notice row names a file with lines it would lose\n"
        "Without these options the choices stored on the options dialog's \"Options\" page hold.\n");
}

// Layers the choices in a fixed order: the stored settings, then a named profile that replaces
// both the choices and the encoding, then each option that was given; returns false only for an
// unknown profile name.
bool ResolvePlaylistChoices(const TPlaylistOptionValues& o, const platform::RegistryIniFile& ini,
                            TPlaylistChoices& c, std::optional<TOutputEncoding>& encoding, QString& error) {
    const TPlaylistSettings stored = ReadPlaylistSettings(ini);
    c = stored.Choices;
    encoding = stored.Encoding;
    if (!o.Profile.isEmpty()) {
        TTargetProfile profile;
        if (!FindProfile(ini, o.Profile, profile)) {
            error = QStringLiteral("unknown profile: ") + o.Profile + QStringLiteral(" (--profile list shows them)");
            return false;
        }
        c = profile.Choices;
        c.Reader = profile.Reader;  // the designed output's too, when asked for by name
        encoding = profile.Encoding;
    }
    if (o.Format)
        c.Format = *o.Format;
    // FromPlaylist is checked first, so --path from-playlist sets RelativeToPlaylist whatever path
    // form the profile or the stored settings had.
    if (o.FromPlaylist)
        c.PathStyle = TPathStyle::RelativeToPlaylist;
    else if (o.PathStyle && c.PathStyle != TPathStyle::FromRun)  // FromRun follows --path itself
        c.PathStyle = *o.PathStyle;
    if (o.ForwardSlashes)
        c.ForwardSlashes = true;
    if (o.LineEnd)
        c.LineEnd = *o.LineEnd;
    if (o.Prefix) {
        c.PrefixFrom = o.Prefix->first;
        c.PrefixTo = o.Prefix->second;
    }
    if (o.NameTemplate)
        c.NameTemplate = *o.NameTemplate;
    // A mark before #EXTM3U makes readers take the header for a name; only an
    // explicit --bom yes writes one.
    if (o.ByteOrderMark)
        c.ByteOrderMark = *o.ByteOrderMark;
    else if (c.Format == TPlaylistFormat::ExtM3u)
        c.ByteOrderMark = false;
    // Given --library folders replace the stored or the profile's list as a whole rather than
    // adding to it.
    if (!o.Libraries.isEmpty())
        c.Libraries = o.Libraries;
    return true;
}

QString ProfileListText(const platform::RegistryIniFile& ini) {
    QString text;
    // Each profile gives a name line, marked " (saved)" when it is not built in, then its
    // description lines indented by two spaces and, when it has a reason, a "why:" line.
    for (const TTargetProfile& p : AllProfiles(ini)) {
        text += p.Name + (p.BuiltIn ? QString() : QStringLiteral(" (saved)")) + QLatin1Char('\n');
        for (const QString& line : DescribeProfile(p)) text += QStringLiteral("  ") + line + QLatin1Char('\n');
        if (!p.Reason.isEmpty())
            text += QStringLiteral("  why: ") + p.Reason + QLatin1Char('\n');
    }
    return text;
}
