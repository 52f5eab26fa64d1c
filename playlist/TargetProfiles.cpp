/*
 * Defines the built-in playlist target profiles, stores user profiles and the current playlist
 * settings in the registry-backed ini, and renders a profile as readable lines. Settings live in
 * the "Playlist" section and each user profile in its own subsection under "Playlist\Profiles".
 * readChoices and writeChoices use the same value names for both, so a profile and the current
 * settings share one layout. AllProfiles puts the built-ins first and stored ones after.
 * FindProfile takes the first case-insensitive match and so prefers a built-in, which is why
 * SaveUserProfile refuses built-in names.
 */
#include "playlist/TargetProfiles.h"

#include "platform/RegistryIniFile.h"

// Same text as the first built-in's name, so ReadPlaylistSettings falls back to that profile.
const QString kDefaultProfileName = QStringLiteral("Windows player");

namespace {

const QString kSection = QStringLiteral("Playlist");
const QString kProfilesSection = QStringLiteral("Playlist\\Profiles");

// Sets only what a built-in needs: the reader goes into both the profile and its choices, and the
// remaining choices keep their defaults.
TTargetProfile profile(const char* reader, const char* name, TPlaylistFormat format,
                       std::optional<TOutputEncoding> encoding, bool mark, TLineEnd lineEnd, TPathStyle path,
                       bool forwardSlashes, const char* reason) {
    TTargetProfile p;
    p.Reader = QString::fromUtf8(reader);
    p.Choices.Reader = p.Reader;
    p.Name = QString::fromUtf8(name);
    p.Choices.Format = format;
    p.Encoding = encoding;
    p.Choices.ByteOrderMark = mark;
    p.Choices.LineEnd = lineEnd;
    p.Choices.PathStyle = path;
    p.Choices.ForwardSlashes = forwardSlashes;
    p.Reason = QString::fromUtf8(reason);
    p.BuiltIn = true;
    return p;
}

void readChoices(const platform::RegistryIniFile& ini, const QString& section, TPlaylistChoices& c,
                 std::optional<TOutputEncoding>& encoding) {
    // Each value is read with the current one as its default, so a missing value leaves what the
    // caller put in c.
    FormatForName(ini.ReadString(section, QStringLiteral("Format"), FormatName(c.Format)), c.Format);
    PathStyleForName(ini.ReadString(section, QStringLiteral("PathForm"), PathStyleName(c.PathStyle)), c.PathStyle);
    c.ForwardSlashes = ini.ReadBool(section, QStringLiteral("ForwardSlashes"), c.ForwardSlashes);
    // Any stored text other than exactly "LF" gives CR LF, and so does a missing value.
    c.LineEnd = ini.ReadString(section, QStringLiteral("LineEnds"), QStringLiteral("CRLF")) == QLatin1String("LF")
                    ? TLineEnd::Lf
                    : TLineEnd::CrLf;
    c.PrefixFrom = ini.ReadString(section, QStringLiteral("PrefixFrom"), c.PrefixFrom);
    c.PrefixTo = ini.ReadString(section, QStringLiteral("PrefixTo"), c.PrefixTo);
    c.ByteOrderMark = ini.ReadBool(section, QStringLiteral("ByteOrderMark"), c.ByteOrderMark);
    c.AsciiFold = ini.ReadBool(section, QStringLiteral("AsciiFold"), c.AsciiFold);
    c.NameTemplate = ini.ReadString(section, QStringLiteral("NameTemplate"), c.NameTemplate);
    c.WindowsSafeNames = ini.ReadBool(section, QStringLiteral("WindowsSafeNames"), c.WindowsSafeNames);
    c.Reader = ini.ReadString(section, QStringLiteral("Reader"), c.Reader);
    // Libraries do not keep the current value: a missing key gives an empty list, and "a;;b" gives
    // two entries.
    c.Libraries = ini.ReadString(section, QStringLiteral("Libraries"), QString()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    TOutputEncoding e;
    // Reset first, so a missing, empty or unrecognised name leaves the encoding unset, which
    // DescribeProfile shows as "as chosen in the window".
    encoding.reset();
    if (EncodingForName(ini.ReadString(section, QStringLiteral("Encoding"), QString()), e))
        encoding = e;
}

// Values that only a target with a reader has: settings without one stay as they were.
void writeOrDrop(platform::RegistryIniFile& ini, const QString& section, const QString& ident, const QString& value) {
    // Deleting rather than writing "" leaves no key behind, so a later read falls back to its
    // default.
    if (!value.isEmpty())
        ini.WriteString(section, ident, value);
    else if (ini.ValueExists(section, ident))
        ini.DeleteKey(section, ident);
}

void writeChoices(platform::RegistryIniFile& ini, const QString& section, const TPlaylistChoices& c,
                  const std::optional<TOutputEncoding>& encoding) {
    ini.WriteString(section, QStringLiteral("Format"), FormatName(c.Format));
    ini.WriteString(section, QStringLiteral("PathForm"), PathStyleName(c.PathStyle));
    ini.WriteBool(section, QStringLiteral("ForwardSlashes"), c.ForwardSlashes);
    ini.WriteString(section, QStringLiteral("LineEnds"), c.LineEnd == TLineEnd::Lf ? QStringLiteral("LF") : QStringLiteral("CRLF"));
    ini.WriteString(section, QStringLiteral("PrefixFrom"), c.PrefixFrom);
    ini.WriteString(section, QStringLiteral("PrefixTo"), c.PrefixTo);
    ini.WriteBool(section, QStringLiteral("ByteOrderMark"), c.ByteOrderMark);
    ini.WriteBool(section, QStringLiteral("AsciiFold"), c.AsciiFold);
    ini.WriteString(section, QStringLiteral("NameTemplate"), c.NameTemplate);
    ini.WriteBool(section, QStringLiteral("WindowsSafeNames"), c.WindowsSafeNames);
    // An unset encoding is written as an empty string.
    ini.WriteString(section, QStringLiteral("Encoding"), encoding ? EncodingName(*encoding) : QString());
    // Only Reader and Libraries go through writeOrDrop; every other value is always written.
    writeOrDrop(ini, section, QStringLiteral("Reader"), c.Reader);
    writeOrDrop(ini, section, QStringLiteral("Libraries"), c.Libraries.join(QLatin1Char(';')));
}

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

}  // namespace

int StoredEncodingIndex(const platform::RegistryIniFile& ini) {
    // Reads the root section's integer Encoding with 4 as default; any value outside 0 to 4, like
    // 7 or -2, gives -1.
    const int index = ini.ReadInteger(QString(), QStringLiteral("Encoding"), 4);
    return index >= 0 && index <= 4 ? index : -1;
}

QString EncodingName(TOutputEncoding encoding) {
    static const QStringList names = {"ANSI", "ASCII", "Unicode", "UTF-7", "UTF-8"};
    // QStringList::value gives an empty string for an index outside the five names.
    return names.value(int(encoding));
}

QList<TTargetProfile> BuiltInProfiles() {
    using F = TPlaylistFormat;
    using P = TPathStyle;
    QList<TTargetProfile> profiles = {
        profile("windows", "Windows player", F::M3u, std::nullopt, true, TLineEnd::CrLf, P::FromRun, false,
                "The designed output: plain M3U lines, CR LF, the encoding and path option of the window."),
        profile("mpv,audacious", "Linux desktop (MPD, VLC)", F::M3u8, TOutputEncoding::Utf8, false, TLineEnd::Lf,
                P::FullPaths, true,
                "mpv and Audacious show #EXTINF titles and times only after #EXTM3U and read UTF-8 without a mark "
                "and full local paths; VLC and MPD have profiles of their own."),
        profile("navidrome,jellyfin", "Media server (Navidrome, Jellyfin)", F::M3u8, TOutputEncoding::Utf8, false,
                TLineEnd::Lf, P::RelativeToPlaylist, true,
                "Navidrome and Jellyfin resolve lines from the playlist's own folder inside their library and "
                "fail on \\; a mark would become part of the first line."),
        profile("kodi", "Kodi", F::Pls, TOutputEncoding::Utf8, false, TLineEnd::Lf, P::FullPaths, true,
                "Kodi reads PLS titles and lengths; set a prefix rewrite (for example to smb://nas/music/) when "
                "it reads the music from a share."),
        profile("android", "Phone", F::M3u8, TOutputEncoding::Utf8, false, TLineEnd::Lf, P::RelativeToPlaylist, true,
                "Phone players resolve lines from the playlist's folder: with the playlist at the top of the music "
                "folder they find the files on the phone's storage and on an SD card alike."),
        profile("rockbox", "Car stereo / USB stick", F::M3u, TOutputEncoding::Utf8, true, TLineEnd::CrLf,
                P::BareNames, false,
                "Car stereos and Rockbox read plain M3U with the files beside the playlist on a FAT stick; a .m3u "
                "that starts with a UTF-8 mark is read as UTF-8, so a line names a file that is not copied (album "
                "folders) as it is; copies get ASCII names safe for FAT."),
        profile("vlc", "VLC", F::Xspf, TOutputEncoding::Utf8, false, TLineEnd::Lf, P::FullPaths, true,
                "VLC reads every M3U and PLS line as an address (\"#\" cuts it, \"%41\" is decoded); XSPF "
                "locations are encoded file:// addresses, which it plays whatever the names hold."),
        profile("mpd-stored", "MPD stored playlist", F::M3u, TOutputEncoding::Utf8, false, TLineEnd::Lf,
                P::FullPaths, true,
                "For MPD's playlist_directory: .m3u only, UTF-8 without a mark, full paths inside the music folder "
                "(give it with --library)."),
        profile("mpd", "MPD music folder", F::M3u8, TOutputEncoding::Utf8, false, TLineEnd::Lf,
                P::RelativeToPlaylist, true,
                "A playlist in MPD's music folder: lines relative to the playlist, UTF-8, #EXTM3U on line 1 "
                "without a mark."),
    };
    // These adjustments go by position, so reordering the list above means updating the indexes: 0
    // is the Windows profile and 5 the car-stereo one. The profile's own Reader still holds
    // "windows" for display.
    profiles[0].Choices.Reader.clear();  // the designed output is checked only when the profile is asked for
    // profile() takes no folding or name-safety flags, so the car-stereo profile gets them here.
    profiles[5].Choices.AsciiFold = true;
    profiles[5].Choices.WindowsSafeNames = true;
    return profiles;
}

QList<TTargetProfile> AllProfiles(const platform::RegistryIniFile& ini) {
    // The list is rebuilt, reading the registry, on every call.
    QList<TTargetProfile> profiles = BuiltInProfiles();
    // Subkeys are listed on the hive under the full key path, while values are read relative to
    // the ini's own key.
    const QString key = ini.key() + QLatin1Char('\\') + kProfilesSection;
    for (const QString& name : ini.hive().subKeys(key)) {
        TTargetProfile p;
        p.Name = name;
        // A stored profile starts from a default TTargetProfile, so values missing from its
        // subsection keep the defaults of TPlaylistChoices.
        readChoices(ini, kProfilesSection + QLatin1Char('\\') + name, p.Choices, p.Encoding);
        p.Reason = ini.ReadString(kProfilesSection + QLatin1Char('\\') + name, QStringLiteral("Reason"), QString());
        // Reader mirrors the stored choice; only the built-in Windows profile has the two differ.
        p.Reader = p.Choices.Reader;
        profiles << p;
    }
    return profiles;
}

bool FindProfile(const platform::RegistryIniFile& ini, const QString& name, TTargetProfile& found) {
    // The first case-insensitive match wins, and built-ins come first. found is left untouched
    // when nothing matches.
    for (const TTargetProfile& p : AllProfiles(ini)) {
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0) {
            found = p;
            return true;
        }
    }
    return false;
}

QStringList DescribeProfile(const TTargetProfile& p) {
    const TPlaylistChoices& c = p.Choices;
    QString prefix = QStringLiteral("none");
    // The prefix shows when either side is set; an empty PrefixFrom reads as the audio folder, so
    // PrefixTo "/mnt/music/" alone gives "(audio folder)=/mnt/music/".
    if (!c.PrefixTo.isEmpty() || !c.PrefixFrom.isEmpty())
        prefix = (c.PrefixFrom.isEmpty() ? QStringLiteral("(audio folder)") : c.PrefixFrom) + QLatin1Char('=') + c.PrefixTo;
    // The reader line uses p.Reader, not Choices.Reader, so the Windows profile lists "windows".
    return {
        QStringLiteral("format: ") + FormatName(c.Format),
        QStringLiteral("encoding: ") + (p.Encoding ? EncodingName(*p.Encoding) : QStringLiteral("as chosen in the window")),
        QStringLiteral("byte-order mark: ") + yesNo(c.ByteOrderMark),
        QStringLiteral("line ends: ") + (c.LineEnd == TLineEnd::Lf ? QStringLiteral("LF") : QStringLiteral("CR LF")),
        QStringLiteral("path: ") + PathStyleName(c.PathStyle),
        QStringLiteral("forward slashes: ") + yesNo(c.ForwardSlashes),
        QStringLiteral("prefix: ") + prefix,
        QStringLiteral("ASCII folding: ") + yesNo(c.AsciiFold),
        QStringLiteral("names safe for FAT/NTFS: ") + yesNo(c.WindowsSafeNames),
        QStringLiteral("name template: ") + (c.NameTemplate.isEmpty() ? QStringLiteral("(designed name)") : c.NameTemplate),
        QStringLiteral("reader: ") + (p.Reader.isEmpty() ? QStringLiteral("none") : p.Reader),
    };
}

TPlaylistSettings ReadPlaylistSettings(const platform::RegistryIniFile& ini) {
    TPlaylistSettings s;
    // With no stored profile name the default profile is used; the choices start from the defaults
    // of TPlaylistChoices.
    s.Profile = ini.ReadString(kSection, QStringLiteral("Profile"), kDefaultProfileName);
    readChoices(ini, kSection, s.Choices, s.Encoding);
    return s;
}

void WritePlaylistSettings(platform::RegistryIniFile& ini, const TPlaylistSettings& s) {
    ini.WriteString(kSection, QStringLiteral("Profile"), s.Profile);
    // The profile name sits in the same section as the choices, where ReadPlaylistSettings reads
    // it back.
    writeChoices(ini, kSection, s.Choices, s.Encoding);
}

bool SaveUserProfile(platform::RegistryIniFile& ini, const TTargetProfile& p) {
    // Surrounding spaces are dropped, and the trimmed name is what gets stored.
    const QString name = p.Name.trimmed();
    // A backslash would add a level to the subkey path, so AllProfiles would list a different
    // name.
    if (name.isEmpty() || name.contains(QLatin1Char('\\')))
        return false;
    // A stored profile named like a built-in, in any case, could never be found, since FindProfile
    // returns the built-in first.
    for (const TTargetProfile& builtIn : BuiltInProfiles())
        if (builtIn.Name.compare(name, Qt::CaseInsensitive) == 0)
            return false;
    const QString section = kProfilesSection + QLatin1Char('\\') + name;
    // Saving under an existing name replaces its values; an empty Reader or Libraries removes the
    // old key.
    writeChoices(ini, section, p.Choices, p.Encoding);
    // Reason is stored beside the choices, where AllProfiles reads it.
    ini.WriteString(section, QStringLiteral("Reason"), p.Reason);
    return true;
}
