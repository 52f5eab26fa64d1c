#include "playlist/TargetProfiles.h"

#include "platform/RegistryIniFile.h"

const QString kDefaultProfileName = QStringLiteral("Windows player");

namespace {

const QString kSection = QStringLiteral("Playlist");
const QString kProfilesSection = QStringLiteral("Playlist\\Profiles");

TTargetProfile profile(const char* name, TPlaylistFormat format, std::optional<TOutputEncoding> encoding, bool mark,
                       TLineEnd lineEnd, TPathStyle path, bool forwardSlashes, const char* reason) {
    TTargetProfile p;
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
    FormatForName(ini.ReadString(section, QStringLiteral("Format"), FormatName(c.Format)), c.Format);
    PathStyleForName(ini.ReadString(section, QStringLiteral("PathForm"), PathStyleName(c.PathStyle)), c.PathStyle);
    c.ForwardSlashes = ini.ReadBool(section, QStringLiteral("ForwardSlashes"), c.ForwardSlashes);
    c.LineEnd = ini.ReadString(section, QStringLiteral("LineEnds"), QStringLiteral("CRLF")) == QLatin1String("LF")
                    ? TLineEnd::Lf
                    : TLineEnd::CrLf;
    c.PrefixFrom = ini.ReadString(section, QStringLiteral("PrefixFrom"), c.PrefixFrom);
    c.PrefixTo = ini.ReadString(section, QStringLiteral("PrefixTo"), c.PrefixTo);
    c.ByteOrderMark = ini.ReadBool(section, QStringLiteral("ByteOrderMark"), c.ByteOrderMark);
    c.AsciiFold = ini.ReadBool(section, QStringLiteral("AsciiFold"), c.AsciiFold);
    c.NameTemplate = ini.ReadString(section, QStringLiteral("NameTemplate"), c.NameTemplate);
    c.WindowsSafeNames = ini.ReadBool(section, QStringLiteral("WindowsSafeNames"), c.WindowsSafeNames);
    TOutputEncoding e;
    encoding.reset();
    if (EncodingForName(ini.ReadString(section, QStringLiteral("Encoding"), QString()), e))
        encoding = e;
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
    ini.WriteString(section, QStringLiteral("Encoding"), encoding ? EncodingName(*encoding) : QString());
}

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

}  // namespace

int StoredEncodingIndex(const platform::RegistryIniFile& ini) {
    const int index = ini.ReadInteger(QString(), QStringLiteral("Encoding"), 4);
    return index >= 0 && index <= 4 ? index : -1;
}

QString EncodingName(TOutputEncoding encoding) {
    static const QStringList names = {"ANSI", "ASCII", "Unicode", "UTF-7", "UTF-8"};
    return names.value(int(encoding));
}

QList<TTargetProfile> BuiltInProfiles() {
    using F = TPlaylistFormat;
    using P = TPathStyle;
    QList<TTargetProfile> profiles = {
        profile("Windows player", F::M3u, std::nullopt, true, TLineEnd::CrLf, P::FromRun, false,
                "The designed output: plain M3U lines, CR LF, the encoding and path option of the window."),
        profile("Linux desktop (MPD, VLC)", F::M3u8, TOutputEncoding::Utf8, false, TLineEnd::Lf, P::FullPaths, true,
                "MPD and VLC show #EXTINF titles and times only after #EXTM3U; they read UTF-8 without a mark "
                "and full local paths."),
        profile("Media server (Navidrome, Jellyfin)", F::M3u8, TOutputEncoding::Utf8, false, TLineEnd::Lf,
                P::RelativeToPlaylist, true,
                "Navidrome and Jellyfin resolve lines from the playlist's own folder inside their library and "
                "fail on \\; a mark would become part of the first line."),
        profile("Kodi", F::Pls, TOutputEncoding::Utf8, false, TLineEnd::Lf, P::FullPaths, true,
                "Kodi reads PLS titles and lengths; set a prefix rewrite (for example to smb://nas/music/) when "
                "it reads the music from a share."),
        profile("Phone", F::M3u8, TOutputEncoding::Utf8, false, TLineEnd::Lf, P::FullPaths, true,
                "Phone players find files under their own storage: the audio folder becomes "
                "/storage/emulated/0/Music/."),
        profile("Car stereo / USB stick", F::M3u, TOutputEncoding::Ascii, false, TLineEnd::CrLf, P::BareNames, false,
                "Car stereos and Rockbox read plain ASCII M3U with the files beside the playlist on a FAT stick."),
    };
    profiles[4].Choices.PrefixTo = QStringLiteral("/storage/emulated/0/Music/");
    profiles[5].Choices.AsciiFold = true;
    profiles[5].Choices.WindowsSafeNames = true;
    return profiles;
}

QList<TTargetProfile> AllProfiles(const platform::RegistryIniFile& ini) {
    QList<TTargetProfile> profiles = BuiltInProfiles();
    const QString key = ini.key() + QLatin1Char('\\') + kProfilesSection;
    for (const QString& name : ini.hive().subKeys(key)) {
        TTargetProfile p;
        p.Name = name;
        readChoices(ini, kProfilesSection + QLatin1Char('\\') + name, p.Choices, p.Encoding);
        p.Reason = ini.ReadString(kProfilesSection + QLatin1Char('\\') + name, QStringLiteral("Reason"), QString());
        profiles << p;
    }
    return profiles;
}

bool FindProfile(const platform::RegistryIniFile& ini, const QString& name, TTargetProfile& found) {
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
    if (!c.PrefixTo.isEmpty() || !c.PrefixFrom.isEmpty())
        prefix = (c.PrefixFrom.isEmpty() ? QStringLiteral("(audio folder)") : c.PrefixFrom) + QLatin1Char('=') + c.PrefixTo;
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
    };
}

TPlaylistSettings ReadPlaylistSettings(const platform::RegistryIniFile& ini) {
    TPlaylistSettings s;
    s.Profile = ini.ReadString(kSection, QStringLiteral("Profile"), kDefaultProfileName);
    readChoices(ini, kSection, s.Choices, s.Encoding);
    return s;
}

void WritePlaylistSettings(platform::RegistryIniFile& ini, const TPlaylistSettings& s) {
    ini.WriteString(kSection, QStringLiteral("Profile"), s.Profile);
    writeChoices(ini, kSection, s.Choices, s.Encoding);
}

bool SaveUserProfile(platform::RegistryIniFile& ini, const TTargetProfile& p) {
    const QString name = p.Name.trimmed();
    if (name.isEmpty() || name.contains(QLatin1Char('\\')))
        return false;
    for (const TTargetProfile& builtIn : BuiltInProfiles())
        if (builtIn.Name.compare(name, Qt::CaseInsensitive) == 0)
            return false;
    const QString section = kProfilesSection + QLatin1Char('\\') + name;
    writeChoices(ini, section, p.Choices, p.Encoding);
    ini.WriteString(section, QStringLiteral("Reason"), p.Reason);
    return true;
}
