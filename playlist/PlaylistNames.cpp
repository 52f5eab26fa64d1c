/*
 * Turns a playlist name template into a file name that the target file system takes.
 * ExpandNameTemplate fills the five fields in one pass through FillTemplateFields.
 * SafePlaylistName then normalizes the name, replaces the characters the target refuses, and cuts
 * it with CutToFileNameLimit so that name and extension fit the byte limit. AsciiFolded stands
 * apart; callers fold a name before making it safe.
 */
#include "playlist/PlaylistNames.h"

#include <QStringList>

#include <cassert>

namespace {

// The limit covers name and extension together, counted in UTF-8 bytes.
constexpr qsizetype kNameBytes = 255;

bool refusedByWindows(QChar c) {
    // Every control character below 0x20 is refused, as well as the listed punctuation.
    return c.unicode() < 0x20 || QStringLiteral("\\:*?\"<>|").contains(c);
}

// Letters whose folding is more than dropping a mark.
QString foldedLetter(QChar c) {
    // An empty result means "not one of these", which AsciiFolded then turns into "_".
    switch (c.unicode()) {
    case 0x00DF: return QStringLiteral("ss");
    case 0x00C6: return QStringLiteral("AE");
    case 0x00E6: return QStringLiteral("ae");
    case 0x0152: return QStringLiteral("OE");
    case 0x0153: return QStringLiteral("oe");
    case 0x00D8: return QStringLiteral("O");
    case 0x00F8: return QStringLiteral("o");
    case 0x0141: return QStringLiteral("L");
    case 0x0142: return QStringLiteral("l");
    case 0x00D0: return QStringLiteral("D");
    case 0x00F0: return QStringLiteral("d");
    case 0x00DE: return QStringLiteral("Th");
    case 0x00FE: return QStringLiteral("th");
    case 0x0110: return QStringLiteral("D");
    case 0x0111: return QStringLiteral("d");
    case 0x2013:
    case 0x2014: return QStringLiteral("-");
    case 0x2018:
    case 0x2019: return QStringLiteral("'");
    case 0x201C:
    case 0x201D: return QStringLiteral("\"");
    default: return QString();
    }
}

}  // namespace

QStringList NameTemplateFields() {
    return {QStringLiteral("{artist}"), QStringLiteral("{title}"), QStringLiteral("{year}"),
            QStringLiteral("{albumid}"), QStringLiteral("{playlist}")};
}

QString FillTemplateFields(const QString& text, const QStringList& names, const QStringList& values) {
    assert(names.size() == values.size());
    QString result;
    // At each position the names are tried in order and the first match wins; its value is
    // appended and never rescanned. For example, "{Year}-x" with year "2001" gives "2001-x".
    for (qsizetype i = 0; i < text.size();) {
        bool replaced = false;
        for (qsizetype f = 0; f < names.size(); ++f) {
            if (QStringView(text).mid(i).startsWith(names[f], Qt::CaseInsensitive)) {
                result += values[f];
                i += names[f].size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            result += text[i++];
    }
    return result;
}

QString ExpandNameTemplate(const QString& nameTemplate, const TNameFields& fields) {
    return FillTemplateFields(nameTemplate, NameTemplateFields(),
                              {fields.Artist, fields.Title, fields.Year,
                               fields.AlbumID > 0 ? QString::number(fields.AlbumID) : QString(), fields.Playlist});
}

QString CutToFileNameLimit(const QString& name, const QString& extension) {
    // For example, ".m3u8" takes 5 bytes, which leaves 250 for the name.
    const qsizetype room = kNameBytes - extension.toUtf8().size();
    if (name.toUtf8().size() <= room)
        return name;
    qsizetype bytes = 0;
    qsizetype end = 0;  // the end of the last whole character that fits
    for (qsizetype i = 0; i < name.size();) {
        // A surrogate pair moves as one unit; a high surrogate in the last position is taken
        // alone.
        qsizetype next = i + (name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1);
        while (next < name.size() && name[next].isMark()) ++next;  // a base goes with its marks
        const qsizetype size = name.mid(i, next - i).toUtf8().size();
        // The loop stops at the first unit that does not fit, so the result is always a prefix and
        // later, smaller characters are not packed in.
        if (bytes + size > room)
            break;
        bytes += size;
        end = next;
        i = next;
    }
    assert(name.left(end).toUtf8().size() <= room);
    return name.left(end);
}

QString SafePlaylistName(const QString& name, const QString& extension, bool windowsRules) {
    // NFC comes first, so replacing and cutting work on composed characters.
    QString safe = name.normalized(QString::NormalizationForm_C);
    for (QChar& c : safe)
        if (c == QLatin1Char('/') || c == QChar(0) || (windowsRules && refusedByWindows(c)))
            c = QLatin1Char('_');
    if (windowsRules) {
        while (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' '))) safe.chop(1);
    }
    // "" becomes "_", "." becomes "_" and ".." becomes "__".
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QString(safe.size() ? safe.size() : 1, QLatin1Char('_'));
    safe = CutToFileNameLimit(safe, extension);
    // The cut can leave a trailing dot or space, so these are trimmed again; if nothing remains,
    // "_" is returned.
    if (windowsRules) {
        while (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' '))) safe.chop(1);
    }
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

QString AsciiFolded(const QString& text) {
    QString folded;
    folded.reserve(text.size());
    // NFD splits é into e and a combining mark; the mark is then dropped.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed[i];
        if (c.unicode() < 0x80) {
            folded += c;
        } else if (c.isMark()) {
            continue;
        } else if (const QString letter = foldedLetter(c); !letter.isEmpty()) {
            folded += letter;
        } else {
            // A surrogate pair is skipped as a whole, so it gives a single "_".
            if (c.isHighSurrogate() && i + 1 < decomposed.size())
                ++i;
            folded += QLatin1Char('_');
        }
    }
    return folded;
}
