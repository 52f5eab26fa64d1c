/*
 * Keeps the path map's settings in the ini file's PathMap section as RuleCount, numbered
 * HostN/LocalN pairs counted from 1, and two flags. It also builds a run's shared PathMap from
 * them.
 */
#include "platform/PathMapSettings.h"

namespace platform {

namespace {

const QString kSection = QStringLiteral("PathMap");
const QString kCount = QStringLiteral("RuleCount");
const QString kWineDrives = QStringLiteral("WineDrives");
const QString kHostPaths = QStringLiteral("HostPaths");

QString hostName(int i) { return QStringLiteral("Host") + QString::number(i); }
QString localName(int i) { return QStringLiteral("Local") + QString::number(i); }

}  // namespace

PathMapSettings ReadPathMapSettings(const RegistryIniFile& ini) {
    PathMapSettings s;
    const int count = ini.ReadInteger(kSection, kCount, 0);
    for (int i = 1; i <= count; ++i) {
        // A count above the stored pairs reads empty strings, and such a pair is skipped.
        PathRule rule{ini.ReadString(kSection, hostName(i), QString()), ini.ReadString(kSection, localName(i), QString())};
        if (!rule.host.isEmpty() && !rule.local.isEmpty())
            s.rules.append(rule);
    }
    s.wineDrives = ini.ReadBool(kSection, kWineDrives, true);
    s.hostPaths = ini.ReadBool(kSection, kHostPaths, false);
    return s;
}

bool WritePathMapSettings(RegistryIniFile& ini, const PathMapSettings& s) {
    // Read before the new count overwrites it, so keys left from a longer list can be removed:
    // with 5 stored and 3 written, Host4, Host5, Local4 and Local5 are deleted.
    const int oldCount = ini.ReadInteger(kSection, kCount, 0);
    bool ok = ini.WriteInteger(kSection, kCount, int(s.rules.size()));
    for (int i = 1; i <= int(s.rules.size()); ++i) {
        // The write comes before "&& ok", so every later write is still tried after one fails.
        // Deletions do not affect the result.
        ok = ini.WriteString(kSection, hostName(i), s.rules[i - 1].host) && ok;
        ok = ini.WriteString(kSection, localName(i), s.rules[i - 1].local) && ok;
    }
    for (int i = int(s.rules.size()) + 1; i <= oldCount; ++i) {
        ini.DeleteKey(kSection, hostName(i));
        ini.DeleteKey(kSection, localName(i));
    }
    ok = ini.WriteBool(kSection, kWineDrives, s.wineDrives) && ok;
    return ini.WriteBool(kSection, kHostPaths, s.hostPaths) && ok;
}

std::shared_ptr<const PathMap> MakePathMap(const QList<PathRule>& runRules, const PathMapSettings& settings) {
    // PathMap keeps the earlier rule between prefixes of equal length, so run rules win such ties
    // over stored ones, and both win over Wine drives.
    QList<PathRule> rules = runRules + settings.rules;
    if (settings.wineDrives)
        rules += PathMap::wineDriveRules(PathMap::defaultWinePrefix());
    return std::make_shared<const PathMap>(rules);
}

}  // namespace platform
