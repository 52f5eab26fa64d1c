#pragma once
// The path map's settings beside the program's others: the user's rules,
// whether a Wine prefix's drive letters serve as rules, and whether
// playlists keep the host's own paths.

#include "platform/PathMap.h"
#include "platform/RegistryIniFile.h"

#include <memory>

namespace platform {

struct PathMapSettings {
    QList<PathRule> rules;
    bool wineDrives = true;
    bool hostPaths = false;  // playlist lines in the host's form, for a player on Windows
    bool operator==(const PathMapSettings&) const = default;
};

PathMapSettings ReadPathMapSettings(const RegistryIniFile& ini);
bool WritePathMapSettings(RegistryIniFile& ini, const PathMapSettings& settings);

// The map of a run: rules given for the run first, then the stored ones,
// then the Wine prefix's drives when the settings want them.
std::shared_ptr<const PathMap> MakePathMap(const QList<PathRule>& runRules, const PathMapSettings& settings);

}  // namespace platform
