#pragma once
// The one place where a path the host wrote (often a Windows path such as
// "D:\Music\Rock\01.mp3" or "\\nas\music\...") becomes the path of a file on
// this machine.
//
// Ordered rules "host prefix -> local folder": the longest prefix that
// matches wins, an earlier rule wins between prefixes of the same length.
// A prefix in Windows form (drive letter or "\\server\share") matches
// without regard to letter case, with "/" and "\" alike, as Windows compares
// paths; any other prefix matches exactly. A prefix matches whole names
// only ("D:\Music" does not match "D:\Musicals\..."). After the prefix,
// every "\" of the rest becomes "/".
//
// The host sees file names without regard to case: when the mapped path
// does not exist but a name at some level differs from an existing one only
// in case, the existing name is used. Folders read for that are read once
// (the map may be shared between threads).

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

struct PathRule {
    QString host;   // "D:\Music\", "\\nas\music", "E:"
    QString local;  // "/srv/music"
    bool operator==(const PathRule&) const = default;
};

class PathMap {
public:
    PathMap();
    explicit PathMap(const QList<PathRule>& rules);
    ~PathMap();
    PathMap(const PathMap&) = delete;
    PathMap& operator=(const PathMap&) = delete;

    const QList<PathRule>& rules() const { return rules_; }
    bool isEmpty() const { return rules_.isEmpty(); }

    // The local path of a host path; none when no rule's prefix matches.
    std::optional<QString> toLocal(const QString& hostPath) const;
    // The local path when a rule maps it, else the path unchanged.
    QString localOrSame(const QString& hostPath) const;

    // The drive letters and network shares of a Wine prefix's "dosdevices"
    // folder as rules ("d:" -> the folder its link names); none when the
    // folder is missing. Links that lead nowhere are left out.
    static QList<PathRule> wineDriveRules(const QString& winePrefix);
    // $WINEPREFIX, else ~/.wine.
    static QString defaultWinePrefix();

    // How many folders were read to find names in another case.
    int foldersRead() const;

private:
    struct Rule {
        QString key;    // the prefix as compared, without trailing separators
        bool windowsForm = false;
        QString local;  // without a trailing "/" (the root stays "/")
    };
    struct Folder;
    const Rule* ruleFor(const QString& hostPath, qsizetype& restStart) const;
    QString withNamesFound(const QString& base, const QStringList& names) const;
    std::shared_ptr<const Folder> folderListing(const QString& path) const;

    QList<PathRule> rules_;
    std::vector<Rule> compiled_;
    mutable std::mutex cacheMutex_;
    mutable QHash<QString, std::shared_ptr<const Folder>> folders_;
};

// A rule given as "HOST=/LOCAL" (split at the first "=/"); none when the
// text is not of that form.
std::optional<PathRule> parsePathRule(const QString& text);

}  // namespace platform
