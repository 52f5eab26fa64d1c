#include "platform/PathMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cassert>
#include <unistd.h>

namespace platform {

namespace {

bool isSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

bool isAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// A drive ("X:...") or a network path ("\\server..."), with either separator.
bool looksWindows(const QString& path) {
    if (path.size() >= 2 && isAsciiLetter(path.at(0)) && path.at(1) == QLatin1Char(':'))
        return true;
    return path.size() >= 2 && isSeparator(path.at(0)) && isSeparator(path.at(1));
}

// Windows compares names by their upper case; folding is the same for the
// letters paths hold. ASCII is folded by hand because nearly every path is.
QChar folded(QChar c) {
    if (c.unicode() < 0x80)
        return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + (u'a' - u'A')) : c;
    return c.toCaseFolded();
}

bool sameInWindows(QChar a, QChar b) {
    if (isSeparator(a) && isSeparator(b))
        return true;
    return a == b || folded(a) == folded(b);
}

QString foldedName(const QString& name) {
    for (const QChar c : name)
        if (c.unicode() >= 0x80)
            return name.toCaseFolded();
    QString f = name;
    for (QChar& c : f) c = folded(c);
    return f;
}

// The prefix as rules compare it: Windows separators, no trailing ones, but
// never shorter than "X:" or "\\".
QString ruleKey(const QString& prefix, bool windowsForm) {
    QString key = prefix;
    if (windowsForm)
        key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const qsizetype keep = windowsForm ? 2 : 1;
    while (key.size() > keep && isSeparator(key.back()))
        key.chop(1);
    return key;
}

QString joinLocal(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

bool exists(const QString& path) { return ::access(QFile::encodeName(path).constData(), F_OK) == 0; }

}  // namespace

struct PathMap::Folder {
    QSet<QString> names;
    QHash<QString, QString> byFoldedName;  // the first name of each folded form
};

PathMap::PathMap() = default;

PathMap::PathMap(const QList<PathRule>& rules) : rules_(rules) {
    for (const PathRule& r : rules) {
        if (r.host.isEmpty() || r.local.isEmpty())
            continue;
        Rule rule;
        rule.windowsForm = looksWindows(r.host);
        rule.key = ruleKey(r.host, rule.windowsForm);
        rule.local = r.local.size() > 1 && r.local.endsWith(QLatin1Char('/')) ? r.local.chopped(1) : r.local;
        compiled_.push_back(rule);
    }
    // Longest first; between equal lengths the earlier rule stays first.
    std::stable_sort(compiled_.begin(), compiled_.end(),
                     [](const Rule& a, const Rule& b) { return a.key.size() > b.key.size(); });
}

PathMap::~PathMap() = default;

const PathMap::Rule* PathMap::ruleFor(const QString& hostPath, qsizetype& restStart) const {
    const bool windowsForm = looksWindows(hostPath);
    for (const Rule& rule : compiled_) {
        const qsizetype n = rule.key.size();
        if (rule.windowsForm != windowsForm || hostPath.size() < n)
            continue;
        bool same = true;
        if (windowsForm) {
            for (qsizetype i = 0; i < n && same; ++i) same = sameInWindows(hostPath.at(i), rule.key.at(i));
        } else {
            same = hostPath.startsWith(rule.key);
        }
        // Whole names only: the prefix ends at a separator of the path.
        if (same && (n == hostPath.size() || isSeparator(rule.key.back()) || isSeparator(hostPath.at(n)))) {
            restStart = n;
            return &rule;
        }
    }
    return nullptr;
}

std::optional<QString> PathMap::toLocal(const QString& hostPath) const {
    qsizetype restStart = 0;
    const Rule* rule = ruleFor(hostPath, restStart);
    if (!rule)
        return std::nullopt;
    QString rest = hostPath.mid(restStart);
    if (rule->windowsForm)
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList names = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString trailing =
        !names.isEmpty() && isSeparator(hostPath.back()) ? QStringLiteral("/") : QString();
    if (names.isEmpty())
        return isSeparator(hostPath.back()) && rule->local != QLatin1String("/") ? rule->local + QLatin1Char('/')
                                                                                : rule->local;
    const QString direct = joinLocal(rule->local, names.join(QLatin1Char('/')));
    if (exists(direct))
        return direct + trailing;
    return withNamesFound(rule->local, names) + trailing;
}

QString PathMap::localOrSame(const QString& hostPath) const {
    if (compiled_.empty())
        return hostPath;
    std::optional<QString> local = toLocal(hostPath);
    return local ? *local : hostPath;
}

// Walks down from the rule's folder, taking each name as it is or, when it
// is not there, the one name that differs from it only in case. From the
// first name found in neither form the rest is kept as written.
QString PathMap::withNamesFound(const QString& base, const QStringList& names) const {
    QString path = base;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const std::shared_ptr<const Folder> folder = folderListing(path);
        QString found;
        if (folder->names.contains(names[i]))
            found = names[i];
        else
            found = folder->byFoldedName.value(foldedName(names[i]));
        if (found.isEmpty())
            return joinLocal(path, names.mid(i).join(QLatin1Char('/')));
        path = joinLocal(path, found);
    }
    return path;
}

std::shared_ptr<const PathMap::Folder> PathMap::folderListing(const QString& path) const {
    {
        std::lock_guard lock(cacheMutex_);
        if (auto found = folders_.constFind(path); found != folders_.constEnd())
            return *found;
    }
    // Read outside the lock: another thread may read the same folder at the
    // same time, and the first listing stored is kept.
    auto folder = std::make_shared<Folder>();
    const QStringList entries =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : entries) {
        folder->names.insert(name);
        const QString key = foldedName(name);
        if (!folder->byFoldedName.contains(key))
            folder->byFoldedName.insert(key, name);
    }
    std::lock_guard lock(cacheMutex_);
    return *folders_.insert(path, folders_.value(path, folder));
}

int PathMap::foldersRead() const {
    std::lock_guard lock(cacheMutex_);
    return int(folders_.size());
}

QList<PathRule> PathMap::wineDriveRules(const QString& winePrefix) {
    QList<PathRule> rules;
    const QDir devices(winePrefix + QStringLiteral("/dosdevices"));
    if (winePrefix.isEmpty() || !devices.exists())
        return rules;
    const QFileInfoList drives = devices.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& drive : drives) {
        const QString name = drive.fileName();
        // "d:" is a drive; "d::" names the raw device behind it.
        if (name.size() != 2 || !isAsciiLetter(name.at(0)) || name.at(1) != QLatin1Char(':'))
            continue;
        const QString target = drive.canonicalFilePath();
        if (!target.isEmpty() && QFileInfo(target).isDir())
            rules.append({name.toUpper(), target});
    }
    const QDir unc(devices.filePath(QStringLiteral("unc")));
    for (const QString& server : unc.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir shares(unc.filePath(server));
        for (const QFileInfo& share : shares.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString target = share.canonicalFilePath();
            if (!target.isEmpty())
                rules.append({QStringLiteral("\\\\") + server + QLatin1Char('\\') + share.fileName(), target});
        }
    }
    return rules;
}

QString PathMap::defaultWinePrefix() {
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (!prefix.isEmpty())
        return prefix;
    const QString home = qEnvironmentVariable("HOME", QDir::homePath());
    return home.isEmpty() ? QString() : home + QStringLiteral("/.wine");
}

std::optional<PathRule> parsePathRule(const QString& text) {
    const qsizetype cut = text.indexOf(QStringLiteral("=/"));
    if (cut <= 0)
        return std::nullopt;
    PathRule rule{text.left(cut), text.mid(cut + 1)};
    assert(rule.local.startsWith(QLatin1Char('/')));
    return rule;
}

}  // namespace platform
