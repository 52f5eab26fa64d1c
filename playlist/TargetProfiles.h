#pragma once
// Target profiles: named sets of playlist choices for the readers a user
// feeds (a Windows player, MPD and VLC, Navidrome and Jellyfin, Kodi, a
// phone, a car stereo). The built-in ones are fixed; the user's own and the
// active choices are kept in the program's settings, section "Playlist".

#include "playlist/PlaylistFormat.h"

#include <QList>

#include <optional>

namespace platform {
class RegistryIniFile;
}

struct TTargetProfile {
    QString Name;
    TPlaylistChoices Choices;
    std::optional<TOutputEncoding> Encoding;  // none: the encoding the window or --encoding chose
    QString Reason;                           // which reader needs what
    QString Reader;                           // the reader(s) it is for, as their words
    bool BuiltIn = false;
};

extern const QString kDefaultProfileName;  // "Windows player", the designed output

QList<TTargetProfile> BuiltInProfiles();
// The built-in profiles, then the user's saved ones.
QList<TTargetProfile> AllProfiles(const platform::RegistryIniFile& ini);
// Ignores case; false when there is none of that name.
bool FindProfile(const platform::RegistryIniFile& ini, const QString& name, TTargetProfile& profile);

// One line per choice, as `--profile list` and the options page show them.
QStringList DescribeProfile(const TTargetProfile& profile);
QString EncodingName(TOutputEncoding encoding);

// The active profile's name and choices (which may differ from the profile
// once the user changed one of them).
struct TPlaylistSettings {
    QString Profile = kDefaultProfileName;
    TPlaylistChoices Choices;
    std::optional<TOutputEncoding> Encoding;
    bool operator==(const TPlaylistSettings&) const = default;
};
TPlaylistSettings ReadPlaylistSettings(const platform::RegistryIniFile& ini);

// The encoding box's stored index ("Encoding", default UTF-8); -1 for a value
// no item has, which writes as no item chosen (UTF-8).
int StoredEncodingIndex(const platform::RegistryIniFile& ini);
void WritePlaylistSettings(platform::RegistryIniFile& ini, const TPlaylistSettings& settings);
// Saves a user profile under its name; a built-in profile's name is refused (false).
bool SaveUserProfile(platform::RegistryIniFile& ini, const TTargetProfile& profile);
