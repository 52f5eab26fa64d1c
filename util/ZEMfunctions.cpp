/*
 * Implements the shared helpers over the platform layer. Shell delete and copy results become
 * readable texts, and version numbers are packed into one integer with two decimal digits for each
 * part after the major. Delimited texts are split by position, and audio paths are joined from a
 * base folder, a catalogue folder and a file name. Dates are held as a double of days since the
 * zero date, with the time of day as the fraction. VersionToNumber relies on DelimitedItem, and
 * FileDateOf returns its value through DateToDouble.
 */
#include "util/ZEMfunctions.h"

#include "platform/PathForms.h"
#include "platform/PeVersion.h"
#include "platform/ProcessList.h"
#include "platform/ShellFileOps.h"
#include "platform/SystemInfo.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// ---- shell file operations and execution ------------------------------------

QString FileOpErrorText(int code, bool aborted) {
    // Code 0 is success and gives an empty text; with aborted set, even that is prefixed, giving
    // "Aborted! " alone.
    QString text;
    switch (code) {
    case 0: break;
    case 2: text = QStringLiteral("File/Folder not found"); break;
    case 3: text = QStringLiteral("Path not found"); break;
    case 5: text = QStringLiteral("Access denied"); break;
    case 113: text = QStringLiteral("Source & destination files are the same file"); break;
    case 117: text = QStringLiteral("Operation cancelled!"); break;
    case 124: text = QStringLiteral("Invalide source/destination path"); break;
    case 1223: text = QStringLiteral("Operation canceled"); break;
    default: text = QStringLiteral("Errorcode: ") + QString::number(code); break;
    }
    return aborted ? QStringLiteral("Aborted! ") + text : text;
}

QString ShellDelete(const QString& path, int /*flags: no confirmations or progress exist here*/) {
    // The flags are ignored; an empty result means platform::shellDelete returned 0, and any other
    // code gives its text.
    return FileOpErrorText(platform::shellDelete(path), false);
}

QString ShellCopyToFolder(const QString& source, const QString& target) {
    return FileOpErrorText(platform::shellCopy(source, target), false);
}

// ---- version numbers --------------------------------------------------------

QString VersionToText(int packed, int parts) {
    // Two digits each for minor, release and build; whatever is left is the major
    // part, so a major version above 99 is not cut off.
    const int value = std::max(packed, 0);
    // Example: 1020304 gives "1", ".2", ".3", ".4"; 1020000 with parts 4 gives "1.2", as zero
    // release and build parts are dropped; a negative value is clamped to 0 and gives "0.0".
    const QString a = QString::number(value / 1000000);
    const QString b = QStringLiteral(".") + QString::number(value / 10000 % 100);
    QString c = QStringLiteral(".") + QString::number(value / 100 % 100);
    QString d = QStringLiteral(".") + QString::number(value % 100);
    if (c == QLatin1String(".0"))
        c.clear();
    if (d == QLatin1String(".0"))
        d.clear();
    // Any parts value other than 1 to 3, including 0 or negatives, gives all four parts.
    switch (parts) {
    case 1: return a;
    case 2: return a + b;
    case 3: return a + b + c;
    default: return a + b + c + d;
    }
}

int VersionToNumber(const QString& text) {
    static constexpr int64_t kWeights[] = {1000000, 10000, 100, 1};
    int64_t sum = 0;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int item = DelimitedItem(text, QStringLiteral("."), i + 1, true).toInt(&ok);
        sum += (ok ? item : 0) * kWeights[i];
    }
    // The sum is kept in 64 bits and then cut to its low 32 bits, so "3000.0.0.0" (3000000000)
    // comes out negative instead of overflowing an int.
    return int(int32_t(uint32_t(uint64_t(sum))));  // wraps like 32-bit arithmetic
}

// ---- delimited texts --------------------------------------------------------

namespace {

// Removes leading and trailing blanks and control characters.
QString TrimBlanksAndControls(const QString& text) {
    qsizetype first = 0, last = text.size();
    // Every code unit at or below 32 counts, so tabs, line breaks and NUL are removed, but
    // non-breaking and other Unicode spaces stay.
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

}  // namespace

// Returns the index-th item, counting from 1, where the last item is whatever follows the final
// delimiter. Example: "a.b.c" with "." gives "b" for 2 and "c" for 3, while 4 and 0 give "".
QString DelimitedItem(const QString& text, const QString& delimiter, int index, bool trim) {
    if (text.isEmpty())
        return QString();
    QString remaining = text;
    QString item;
    int i = 1;
    bool found = true;
    while (i <= index && found) {
        // An empty delimiter is never searched for, so the whole text is item 1 and any higher
        // index gives "".
        const qsizetype at = delimiter.isEmpty() ? -1 : remaining.indexOf(delimiter);
        found = at >= 0;
        if (found) {
            item = remaining.left(at);
            // Removing the item and its delimiter makes each search start after the previous
            // match, so adjacent delimiters give empty items.
            remaining.remove(0, at + delimiter.size());
            ++i;
        } else {
            item = remaining;
        }
    }
    // i stays below index only when the text ran out of delimiters before the wanted item was
    // reached.
    if (i < index || index < 1)
        return QString();
    return trim ? TrimBlanksAndControls(item) : item;
}

int DelimitedCount(const QString& text, const QString& delimiter) {
    // The count is delimiters plus one, so empty text and an empty delimiter both give 1, and
    // "a..b" with "." gives 3.
    int count = 1;
    if (delimiter.isEmpty())
        return count;
    // Searching on from the end of each match counts non-overlapping occurrences: "aaa" with "aa"
    // gives 2.
    for (qsizetype at = text.indexOf(delimiter); at >= 0; at = text.indexOf(delimiter, at + delimiter.size()))
        ++count;
    return count;
}

// ---- paths ------------------------------------------------------------------

namespace {

QString WithTrailingSeparator(const QString& path, QChar separator) {
    return platform::endsWithSeparator(path) ? path : path + separator;
}

// The separator a relative path already uses.
QChar SeparatorWithin(const QString& relativePath) {
    // A path with only backslashes keeps them; one with forward slashes, with both kinds, or with
    // none uses '/'.
    return relativePath.contains(QLatin1Char('\\')) && !relativePath.contains(QLatin1Char('/')) ? QLatin1Char('\\')
                                                                                                : QLatin1Char('/');
}

}  // namespace

QString CombineAudioPath(const QString& baseFolder, const QString& folder, const QString& fileName) {
    // Both empty gives "", but a file name alone or a folder alone still goes through the joining
    // below.
    if (folder.isEmpty() && fileName.isEmpty())
        return QString();
    // An absolute folder ignores the base folder and keeps its own separator style.
    if (platform::isAbsoluteHostPath(folder))
        return WithTrailingSeparator(folder, platform::separatorFor(folder)) + fileName;
    // Without a base folder a relative folder is left as the catalogue holds
    // it: put below the root or the working folder it would name another file.
    if (baseFolder.isEmpty())
        return folder.isEmpty() ? fileName : WithTrailingSeparator(folder, SeparatorWithin(folder)) + fileName;
    // The separator follows the base folder's form, not the folder's, and only the joints get it;
    // separators inside the folder are left as written.
    const QChar separator = platform::separatorFor(baseFolder);
    QString base = baseFolder;
    if (platform::endsWithSeparator(base))
        base.chop(1);
    // Example: base "B/" loses its trailing separator, and folder "Rock" becomes separator +
    // "Rock" + separator, giving "B/Rock/a.mp3" when the separator is '/'. A folder already
    // starting with '/' or '\' is appended as it stands.
    const QString relative = folder.startsWith(QLatin1Char('/')) || folder.startsWith(QLatin1Char('\\'))
                                 ? folder
                                 : separator + folder;
    return base + WithTrailingSeparator(relative, separator) + fileName;
}

QString RunningProgramPath(const QString& programFileName) {
    const std::optional<QList<platform::RunningProcess>> processes = platform::runningProcesses();
    // A process list the platform cannot read is treated the same as no match.
    if (!processes)
        return QString();
    // Only the file-name part is compared, ignoring case, so a match can sit in any folder; empty
    // paths are skipped.
    const auto matches = [&](const QString& path) {
        return !path.isEmpty() && platform::fileNamePart(path).compare(programFileName, Qt::CaseInsensitive) == 0;
    };
    // another user's program (a second desktop session, a service) is not ours to talk to
    const qint64 me = ::getuid();
    // The first matching process in list order wins, and within one process the executable path is
    // preferred over the command-line path.
    for (const platform::RunningProcess& p : *processes) {
        if (p.uid != me)
            continue;
        if (matches(p.exePath))
            return p.exePath;
        if (matches(p.commandPath))
            return p.commandPath;
    }
    return QString();
}

// ---- images -----------------------------------------------------------------

QString ImageTypeText(int type) {
    switch (type) {
    case 0: return QStringLiteral("BMP");
    case 1: return QStringLiteral("GIF");
    case 2: return QStringLiteral("JPG");
    case 3: return QStringLiteral("PNG");
    case 98: return QStringLiteral("No file");
    default: return QStringLiteral("???");
    }
}

QString VariantToText(const QVariant& value) {
    // Invalid and null variants both give "", so callers cannot tell them from an empty string.
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString();
}

// ---- files and folders ------------------------------------------------------

QString DocumentsFolder(bool withBackslash) {
    const QString folder = platform::documentsFolder();
    // An unknown folder stays empty even with the flag: a lone "/" would name the root.
    if (folder.isEmpty())
        return QString();
    // The separator appended is '/', whatever the flag's name says.
    return withBackslash ? folder + QLatin1Char('/') : folder;
}

QString FileVersionText(const QString& path) {
    // Paths in Windows form are not read here and give "", just as a file without a version does.
    if (path.isEmpty() || platform::isWindowsFormPath(path))
        return QString();
    return platform::peFileVersion(path);
}

int64_t FileSizeOf(const QString& path) {
    struct stat st {};
    // A Windows-form path throws without ever being handed to stat.
    if (platform::isWindowsFormPath(path) || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw std::runtime_error("Cannot read the attributes of " + path.toStdString());
    // Anything but a regular file, such as a folder, has size 0 rather than an error.
    return S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
}

double FileDateOf(const QString& path) {
    if (path.isEmpty() || platform::isWindowsFormPath(path))
        return -1;
    const QFileInfo info(path);
    // A missing file gives -1, which DateToDouble never returns for dates on or after the zero
    // date.
    if (!info.exists())
        return -1;
    // The modification time is turned into local time before conversion, so the value depends on
    // the machine's time zone.
    return DateToDouble(info.lastModified().toLocalTime());
}

QString UrlFileName(const QString& address) {
    const qsizetype slash = address.lastIndexOf(QLatin1Char('/'));
    // Only '/' splits, so an address ending in '/' gives "" and one without '/' is returned whole.
    return slash < 0 ? address : address.mid(slash + 1);
}

// ---- system facts -----------------------------------------------------------

QString OSProductName() {
    // With no service pack, the result keeps the joining space at its end.
    const QString servicePack;  // Linux distributions have none
    return platform::productName() + QLatin1Char(' ') + servicePack;
}

bool IsWindows7() {
    // Always returns false here, as IsWindowsVista below does.
    return false;
}

bool IsWindowsVista() {
    return false;
}

QString LocalComputerName() {
    return platform::computerName();
}

QString LocalUserName() {
    return platform::loginName();
}

// ---- dates ------------------------------------------------------------------

namespace {

const QDate kDateZero(1899, 12, 30);
constexpr double kMsecsPerDay = 86400000.0;

}  // namespace

double DateToDouble(const QDateTime& dt) {
    // Example: noon on the day before the zero date gives days -1 and fraction 0.5, so -1.5; 06:00
    // two days after it gives 2.25.
    const double days = double(kDateZero.daysTo(dt.date()));
    const double fraction = dt.time().msecsSinceStartOfDay() / kMsecsPerDay;
    // Before the zero date the whole days count down while the time of day still counts up.
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime DoubleToDate(double d) {
    // trunc rounds toward zero, so -1.5 splits into -1 and 0.5, undoing DateToDouble's negative
    // case.
    const double whole = std::trunc(d);
    const double fraction = std::fabs(d - whole);
    const QDate date = kDateZero.addDays(qint64(whole));
    // Rounding a fraction just below 1 could reach 86400000, which is not a valid time of day, so
    // it is held at the last millisecond.
    const int msecs = std::min(int(std::llround(fraction * kMsecsPerDay)), 86399999);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(msecs));
}

double TodayAsDouble() {
    // Whole days only: unlike DateToDouble, the time of day is left out.
    return double(kDateZero.daysTo(QDate::currentDate()));
}
