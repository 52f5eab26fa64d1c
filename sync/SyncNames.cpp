#include "sync/SyncNames.h"

#include "playlist/PlaylistNames.h"

#include <QRegularExpression>
#include <QStringList>

#include <cassert>

const QString kDefaultSyncTemplate = QStringLiteral("{artist}/{album}/{track} {title}");

namespace {

constexpr qsizetype kMaxNameUnits = 255;

bool refusedByFat(QChar c) {
    switch (c.unicode()) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*': case 0x7f: return true;
    default: return c.unicode() < 0x20;
    }
}

// DOS device names stay devices with any extension on Windows and on some
// FAT drivers.
bool isDeviceName(const QString& name) {
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const qsizetype stem = dot < 0 ? name.size() : dot;
    if (stem != 3 && stem != 4)
        return false;  // no device name has another length
    static const QRegularExpression devices(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\..*)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return devices.match(name).hasMatch();
}

QString trimmedForFat(QString name) {
    while (!name.isEmpty() && (name.back() == QLatin1Char(' ') || name.back() == QLatin1Char('.')))
        name.chop(1);
    qsizetype lead = 0;
    while (lead < name.size() && name.at(lead) == QLatin1Char(' '))
        ++lead;
    return name.mid(lead);
}

QString twoDigits(int number) { return number < 0 ? QString() : QString::number(number).rightJustified(2, QLatin1Char('0')); }

// The stem and extension of a file name ("" when it has none).
std::pair<QString, QString> splitExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

}  // namespace

QStringList SyncTemplateFields() {
    return {QStringLiteral("{artist}"), QStringLiteral("{album}"), QStringLiteral("{year}"),
            QStringLiteral("{disc}"),   QStringLiteral("{track}"), QStringLiteral("{title}")};
}

QString CutToUnits(const QString& text, qsizetype units) {
    if (text.size() <= units)
        return text;
    qsizetype cut = std::max<qsizetype>(units, 0);
    while (cut > 0 && (text.at(cut).isLowSurrogate() || text.at(cut).isMark()))
        --cut;
    return text.left(cut);
}

namespace {
// Most names need nothing done: Latin-1 characters only (each stays as it
// is in NFC, and takes at most two UTF-8 bytes), none that FAT refuses, no
// blank at either end or dot at the end, no device name, short enough.
bool alreadySafe(const QString& name, bool asciiFold) {
    if (name.isEmpty() || name.size() > kMaxNameUnits / 2)
        return false;
    const char16_t highest = asciiFold ? 0x7e : 0xff;
    for (const QChar c : name)
        if (c.unicode() > highest || refusedByFat(c))
            return false;
    if (name.front() == QLatin1Char(' ') || name.back() == QLatin1Char(' ') || name.back() == QLatin1Char('.'))
        return false;
    return !isDeviceName(name);
}
}  // namespace

QString FatSafeName(const QString& name, bool asciiFold) {
    if (alreadySafe(name, asciiFold))
        return name;
    QString safe = name.normalized(QString::NormalizationForm_C);
    if (asciiFold)
        safe = AsciiFolded(safe);
    for (QChar& c : safe)
        if (refusedByFat(c))
            c = QLatin1Char('_');
    safe = trimmedForFat(safe);
    if (isDeviceName(safe))
        safe.prepend(QLatin1Char('_'));
    safe = trimmedForFat(CutToFileNameLimit(CutToUnits(safe, kMaxNameUnits), QString()));
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

namespace {

QString fillTemplate(const QString& nameTemplate, const TTrackDetails& track) {
    // A field's own "/" is part of a name, never a folder of its own.
    const auto field = [](const QString& value) { return QString(value).replace(QLatin1Char('/'), QLatin1Char('_')); };
    const QString artist = track.AlbumArtist.isEmpty() ? track.Artist : track.AlbumArtist;
    return FillTemplateFields(nameTemplate, SyncTemplateFields(),
                              {field(artist.isEmpty() ? QStringLiteral("Unknown artist") : artist),
                               field(track.Album.isEmpty() ? QStringLiteral("Unknown album") : track.Album), QString(),
                               QString(), twoDigits(track.TrackNo),
                               field(track.Title.isEmpty() ? QString::number(track.TrackID) : track.Title)});
}

// Cuts the longest part (the file's stem counted without its extension)
// until the path fits.
void cutToLimit(QStringList& parts, const QString& extension, int limit) {
    const auto length = [&] { return parts.join(QLatin1Char('/')).size() + extension.size(); };
    while (length() > limit) {
        qsizetype longest = 0;
        for (qsizetype i = 1; i < parts.size(); ++i)
            if (parts[i].size() >= parts[longest].size())
                longest = i;
        const qsizetype excess = length() - limit;
        if (parts[longest].size() <= 1)
            return;  // the limit is below one unit a part; nothing more to take
        const qsizetype keep = std::max<qsizetype>(1, parts[longest].size() - std::max<qsizetype>(excess, 1));
        QString cut = trimmedForFat(CutToUnits(parts[longest], keep));
        parts[longest] = cut.isEmpty() ? QStringLiteral("_") : cut;
    }
}

}  // namespace

QString SyncTrackPath(const QString& nameTemplate, const TTrackDetails& track, const QString& extension,
                      const TSyncNameRules& rules) {
    const QString ext = extension.toLower();
    QStringList parts;
    for (const QString& part : fillTemplate(nameTemplate, track).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts << FatSafeName(part, rules.AsciiFold);
    if (parts.isEmpty())
        parts << QStringLiteral("_");
    // The extension belongs to the file name's 255 units (and bytes) too.
    parts.back() = FatSafeName(CutToFileNameLimit(CutToUnits(parts.back(), kMaxNameUnits - ext.size()), ext), rules.AsciiFold);
    cutToLimit(parts, ext, rules.MaxPathChars);
    return parts.join(QLatin1Char('/')) + ext;
}

QString SyncPlaylistName(const QString& name, const QString& extension, const TSyncNameRules& rules) {
    QString stem = FatSafeName(name, rules.AsciiFold);
    stem = FatSafeName(CutToFileNameLimit(CutToUnits(stem, std::min<qsizetype>(kMaxNameUnits, rules.MaxPathChars) -
                                                               extension.size()),
                                          extension),
                       rules.AsciiFold);
    return stem + extension;
}

QString TSyncNamer::canonicalFolders(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return path;
    // Most files share their folder with the file before them.
    const QString wantedFolder = path.left(slash);
    if (const auto seen = spelled_.constFind(wantedFolder); seen != spelled_.constEnd())
        return *seen + path.mid(slash);
    QStringList parts = path.split(QLatin1Char('/'));
    QString folder;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        folder += (i ? QStringLiteral("/") : QString()) + parts[i];
        const QString key = folder.toCaseFolded();
        const auto known = folders_.constFind(key);
        if (known == folders_.constEnd())
            folders_.insert(key, folder);
        else
            folder = *known;
    }
    if (folder.isEmpty())
        return parts.back();
    spelled_.insert(wantedFolder, folder);
    return folder + QLatin1Char('/') + parts.back();
}

QString TSyncNamer::Assign(const QString& wanted, const QString& source) {
    if (const auto known = bySource_.constFind(source); known != bySource_.constEnd())
        return *known;
    const QString path = canonicalFolders(wanted);
    QString candidate = path;
    QString key = candidate.toCaseFolded();
    const auto [stem, extension] = splitExtension(path);
    const qsizetype slash = stem.lastIndexOf(QLatin1Char('/'));
    const QString folder = stem.left(slash + 1);
    const QString name = stem.mid(slash + 1);
    for (int n = 2; taken_.contains(key); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        // The suffix must fit the limits as the name did: the path's
        // characters, the name's 255 units and its 255 UTF-8 bytes.
        const qsizetype room = std::min<qsizetype>(rules_.MaxPathChars - path.size(), kMaxNameUnits - name.size() - extension.size());
        const QString shorter = room >= suffix.size() ? name : CutToUnits(name, name.size() - (suffix.size() - room));
        candidate = folder + CutToFileNameLimit(shorter, suffix + extension) + suffix + extension;
        key = candidate.toCaseFolded();
    }
    taken_.insert(key, source);
    bySource_.insert(source, candidate);
    return candidate;
}

void TSyncNamer::Reserve(const QString& path) { taken_.insert(path.toCaseFolded(), QString()); }
