/*
 * Builds the fixed table of playlist readers and serves it to the rest of the program. Each reader
 * has a factory that starts from a default TReaderRules and sets only the rules that differ, each
 * with its reason text. The public functions share one list, built once on first use. Word lookup
 * and the word list walk that list in order, and the markdown table turns each entry into one row
 * through small helpers that fold related flags into one phrase. So a reader added to that list
 * shows up in the lookup, the word list and the table alike.
 */
#include "playlist/ReaderRules.h"

namespace {

// Shared extension lists: the first for readers that take M3U and PLS only, the second for readers
// that also take XSPF.
const QStringList kM3uPls = {".m3u", ".m3u8", ".pls"};
const QStringList kAllFive = {".m3u", ".m3u8", ".pls", ".xspf"};

TReaderRules mpd() {
    TReaderRules r;
    r.Word = "mpd";
    r.Title = "MPD, playlist in the music folder";
    r.Extensions = kAllFive;
    r.ExtensionsWhy = "reads M3U, PLS and XSPF";
    r.DecodesLocations = false;
    r.Utf8Mark = TMarkReading::PartOfFirstLine;
    r.Unmarked = TUnmarkedM3u::Utf8;
    r.EncodingWhy = "UTF-8 only, no UTF-16; a mark becomes part of line 1 (#EXTM3U must be line 1 exactly)";
    r.RelativeWhy = "from the playlist's folder";
    r.BackslashWhy = "a name character on Linux";
    r.AbsoluteInsideLibrary = true;
    r.AbsoluteWhy = "a client over the network opens only songs inside the music folder (file:// lines too)";
    r.LinesWhy = "%XX in an XSPF location is not decoded, so an encoded location names no song";
    return r;
}

// Starts from mpd(), so it inherits MPD's encoding, library and XSPF rules and changes only the
// extensions and the relative base. With LibraryRoot, NeedsLibrary() turns true even without the
// absolute-path rule.
TReaderRules mpdStored() {
    TReaderRules r = mpd();
    r.Word = "mpd-stored";
    r.Title = "MPD, stored playlist";
    r.Extensions = {".m3u"};
    r.ExtensionsWhy = "its playlist_directory holds .m3u files only";
    r.RelativeFrom = TRelativeBase::LibraryRoot;
    r.RelativeWhy = "from the music folder, not from the playlist; none above it";
    return r;
}

// Utf8Mark stays at Skipped, and ReadsUtf16 is set, so a UTF-16 file with a mark counts as
// readable.
TReaderRules mpv() {
    TReaderRules r;
    r.Word = "mpv";
    r.Title = "mpv";
    r.Extensions = kM3uPls;
    r.ExtensionsWhy = "it has no XSPF reader";
    r.ReadsUtf16 = true;
    r.Unmarked = TUnmarkedM3u::Utf8;
    r.EncodingWhy = "skips a UTF-8 mark, reads UTF-16 with a mark; other bytes are taken as the file's name";
    r.RelativeWhy = "from the playlist's folder";
    r.BackslashWhy = "a name character on Linux";
    return r;
}

TReaderRules vlc() {
    TReaderRules r;
    r.Word = "vlc";
    r.Title = "VLC";
    r.Extensions = kAllFive;
    r.ExtensionsWhy = "reads all four; XSPF locations are decoded addresses";
    r.Unmarked = TUnmarkedM3u::Utf8ElseCodePage;
    r.EncodingWhy = "skips a UTF-8 mark; a .m3u that is not UTF-8 is read as Windows-1252; no UTF-16";
    r.RelativeWhy = "from the playlist's folder";
    r.BackslashWhy = "a name character on Linux";
    r.LinesAreAddresses = true;
    r.LinesWhy = "every M3U and PLS line is read as an address: \"#\" and \"?\" cut the path there and \"%41\" is "
                 "decoded, so lines must be file:// addresses";
    return r;
}

// DecodesEachLine makes Unmarked unused, so it stays at its default; unmarkedText checks the flag
// before Unmarked.
TReaderRules audacious() {
    TReaderRules r;
    r.Word = "audacious";
    r.Title = "Audacious";
    r.Extensions = kAllFive;
    r.ExtensionsWhy = "reads all four";
    r.DecodesEachLine = true;
    r.EncodingWhy = "skips a UTF-8 mark; decodes each M3U and PLS line on its own, as UTF-8 when it is, else as "
                    "ISO-8859-1, in every file; no UTF-16";
    r.RelativeWhy = "from the playlist's folder";
    r.BackslashWhy = "a name character on Linux";
    r.TrailingBlanksBreak = true;
    r.EntryWhy = "blanks before a line are skipped, blanks at its end are part of the name";
    return r;
}

// NeedsAudioExtension ties this reader's line check to the list that AudioExtensions returns.
TReaderRules navidrome() {
    TReaderRules r;
    r.Word = "navidrome";
    r.Title = "Navidrome";
    r.Extensions = {".m3u", ".m3u8"};
    r.ExtensionsWhy = "imports .m3u and .m3u8 found in its library";
    r.ReadsUtf16 = true;
    r.Unmarked = TUnmarkedM3u::Utf8;
    r.EncodingWhy = "strips a UTF-8 mark, decodes UTF-16 with a mark; every other file as UTF-8, so ANSI "
                    "letters are lost";
    r.RelativeWhy = "from the playlist's folder";
    r.BackslashWhy = "a name character on Linux";
    r.AbsoluteInsideLibrary = true;
    r.AbsoluteWhy = "a song outside its library folders is not in its database";
    r.NeedsAudioExtension = true;
    r.EntryWhy = "a line without an audio file's extension is skipped";
    return r;
}

TReaderRules jellyfin() {
    TReaderRules r;
    r.Word = "jellyfin";
    r.Title = "Jellyfin";
    r.Extensions = {".m3u", ".m3u8", ".pls"};
    r.ExtensionsWhy = "reads .m3u .m3u8 .pls .wpl .zpl, no XSPF";
    r.ReadsUtf16 = true;
    r.Unmarked = TUnmarkedM3u::Utf8;
    r.EncodingWhy = "strips a mark and reads UTF-16 with one; every other file as UTF-8, so ANSI letters are lost";
    r.RelativeWhy = "from the playlist's folder";
    r.BackslashWhy = "a name character on Linux";
    r.AbsoluteInsideLibrary = true;
    r.AbsoluteWhy = "a song outside its library folders is not in its database";
    r.TrailingBlanksBreak = true;
    r.EntryWhy = "a blank at the end of a line is kept as part of the name";
    return r;
}

// Kodi is the one reader here that treats a backslash as a separator on Linux too; the others that
// set BackslashSeparates run on FAT, Android or Windows.
TReaderRules kodi() {
    TReaderRules r;
    r.Word = "kodi";
    r.Title = "Kodi";
    r.Extensions = kM3uPls;
    r.ExtensionsWhy = "reads M3U and PLS; .xsp is its own smart playlist, XSPF it does not read";
    r.Unmarked = TUnmarkedM3u::Utf8ElseCodePage;
    r.EncodingWhy = "skips a UTF-8 mark; a file that is not UTF-8 is read in the system's code page; no UTF-16";
    r.RelativeWhy = "from the playlist's folder";
    r.BackslashSeparates = true;
    r.BackslashWhy = "a separator, also on Linux";
    return r;
}

// MaxPathBytes 260 together with FailureStopsPlaylist puts "260 bytes, stops at a failure" in the
// lines column.
TReaderRules rockbox() {
    TReaderRules r;
    r.Word = "rockbox";
    r.Title = "Rockbox";
    r.Extensions = {".m3u", ".m3u8"};
    r.ExtensionsWhy = "reads .m3u and .m3u8";
    r.Unmarked = TUnmarkedM3u::CodePage;
    r.EncodingWhy = "reads .m3u in its code page unless it starts with a UTF-8 mark, and .m3u8 as UTF-8; no UTF-16";
    r.RelativeWhy = "from the playlist's folder";
    r.BackslashSeparates = true;
    r.BackslashWhy = "a separator (FAT)";
    r.MaxPathBytes = 260;
    r.FailureStopsPlaylist = true;
    r.LengthWhy = "260 bytes; a line it cannot open stops the rest of the playlist";
    return r;
}

// AbsoluteBreaks is checked first in absoluteText, so this row's full-path cell reads "break".
TReaderRules android() {
    TReaderRules r;
    r.Word = "android";
    r.Title = "Android (media scanner, common players)";
    r.Extensions = kM3uPls;
    r.ExtensionsWhy = "the media scanner imports .m3u .m3u8 .pls .wpl";
    r.Unmarked = TUnmarkedM3u::Utf8;
    r.EncodingWhy = "skips a UTF-8 mark; every file is read as UTF-8; no UTF-16";
    r.RelativeWhy = "from the playlist's folder; keep the playlist at the top of the music folder";
    r.BackslashSeparates = true;
    r.BackslashWhy = "a separator";
    r.AbsoluteBreaks = true;
    r.AbsoluteWhy = "a full path names one phone's storage and breaks on an SD card or another phone";
    return r;
}

// WindowsPaths makes the full-path cell read "Windows form". The length limit is shared with
// Rockbox, but failures do not stop the playlist here.
TReaderRules windows() {
    TReaderRules r;
    r.Word = "windows";
    r.Title = "Windows players";
    r.Extensions = kAllFive;
    r.ExtensionsWhy = "the designed output is .m3u; the players read M3U, PLS and XSPF";
    r.ReadsUtf16 = true;
    r.Unmarked = TUnmarkedM3u::CodePage;
    r.EncodingWhy = "a .m3u without a mark is read in the ANSI code page; a mark says UTF-8 or UTF-16";
    r.RelativeWhy = "from the playlist's folder";
    r.BackslashSeparates = true;
    r.BackslashWhy = "the separator";
    r.MaxPathBytes = 260;
    r.LengthWhy = "260 characters (MAX_PATH)";
    r.WindowsPaths = true;
    return r;
}

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

QString markText(const TReaderRules& r) {
    return r.Utf8Mark == TMarkReading::Skipped ? QStringLiteral("skipped") : QStringLiteral("part of line 1");
}

// The per-line flag wins over Unmarked. The empty string after the switch is reached only for a
// value outside the enum.
QString unmarkedText(const TReaderRules& r) {
    if (r.DecodesEachLine)
        return QStringLiteral("each line UTF-8, else ISO-8859-1");
    switch (r.Unmarked) {
    case TUnmarkedM3u::Utf8: return QStringLiteral("UTF-8 only");
    case TUnmarkedM3u::Utf8ElseCodePage: return QStringLiteral("UTF-8, else Windows-1252");
    case TUnmarkedM3u::CodePage: return QStringLiteral("code page (ANSI)");
    }
    return QString();
}

// The checks run in order of precedence: break, then Windows form, then inside the library, else
// "any". For example, Navidrome sets only AbsoluteInsideLibrary and gets "inside the library".
QString absoluteText(const TReaderRules& r) {
    if (r.AbsoluteBreaks)
        return QStringLiteral("break");
    if (r.WindowsPaths)
        return QStringLiteral("Windows form");
    return r.AbsoluteInsideLibrary ? QStringLiteral("inside the library") : QStringLiteral("any");
}

// Each flag that departs from the default adds one phrase, and the phrases are joined by "; ". MPD
// gets "XSPF `%XX` not decoded", and Rockbox gets "260 bytes, stops at a failure". A reader with
// every default, such as Kodi, gets "paths".
QString entryText(const TReaderRules& r) {
    QStringList parts;
    if (r.LinesAreAddresses)
        parts << QStringLiteral("addresses (`file://`)");
    if (!r.OpensFileUris)
        parts << QStringLiteral("no `file://`");
    if (!r.DecodesLocations)
        parts << QStringLiteral("XSPF `%XX` not decoded");
    if (r.NeedsAudioExtension)
        parts << QStringLiteral("audio extension");
    if (r.TrailingBlanksBreak)
        parts << QStringLiteral("trailing blanks break");
    if (r.MaxPathBytes > 0)
        parts << QString::number(r.MaxPathBytes) + QStringLiteral(" bytes") +
                     (r.FailureStopsPlaylist ? QStringLiteral(", stops at a failure") : QString());
    return parts.isEmpty() ? QStringLiteral("paths") : parts.join(QStringLiteral("; "));
}

// The extension and encoding reasons are always included. The other four reasons are added only
// when they are set, so no empty piece appears between separators.
QString whyText(const TReaderRules& r) {
    QStringList parts = {r.ExtensionsWhy, r.EncodingWhy};
    for (const QString& why : {r.AbsoluteWhy, r.LinesWhy, r.EntryWhy, r.LengthWhy})
        if (!why.isEmpty())
            parts << why;
    return parts.join(QStringLiteral("; "));
}

}  // namespace

// The function-local static is initialised once, on the first call, and that initialisation is
// thread-safe. The returned reference stays valid for the rest of the program. Its order gives the
// order of the table rows and of ReaderWords.
const QList<TReaderRules>& AllReaderRules() {
    static const QList<TReaderRules> rules = {mpd(),       mpdStored(), mpv(),     vlc(),     audacious(),
                                              navidrome(), jellyfin(),  kodi(),    rockbox(), android(),
                                              windows()};
    return rules;
}

// Whole-word and case-insensitive, so "MPD" finds mpd but not mpd-stored. The first match wins,
// and the result is a copy of the list entry.
std::optional<TReaderRules> ReaderRulesFor(const QString& word) {
    for (const TReaderRules& r : AllReaderRules())
        if (r.Word.compare(word, Qt::CaseInsensitive) == 0)
            return r;
    return std::nullopt;
}

QStringList ReaderWords() {
    QStringList words;
    for (const TReaderRules& r : AllReaderRules()) words << r.Word;
    return words;
}

// Entries are lower case with their dots, the same form that Extensions and Reads() use.
const QStringList& AudioExtensions() {
    static const QStringList extensions = {".mp3", ".flac", ".ogg", ".oga", ".opus", ".m4a", ".m4b", ".mp4", ".aac",
                                           ".wav", ".wma", ".ape", ".wv",  ".aiff", ".aif", ".dsf", ".dff", ".mpc"};
    return extensions;
}

// The header has eleven columns and the separator row has eleven cells, which matches the eleven
// cells built for each reader below.
QString ReaderTableMarkdown() {
    QString table = QStringLiteral(
        "| reader | word | extensions | UTF-8 mark | UTF-16 | .m3u without a mark | relative lines | `\\` | "
        "full paths | lines | why |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const TReaderRules& r : AllReaderRules()) {
        const QStringList cells = {
            r.Title,
            QStringLiteral("`") + r.Word + QStringLiteral("`"),
            r.Extensions.join(QLatin1Char(' ')),
            markText(r),
            yesNo(r.ReadsUtf16),
            unmarkedText(r),
            r.RelativeWhy,
            r.BackslashSeparates ? QStringLiteral("separator") : QStringLiteral("name character"),
            absoluteText(r),
            entryText(r),
            whyText(r),
        };
        table += QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
    }
    return table;
}
