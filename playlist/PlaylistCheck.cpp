/*
 * Checks one playlist against one reader's rules. Run reads the bytes, formatOf picks M3U, PLS or
 * XSPF, decodedLines turns the bytes into numbered lines as the reader would decode them, and
 * entriesOf keeps the lines that name tracks. Each entry then passes through entryReason, pathOf
 * and reasonForPath, which stop at the first reason the reader fails it, or else resolve a path
 * and look for a regular file there. fileReason_ from decoding applies to every entry, and path_
 * hands the resolved path back to Run. Run adds to result_, so a checker runs once.
 */
#include "playlist/PlaylistCheck.h"

#include "platform/PathForms.h"
#include "platform/ReplaceFile.h"
#include "playlist/TextEncodings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>

#include <sys/stat.h>

namespace {

enum class TFileFormat { M3u, Pls, Xspf };

struct TRawLine {
    int no = 0;
    QString text;
    bool notDecoded = false;  // bytes the reader's decoding loses
};

struct TEntry {
    int no = 0;
    QString text;
    bool notDecoded = false;
    bool location = false;  // an XSPF location (a URI)
};

// U+FEFF, the byte-order mark as a character; a UTF-8 mark the reader keeps ends up as this at the
// start of the first line.
const QChar kMark(0xFEFF);

// A marked "#EXTM3U" is no name either: it is dropped with the tags the
// reader then reads as comments.
bool isComment(const QString& line) {
    return line.startsWith(QLatin1Char('#')) || (line.startsWith(kMark) && line.mid(1).startsWith(QLatin1Char('#')));
}

bool isRegularFile(const QString& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a file passes; a folder, a missing path or any
    // stat error gives false.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);  // decoding happens on the conversion
    (void)decoded;
    return !decoder.hasError();
}

bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The lines of `bytes` ending at CR LF, CR or LF.
QList<QByteArray> splitByteLines(const QByteArray& bytes) {
    // "a\r\nb\rc\n" gives "a", "b", "c": a final line end adds no empty line, while "a\n\nb" keeps
    // its empty middle line, so the numbers match an editor's.
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        lines << bytes.mid(start, i - start);
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines << bytes.mid(start);
    return lines;
}

TFileFormat formatOf(const QString& extension, const QByteArray& bytes) {
    if (extension == QLatin1String(".pls"))
        return TFileFormat::Pls;
    if (extension == QLatin1String(".xspf"))
        return TFileFormat::Xspf;
    if (extension == QLatin1String(".m3u") || extension == QLatin1String(".m3u8"))
        return TFileFormat::M3u;
    // Only for other extensions: the first 512 bytes, leading blanks trimmed, decide; anything
    // unrecognised is M3U.
    const QByteArray head = bytes.left(512).trimmed();
    if (head.startsWith("[playlist]"))
        return TFileFormat::Pls;
    if (head.startsWith("<?xml") || head.startsWith("<playlist"))
        return TFileFormat::Xspf;
    return TFileFormat::M3u;
}

class TChecker {
public:
    TChecker(const QString& file, const TReaderRules& rules, const QStringList& libraries)
        : rules_(rules), libraries_(libraries) {
        result_.File = file;
        result_.Reader = rules.Word;
        const QFileInfo info(file);
        folder_ = info.absolutePath();
        // Lower-cased with its dot, so "Mix.M3U8" gives ".m3u8"; empty without a suffix. Roots are
        // made absolute and cleaned so rootOf can compare path prefixes.
        extension_ = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix().toLower();
        for (QString& root : libraries_) root = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    }

    TPlaylistCheck Run() {
        QByteArray bytes;
        QString error;
        // On a read failure only File, Reader and Error are set.
        if (!ReadFileContents(result_.File, bytes, error)) {
            result_.Error = error;
            return result_;
        }
        const TFileFormat format = formatOf(extension_, bytes);
        const QList<TEntry> entries = entriesOf(format, decodedLines(bytes, format));
        QString stopped;  // the reason every later entry fails, once the reader stops reading
        for (const TEntry& entry : entries) {
            // Counts entries, not lines of the file: comments and blank lines never reach this
            // loop.
            ++result_.LinesRead;
            path_.clear();
            // A stop after an earlier failure outranks the file's reason, which outranks the
            // entry's own; path_ stays empty in the first two cases.
            QString reason = stopped.isEmpty() ? fileReason_ : stopped;
            if (reason.isEmpty())
                reason = entryReason(entry);
            if (reason.isEmpty()) {
                ++result_.Reached;
                result_.Reaching << TCheckedLine{entry.no, entry.text, QString(), path_};
                continue;
            }
            result_.Failures << TCheckedLine{entry.no, entry.text, reason, path_};
            // Only the first failure sets the stop; the failing entry keeps its own reason, and
            // each later one is given this entry's line number.
            if (rules_.FailureStopsPlaylist && stopped.isEmpty())
                stopped = QStringLiteral("%1 reads no further after line %2, which it cannot open")
                              .arg(rules_.Name())
                              .arg(entry.no);
        }
        return result_;
    }

private:
    // Decodes as the reader does; sets fileReason_ when the reader reads none of the file.
    QList<TRawLine> decodedLines(const QByteArray& bytes, TFileFormat format) {
        // An unread extension is recorded, but decoding still goes on, so every entry is listed
        // with that reason.
        if (!rules_.Reads(extension_))
            fileReason_ = rules_.Name() + QStringLiteral(" does not read ") +
                          (extension_.isEmpty() ? QStringLiteral("files without an extension") : extension_ + QStringLiteral(" files")) +
                          QStringLiteral(": ") + rules_.ExtensionsWhy;
        QList<TRawLine> lines;
        // A UTF-16 mark in either byte order: decoded by its mark, with every line counted as
        // decoded; the UTF-16 reason applies only when no extension reason was set.
        if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
            if (!rules_.ReadsUtf16 && fileReason_.isEmpty())
                fileReason_ = QStringLiteral("UTF-16: ") + rules_.Name() + QStringLiteral(" reads no UTF-16");
            int no = 0;
            for (const QString& line : SplitLines(DecodeByMark(bytes, TMissingMark::Utf8)))
                lines << TRawLine{++no, line, false};
            return lines;
        }
        const bool marked = bytes.startsWith("\xEF\xBB\xBF");
        const QList<QByteArray> raw = splitByteLines(marked ? bytes.mid(3) : bytes);
        if (rules_.DecodesEachLine && format != TFileFormat::Xspf)
            return eachLineDecoded(raw);
        TUnmarkedM3u decoding = TUnmarkedM3u::Utf8;
        // A marked file, PLS, XSPF or a .m3u8 file is read as UTF-8; only an unmarked other M3U
        // follows the reader's rule for unmarked files.
        if (!marked && format == TFileFormat::M3u && extension_ != QLatin1String(".m3u8"))
            decoding = rules_.Unmarked;
        if (decoding == TUnmarkedM3u::Utf8ElseCodePage)
            decoding = isUtf8(bytes) ? TUnmarkedM3u::Utf8 : TUnmarkedM3u::CodePage;
        int no = 0;
        for (const QByteArray& line : raw) {
            TRawLine decoded{++no, QString(), false};
            if (decoding == TUnmarkedM3u::CodePage) {
                decoded.text = DecodeWindows1252(line);
                // A line that is valid UTF-8 and not plain ASCII was meant as UTF-8, and the code
                // page turns it into other characters; ASCII lines read alike either way.
                decoded.notDecoded = !isAscii(line) && isUtf8(line);
            } else {
                decoded.text = QString::fromUtf8(line);
                // Invalid bytes become replacement characters, so such a line is marked.
                decoded.notDecoded = !isUtf8(line);
            }
            lines << decoded;
        }
        // Readers that take the mark as text see it at the start of the first line; isComment and
        // entryReason then look for it.
        if (marked && !lines.isEmpty() && rules_.Utf8Mark == TMarkReading::PartOfFirstLine && format != TFileFormat::Xspf)
            lines.first().text.prepend(kMark);
        return lines;
    }

    // Every line as UTF-8 when it is, else as ISO-8859-1: no byte is lost.
    static QList<TRawLine> eachLineDecoded(const QList<QByteArray>& raw) {
        // A file mixing a UTF-8 line with a Latin-1 line gets both right, so no line is marked as
        // lost.
        QList<TRawLine> lines;
        int no = 0;
        for (const QByteArray& line : raw)
            lines << TRawLine{++no, isUtf8(line) ? QString::fromUtf8(line) : QString::fromLatin1(line), false};
        return lines;
    }

    QList<TEntry> entriesOf(TFileFormat format, const QList<TRawLine>& lines) const {
        QList<TEntry> entries;
        if (format == TFileFormat::Xspf) {
            QString text;
            // Each line is joined with "\n" so the XML reader's line numbers match the file's.
            for (const TRawLine& line : lines) text += line.text + QLatin1Char('\n');
            QXmlStreamReader xml(text);
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("location")) {
                    const int no = int(xml.lineNumber());
                    entries << TEntry{no, xml.readElementText().trimmed(), false, true};
                }
            }
            return entries;
        }
        // Only "FileN=" lines count in PLS, the key matched without regard to case; the value
        // keeps its blanks here for the trailing-blank check.
        static const QRegularExpression plsFile(QStringLiteral("^File\\d+=(.*)$"), QRegularExpression::CaseInsensitiveOption);
        for (const TRawLine& line : lines) {
            if (format == TFileFormat::Pls) {
                const QRegularExpressionMatch m = plsFile.match(line.text);
                if (m.hasMatch())
                    entries << TEntry{line.no, m.captured(1), line.notDecoded, false};
            } else if (!line.text.trimmed().isEmpty() && !isComment(line.text)) {
                entries << TEntry{line.no, line.text, line.notDecoded, false};
            }
        }
        return entries;
    }

    // Why the reader does not reach the entry's file; "" when it does.
    QString entryReason(const TEntry& entry) {
        path_.clear();
        if (entry.notDecoded)
            return QStringLiteral("not in the encoding ") + rules_.Name() + QStringLiteral(" reads: ") + rules_.EncodingWhy;
        if (entry.text.startsWith(kMark))
            return QStringLiteral("a UTF-8 byte-order mark stands before it: ") + rules_.Name() +
                   QStringLiteral(" reads the mark as part of the line");
        // Only a blank at the end counts: "a.mp3 " fails, while " a.mp3" goes on trimmed.
        if (rules_.TrailingBlanksBreak && entry.text.size() > entry.text.trimmed().size() &&
            entry.text.back().isSpace())
            return QStringLiteral("a blank at its end: ") + rules_.EntryWhy;
        const QString text = entry.text.trimmed();
        QString path;
        // No reason and no path means the line names nothing here (a network address or a Windows
        // path): it is reached, with path_ left empty.
        if (const QString reason = pathOf(text, entry.location, path); !reason.isEmpty() || path.isEmpty())
            return reason;
        path_ = path;
        return reasonForPath(path, text);
    }

    // The path the reader opens for a line, or why it opens none; an empty
    // path and reason for a line that names no file here (counted as reached).
    QString pathOf(const QString& text, bool location, QString& path) {
        static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
        static const QRegularExpression escape(QStringLiteral("%[0-9A-Fa-f]{2}"));
        const bool fileUri = text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
        // Checked in this order: a file: line outside XSPF, an encoded XSPF location, a file:
        // location, any other file: URI, another scheme, a Windows path, then a plain path.
        if (fileUri && !location && !rules_.OpensFileUris)
            return QStringLiteral("a file:// line: ") + rules_.LinesWhy;
        if (location && !rules_.DecodesLocations && text.contains(escape))
            return QStringLiteral("an encoded XSPF location: ") + rules_.LinesWhy;
        if (fileUri && location && !rules_.DecodesLocations) {
            path = QUrl(text, QUrl::TolerantMode).path(QUrl::FullyDecoded);
            return QString();
        }
        if (fileUri) {
            path = QUrl(text).toLocalFile();
            return path.isEmpty() ? QStringLiteral("not a file:// address a reader can open") : QString();
        }
        if (text.contains(scheme)) {
            ++result_.NotLookedUp;
            return QString();
        }
        if (platform::isWindowsFormPath(text)) {
            if (rules_.WindowsPaths) {
                ++result_.NotLookedUp;
                return QString();
            }
            return QStringLiteral("a Windows path: ") + rules_.Name() + QStringLiteral(" opens it as a name beside the playlist");
        }
        // Only an XSPF location is percent-decoded; a plain line is taken as it stands.
        path = location ? QUrl::fromPercentEncoding(text.toUtf8()) : text;
        if (!location && rules_.LinesAreAddresses) {
            for (const QChar cut : {QLatin1Char('#'), QLatin1Char('?')})
                if (text.contains(cut))
                    return QStringLiteral("holds \"") + cut + QStringLiteral("\": ") + rules_.LinesWhy;
            if (text.contains(escape))
                return QStringLiteral("holds \"%\" and two hex digits: ") + rules_.LinesWhy;
        }
        if (rules_.BackslashSeparates)
            path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Absolute after any backslash change, and cleaned: "/a/./b/../c.mp3" becomes "/a/c.mp3".
        if (path.startsWith(QLatin1Char('/'))) {
            if (rules_.AbsoluteBreaks)
                return QStringLiteral("a full path: ") + rules_.AbsoluteWhy;
            path = QDir::cleanPath(path);
            return QString();
        }
        // A relative line starts from the first library root, else from the playlist's folder:
        // with folder_ "/home/u/lists", "../music/a.mp3" gives "/home/u/music/a.mp3". From root
        // "/srv/music", "rock/a.mp3" gives "/srv/music/rock/a.mp3", and "../a.mp3" is refused.
        if (rules_.RelativeFrom == TRelativeBase::LibraryRoot) {
            if (libraries_.isEmpty())
                return QStringLiteral("a relative line starts from the music folder, and none was given (--library)");
            if (QDir::cleanPath(path).startsWith(QLatin1String("..")))
                return QStringLiteral("climbs above the music folder: a relative line starts ") + rules_.RelativeWhy;
            path = QDir::cleanPath(libraries_.first() + QLatin1Char('/') + path);
        } else {
            path = QDir::cleanPath(folder_ + QLatin1Char('/') + path);
        }
        return QString();
    }

    QString rootOf(const QString& path) const {
        // Appending "/" keeps root "/srv/music" from matching "/srv/music2/a.mp3"; the first
        // matching root wins.
        for (const QString& root : libraries_)
            if (path == root || path.startsWith(root + QLatin1Char('/')))
                return root;
        return QString();
    }

    QString reasonForPath(const QString& path, const QString& text) const {
        // Checks run in order: library, audio extension, path length, then the disk; the backslash
        // hint is given only once the file is missing.
        const QString root = rootOf(path);
        if (rules_.AbsoluteInsideLibrary && !libraries_.isEmpty() && root.isEmpty())
            return QStringLiteral("outside the library folders (") + libraries_.join(QStringLiteral(", ")) +
                   QStringLiteral("): ") + rules_.AbsoluteWhy;
        if (rules_.NeedsAudioExtension) {
            const QString suffix = QLatin1Char('.') + QFileInfo(path).suffix().toLower();
            if (!AudioExtensions().contains(suffix))
                return QStringLiteral("no audio file's extension: ") + rules_.EntryWhy;
        }
        if (rules_.MaxPathBytes > 0) {
            // Inside a root only the part after the root counts: root "/srv/music" and
            // "/srv/music/a/b.mp3" measure "/a/b.mp3", 8 bytes.
            const QString seen = root.isEmpty() ? path : path.mid(root.size());
            if (seen.toUtf8().size() > rules_.MaxPathBytes)
                return QStringLiteral("a path of ") + QString::number(seen.toUtf8().size()) + QStringLiteral(" bytes: ") +
                       rules_.Name() + QStringLiteral(" opens at most ") + rules_.LengthWhy;
        }
        if (isRegularFile(path))
            return QString();
        if (!rules_.BackslashSeparates && text.contains(QLatin1Char('\\')))
            return QStringLiteral("\"\\\" is ") + rules_.BackslashWhy.left(1).toLower() + rules_.BackslashWhy.mid(1) +
                   QStringLiteral(" for ") + rules_.Name() + QStringLiteral(": no file ") + path;
        return QStringLiteral("no file ") + path;
    }

    TReaderRules rules_;
    QStringList libraries_;
    TPlaylistCheck result_;
    QString folder_;
    QString extension_;
    QString fileReason_;  // why the reader reads none of the file
    QString path_;        // the file the entry being checked names
};

}  // namespace

// Only "mpd" with roots changes: a file strictly under a root keeps the rules, and any other file
// gets the "mpd-stored" rules, whose Word becomes the result's Reader.
TReaderRules RulesForFile(const TReaderRules& rules, const QString& file, const QStringList& libraries) {
    if (rules.Word != QLatin1String("mpd") || libraries.isEmpty())
        return rules;
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    for (const QString& library : libraries) {
        const QString root = QDir::cleanPath(QFileInfo(library).absoluteFilePath());
        if (path.startsWith(root + QLatin1Char('/')))
            return rules;
    }
    return *ReaderRulesFor(QStringLiteral("mpd-stored"));
}

TPlaylistCheck CheckPlaylistFile(const QString& file, const TReaderRules& rules, const QStringList& libraries) {
    return TChecker(file, RulesForFile(rules, file, libraries), libraries).Run();
}
