/*
 * Maps playlist formats and path styles to their command words and back through two constant
 * tables, and gives each format's extension and each line end's text. Format words match without
 * regard to case, path-style words only exactly; an unknown word leaves the out-parameter
 * untouched and returns false.
 */
#include "playlist/PlaylistFormat.h"

#include <array>

namespace {

struct FormatInfo {
    TPlaylistFormat format;
    const char* name;
    const char* extension;
};

// The table's order is the order FormatNames lists; m3u and extm3u both write ".m3u".
constexpr std::array<FormatInfo, 5> kFormats{{
    {TPlaylistFormat::M3u, "m3u", ".m3u"},
    {TPlaylistFormat::ExtM3u, "extm3u", ".m3u"},
    {TPlaylistFormat::M3u8, "m3u8", ".m3u8"},
    {TPlaylistFormat::Pls, "pls", ".pls"},
    {TPlaylistFormat::Xspf, "xspf", ".xspf"},
}};

const FormatInfo& infoOf(TPlaylistFormat format) {
    for (const FormatInfo& info : kFormats)
        if (info.format == format)
            return info;
    // A value missing from the table falls back to m3u.
    return kFormats[0];
}

}  // namespace

QString FormatName(TPlaylistFormat format) { return QString::fromLatin1(infoOf(format).name); }

QString FormatExtension(TPlaylistFormat format) { return QString::fromLatin1(infoOf(format).extension); }

QStringList FormatNames() {
    QStringList names;
    for (const FormatInfo& info : kFormats) names << QString::fromLatin1(info.name);
    return names;
}

bool FormatForName(const QString& name, TPlaylistFormat& format) {
    for (const FormatInfo& info : kFormats) {
        if (name.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0) {
            format = info.format;
            return true;
        }
    }
    return false;
}

bool ParsePrefixRewrite(const QString& text, QString& from, QString& to) {
    // Cuts at the first "=": "a=b=c" gives from "a" and to "b=c"; text without "=" sets neither.
    const qsizetype cut = text.indexOf(QLatin1Char('='));
    if (cut < 0)
        return false;
    from = text.left(cut);
    to = text.mid(cut + 1);
    return true;
}

QString LineEndText(TLineEnd lineEnd) {
    // Any value but Lf gives CR LF.
    return lineEnd == TLineEnd::Lf ? QStringLiteral("\n") : QStringLiteral("\r\n");
}

namespace {

struct PathStyleInfo {
    TPathStyle style;
    const char* name;
};

constexpr std::array<PathStyleInfo, 4> kPathStyles{{
    {TPathStyle::FromRun, "from-run"},
    {TPathStyle::BareNames, "relative"},
    {TPathStyle::FullPaths, "absolute"},
    {TPathStyle::RelativeToPlaylist, "from-playlist"},
}};

}  // namespace

QString PathStyleName(TPathStyle style) {
    for (const PathStyleInfo& info : kPathStyles)
        if (info.style == style)
            return QString::fromLatin1(info.name);
    // Empty for a style missing from the table.
    return QString();
}

bool PathStyleForName(const QString& name, TPathStyle& style) {
    for (const PathStyleInfo& info : kPathStyles) {
        if (name == QLatin1String(info.name)) {
            style = info.style;
            return true;
        }
    }
    return false;
}
