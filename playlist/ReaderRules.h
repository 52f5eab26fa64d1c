#pragma once
// What each playlist reader does with a playlist file: the extensions it
// reads, how it decodes the text, how it resolves a line to a file, and
// what makes it drop a line. One table, each rule with the reason it holds;
// the checker, the profiles' notices and the README's reader table read it.

#include <QString>
#include <QStringList>

#include <optional>

// How a UTF-8 byte-order mark at the start of the file is taken.
enum class TMarkReading { Skipped, PartOfFirstLine };

// How a .m3u file without a mark is decoded (.m3u8, .pls and .xspf are UTF-8).
enum class TUnmarkedM3u {
    Utf8,              // every byte as UTF-8: ANSI letters are lost
    Utf8ElseCodePage,  // UTF-8 when the bytes are valid UTF-8, else Windows-1252
    CodePage,          // Windows-1252 (the device's code page): UTF-8 letters are lost
};

// Where a relative line starts from.
enum class TRelativeBase { PlaylistFolder, LibraryRoot };

struct TReaderRules {
    QString Word;   // the name --check and the profiles use: "mpd", "vlc", ...
    QString Title;  // as the README names it
    // The reader's name in a sentence: "MPD" of "MPD, stored playlist".
    QString Name() const { return Title.section(QLatin1Char(','), 0, 0); }
    QStringList Extensions;  // with their dots, lower case
    QString ExtensionsWhy;
    TMarkReading Utf8Mark = TMarkReading::Skipped;
    bool ReadsUtf16 = false;  // with its mark
    TUnmarkedM3u Unmarked = TUnmarkedM3u::Utf8;
    // Each M3U and PLS line is decoded on its own, whatever the mark and the
    // extension: as UTF-8 when it is UTF-8, else as ISO-8859-1 (Unmarked is then not used).
    bool DecodesEachLine = false;
    QString EncodingWhy;
    TRelativeBase RelativeFrom = TRelativeBase::PlaylistFolder;
    QString RelativeWhy;
    bool BackslashSeparates = false;
    QString BackslashWhy;
    // Full paths count only inside one of the library roots (--library).
    bool AbsoluteInsideLibrary = false;
    // A full path names one device's storage and breaks on another.
    bool AbsoluteBreaks = false;
    QString AbsoluteWhy;
    // M3U and PLS lines are read as addresses: "#" ends the path and "%41"
    // is decoded, so a plain path holding either names another file.
    bool LinesAreAddresses = false;
    // file:// lines in M3U and PLS are opened (XSPF locations always are).
    bool OpensFileUris = true;
    // %XX escapes in an XSPF location are decoded.
    bool DecodesLocations = true;
    QString LinesWhy;
    bool NeedsAudioExtension = false;
    bool TrailingBlanksBreak = false;
    QString EntryWhy;
    int MaxPathBytes = 0;  // 0: no limit of its own
    bool FailureStopsPlaylist = false;
    QString LengthWhy;
    // The reader runs on Windows: lines in Windows form (D:\..., \\server\...)
    // are its own and are not looked up here.
    bool WindowsPaths = false;
    // Library roots are needed to check for it (--library).
    bool NeedsLibrary() const { return AbsoluteInsideLibrary || RelativeFrom == TRelativeBase::LibraryRoot; }
    bool Reads(const QString& extension) const { return Extensions.contains(extension.toLower()); }
};

// Every reader, in the README's order.
const QList<TReaderRules>& AllReaderRules();
// The reader of that word (any case); none for an unknown word.
std::optional<TReaderRules> ReaderRulesFor(const QString& word);
QStringList ReaderWords();
// The README's reader table, made from the rules.
QString ReaderTableMarkdown();
// The audio file extensions readers that want one accept, with their dots.
const QStringList& AudioExtensions();
