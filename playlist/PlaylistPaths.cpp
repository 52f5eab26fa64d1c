#include "playlist/PlaylistPaths.h"

#include "platform/PathForms.h"
#include "playlist/PlaylistNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// The path with symbolic links resolved as far as it exists; the part that
// does not exist yet is kept as it stands. `existing` gets the longest part
// that exists.
QString resolvedPath(const QString& path, QString& existing) {
    QString head = QDir::cleanPath(path);
    QStringList tail;
    for (;;) {
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty()) {
            existing = canonical;
            return tail.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + tail.join(QLatin1Char('/')));
        }
        const qsizetype cut = head.lastIndexOf(QLatin1Char('/'));
        if (cut < 0 || head == QLatin1String("/"))
            break;
        tail.prepend(head.mid(cut + 1));
        head = cut == 0 ? QStringLiteral("/") : head.left(cut);
    }
    existing.clear();
    return QDir::cleanPath(path);
}

// The path as the system opens it: ".." is the real parent of what lies
// before it; the part that does not exist is kept as it stands.
QString physicalPath(const QString& path) {
    QString head = path;
    QStringList tail;
    for (;;) {
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty())
            return tail.isEmpty() ? canonical : canonical + QLatin1Char('/') + tail.join(QLatin1Char('/'));
        const qsizetype cut = head.lastIndexOf(QLatin1Char('/'));
        if (cut <= 0)
            return path;
        tail.prepend(head.mid(cut + 1));
        head = head.left(cut);
    }
}

bool sameFileSystem(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev;
}

// The start of `path` matches `prefix` with either separator; case counts
// only for paths in the local form.
bool startsWithPrefix(const QString& path, const QString& prefix) {
    if (prefix.isEmpty() || path.size() < prefix.size())
        return false;
    const Qt::CaseSensitivity cs = platform::isWindowsFormPath(path) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString head = path.left(prefix.size());
    QString wanted = prefix;
    head.replace(QLatin1Char('\\'), QLatin1Char('/'));
    wanted.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return head.compare(wanted, cs) == 0;
}

// Readers join a relative line to the playlist's folder in one of two ways:
// by the text (".." removes the name before it, as GIO, .NET and most
// players do) or as the system opens it (".." is the real parent, also of a
// linked folder). A line is written only when both reach the file.
bool readsTheSame(const QString& folder, const QString& relative, const QString& targetFolder) {
    const QString relativeFolder = platform::folderPart(relative);
    const QString joined = relativeFolder.isEmpty() ? folder : folder + QLatin1Char('/') + relativeFolder;
    QString existing;
    return physicalPath(joined) == targetFolder && resolvedPath(joined, existing) == targetFolder;
}

}  // namespace

TPlaylistPaths::TPlaylistPaths(const TPlaylistChoices& choices, bool bareNames)
    : choices_(choices),
      bareNames_(choices.PathStyle == TPathStyle::BareNames ||
                 (choices.PathStyle == TPathStyle::FromRun && bareNames)) {}

QString TPlaylistPaths::RelativePath(const QString& target, const QString& folder) {
    if (!target.startsWith(QLatin1Char('/')) || !folder.startsWith(QLatin1Char('/')))
        return QString();
    QString targetExisting, folderExisting;
    // The file's own name is kept: a link in the album folder is named as the
    // folder holds it, only the folders on the way are resolved.
    const QString name = platform::fileNamePart(target);
    const QString targetFolder = resolvedPath(platform::folderPart(target), targetExisting);
    const QString from = resolvedPath(folder, folderExisting);
    if (targetExisting.isEmpty() || folderExisting.isEmpty() || !sameFileSystem(targetExisting, folderExisting))
        return QString();
    // From the resolved paths first, so a playlist reached through a link
    // does not climb out to where the link lies; then from the paths as given.
    const QString candidates[] = {
        QDir(from).relativeFilePath(targetFolder + QLatin1Char('/') + name),
        QDir(QDir::cleanPath(folder)).relativeFilePath(QDir::cleanPath(platform::folderPart(target)) + QLatin1Char('/') + name),
    };
    for (const QString& relative : candidates)
        if (!relative.startsWith(QLatin1Char('/')) && readsTheSame(folder, relative, targetFolder))
            return relative;
    return QString();
}

TPlaylistPaths::Line TPlaylistPaths::LineFor(const QString& trackPath, const QString& playlistFolder) const {
    Line line;
    if (bareNames_) {
        line.text = finish(platform::fileNamePart(trackPath));
    } else if (choices_.PathStyle == TPathStyle::RelativeToPlaylist) {
        const QString relative = RelativePath(trackPath, playlistFolder);
        line.fullPathInstead = relative.isEmpty();
        line.text = finish(relative.isEmpty() ? trackPath : relative);
    } else {
        line.text = finish(trackPath);
    }
    return line;
}

QString TPlaylistPaths::finish(QString line) const {
    if (platform::isAbsoluteHostPath(line) && startsWithPrefix(line, choices_.PrefixFrom))
        line = choices_.PrefixTo + line.mid(choices_.PrefixFrom.size());
    if (choices_.ForwardSlashes)
        line.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (choices_.AsciiFold)
        line = AsciiFolded(line);
    // Readers take a line starting with "#" for a comment. The designed lines
    // stay as they are; the extended formats' writers see to their own.
    if (choices_.PathStyle != TPathStyle::FromRun && line.startsWith(QLatin1Char('#')))
        line.prepend(QStringLiteral("./"));
    return line;
}
