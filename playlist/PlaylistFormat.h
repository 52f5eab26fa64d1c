#pragma once
// The choices that shape a playlist file beyond its encoding: the format,
// how a track's path becomes a line, the line ends and the file's name.
// The defaults are the designed output: plain M3U lines as the run makes
// them, CR LF, the album's title as the name.

#include "playlist/TextEncodings.h"

#include <QString>
#include <QStringList>

enum class TPlaylistFormat { M3u, ExtM3u, M3u8, Pls, Xspf };

// How a line names its track. FromRun follows the designed path option of the
// window and the command line (bare names with copies, or full paths);
// BareNames and FullPaths fix that choice; RelativeToPlaylist names the file
// from the playlist's own folder and copies nothing.
enum class TPathStyle { FromRun, BareNames, FullPaths, RelativeToPlaylist };

enum class TLineEnd { CrLf, Lf };

struct TPlaylistChoices {
    TPlaylistFormat Format = TPlaylistFormat::M3u;
    TPathStyle PathStyle = TPathStyle::FromRun;
    bool ForwardSlashes = false;
    TLineEnd LineEnd = TLineEnd::CrLf;
    // Rewrites the start of every full path: "/srv/music/" -> "smb://nas/music/".
    // An empty PrefixFrom with a PrefixTo stands for the catalogue's audio folder.
    QString PrefixFrom;
    QString PrefixTo;
    // Without it a UTF-8 or UTF-16 file starts with no byte-order mark.
    bool ByteOrderMark = true;
    // Lines and copied names reduced to ASCII letters (é -> e) for readers
    // that know no other characters.
    bool AsciiFold = false;
    // File name of album-folder and one-file playlists; empty: the designed name.
    QString NameTemplate;
    // File names that FAT and NTFS take as well (sticks, cards, Windows shares).
    bool WindowsSafeNames = false;
    // The reader(s) a run checks each playlist it writes against, by their
    // words ("mpd", "navidrome,jellyfin"); empty: no check.
    QString Reader;
    // The readers' library roots (MPD's music folder, a server's library
    // folders): full paths must lie inside one of them.
    QStringList Libraries;

    bool operator==(const TPlaylistChoices&) const = default;
    // Whether the file carries more than its lines, so the run must read
    // titles, artists and playing times.
    bool WantsTrackDetails() const { return Format != TPlaylistFormat::M3u; }
};

// "m3u", "extm3u", "m3u8", "pls", "xspf".
QString FormatName(TPlaylistFormat format);
bool FormatForName(const QString& name, TPlaylistFormat& format);
QStringList FormatNames();
// The file name's extension, with its dot.
QString FormatExtension(TPlaylistFormat format);
// Splits "FROM=TO" at its first "=" that is not inside FROM... FROM must not be empty.
bool ParsePrefixRewrite(const QString& text, QString& from, QString& to);
QString LineEndText(TLineEnd lineEnd);
// "from-run", "relative", "absolute", "from-playlist".
QString PathStyleName(TPathStyle style);
bool PathStyleForName(const QString& name, TPathStyle& style);
