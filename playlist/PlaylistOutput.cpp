#include "playlist/PlaylistOutput.h"

#include "playlist/AudioCopier.h"
#include "catalogue/TrackDetails.h"
#include "catalogue/ZEM_classes.h"
#include "playlist/PlaylistCheck.h"
#include "playlist/PlaylistNames.h"
#include "playlist/PlaylistPaths.h"
#include "playlist/PlaylistWriter.h"
#include "platform/PartFile.h"
#include "platform/PathForms.h"
#include "platform/ReplaceFile.h"
#include "util/ZEMfunctions.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cassert>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

QByteArray readWholeFile(const QString& path) {
    if (platform::isWindowsFormPath(path))
        throw PlaylistFileError(path, QStringLiteral("No such file or directory"));
    QByteArray bytes;
    QString error;
    if (!ReadFileContents(path, bytes, error))
        throw PlaylistFileError(path, error);
    return bytes;
}

// The drive ("D:\") or network share ("\\server\share\") a Windows-form path starts on.
QString windowsRoot(const QString& path) {
    if (!path.startsWith(QLatin1String("\\\\")))
        return path.left(1).toUpper() + QStringLiteral(":\\");
    const qsizetype server = path.indexOf(QLatin1Char('\\'), 2);
    const qsizetype share = server < 0 ? -1 : path.indexOf(QLatin1Char('\\'), server + 1);
    return (share < 0 ? path : path.left(share)) + QLatin1Char('\\');
}

// Files this program wrote in a format declaring no encoding of its own are
// read as it would have written them: ANSI without a mark, unless the text is
// UTF-8 (written by another program).
TMissingMark missingMarkOf(TPlaylistFormat format) {
    return format == TPlaylistFormat::M3u || format == TPlaylistFormat::ExtM3u ? TMissingMark::Utf8OrWindows1252
                                                                                 : TMissingMark::Utf8;
}

// A playlist file on this machine is split at its last "/" alone: a "\\" of
// an album's title is part of its name.
QString playlistFolderPart(const QString& playlistFile) {
    if (platform::isWindowsFormPath(playlistFile))
        return platform::folderPart(playlistFile);
    return playlistFile.left(std::max<qsizetype>(playlistFile.lastIndexOf(QLatin1Char('/')), 0));
}

QString playlistNamePart(const QString& playlistFile) {
    if (platform::isWindowsFormPath(playlistFile))
        return platform::fileNamePart(playlistFile);
    return playlistFile.mid(playlistFile.lastIndexOf(QLatin1Char('/')) + 1);
}

// The playlist file's folder as relative lines start from it.
QString folderOf(const QString& playlistFile) {
    return QFileInfo(playlistFolderPart(playlistFile)).absoluteFilePath();
}

bool isExistingFile(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// What looking a line up found; a line in the host's form is left to the caller.
enum class TLineLookup : char { File, NoFile, HostForm };

void lookUpLines(const TLineList& lines, const QString& playlistFolder, qsizetype from, qsizetype to,
                 TLineLookup* found) {
    for (TLineList::const_iterator line(&lines, from); from < to; ++line, ++from) {
        if (platform::isWindowsFormPath(*line))
            found[from] = TLineLookup::HostForm;
        else
            found[from] = isExistingFile((*line).startsWith(QLatin1Char('/')) ? *line : playlistFolder + QLatin1Char('/') + *line)
                              ? TLineLookup::File
                              : TLineLookup::NoFile;
    }
}

// Each line looked up, a whole catalogue's on a few threads: a system call a
// line is most of the time its report takes.
std::vector<TLineLookup> lookUpLines(const TLineList& lines, const QString& playlistFolder) {
    constexpr qsizetype kLinesPerThread = 16384;
    const qsizetype hardware = std::max(1u, std::thread::hardware_concurrency());
    const qsizetype threads = std::clamp<qsizetype>(lines.size() / kLinesPerThread, 1, std::min<qsizetype>(hardware, 4));
    const qsizetype share = (lines.size() + threads - 1) / threads;
    std::vector<TLineLookup> found(size_t(lines.size()));
    std::vector<std::thread> helpers;
    for (qsizetype from = share; from < lines.size(); from += share)
        helpers.emplace_back([&, from] { lookUpLines(lines, playlistFolder, from, std::min(from + share, lines.size()), found.data()); });
    lookUpLines(lines, playlistFolder, 0, std::min(share, lines.size()), found.data());
    for (std::thread& helper : helpers) helper.join();
    return found;
}

bool namesCover(TPlaylistFormat format) {
    return format == TPlaylistFormat::ExtM3u || format == TPlaylistFormat::M3u8 || format == TPlaylistFormat::Xspf;
}

}  // namespace

TPlaylistOutput::TPlaylistOutput(TRunReporter& reporter) : reporter_(reporter) {}

TPlaylistOutput::~TPlaylistOutput() = default;

QString TPlaylistOutput::TrackLine(const QString& trackPath, bool bareNames) {
    return bareNames ? platform::fileNamePart(trackPath) : trackPath;
}

QString TPlaylistOutput::TypedFileName(const QString& typed) {
    QString name = SafeFileName(typed);
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return name;
}

QString TPlaylistOutput::SafeFileName(const QString& title) {
    QString name = title;
    name.replace('/', '_');
    name.replace(QChar(0), '_');
    if (name == "." || name == "..")
        name.replace('.', '_');
    return name;
}

QByteArray TPlaylistOutput::EncodePlaylist(const QStringList& lines, TOutputEncoding encoding) {
    return EncodeText(TM3uWriter::LinesText(lines, QStringLiteral("\r\n")), encoding, true);
}

void TPlaylistOutput::ResetCounters() {
    finishCopies();
    TracksAdded = 0;
    DuplicateTracks = 0;
    FilesCopied = 0;
    FilesNotFound = 0;
    FilesFailed = 0;
    copyFailures_.clear();
    unmappedRoots_.clear();
}

void TPlaylistOutput::clearLines() {
    appendLock_.reset();
    unread_.clear();
    kept_ = false;
    TrackList.clear();
    Entries.clear();
    foldedLines_.clear();
    coverAlbum_ = 0;
    coverSource_.clear();
    coverFailures_.clear();
    coverPlaced_ = false;
}

// The designed name unless a template is chosen; a name too long for the
// file system is cut either way, since it could not be written at all.
QString TPlaylistOutput::PlaylistFileName(const TPlaylistChoices& Choices, const QString& designedName,
                                          const QString& nameForTemplate, const TAlbumItem* album,
                                          const QString& albumArtist) {
    const QString extension = FormatExtension(Choices.Format);
    const bool profileRules = Choices.AsciiFold || Choices.WindowsSafeNames;
    if (Choices.NameTemplate.isEmpty() && !profileRules)
        return CutToFileNameLimit(designedName, extension) + extension;
    // A profile's name rules hold for every name it writes, the designed one too.
    if (Choices.NameTemplate.isEmpty()) {
        const QString name = Choices.AsciiFold ? AsciiFolded(designedName) : designedName;
        return SafePlaylistName(name, extension, Choices.WindowsSafeNames) + extension;
    }
    TNameFields fields;
    fields.Playlist = nameForTemplate;
    if (album) {
        fields.Artist = albumArtist.isEmpty() ? album->Artist() : albumArtist;
        fields.Title = album->Title();
        fields.Year = album->Released().left(4);
        fields.AlbumID = album->AlbumID();
    }
    QString name = ExpandNameTemplate(Choices.NameTemplate, fields);
    if (Choices.AsciiFold)
        name = AsciiFolded(name);
    return SafePlaylistName(name, extension, Choices.WindowsSafeNames) + extension;
}

void TPlaylistOutput::OpenPlaylistFile(const QString& fileNameBoxText) {
    TracksAdded = 0;
    playlistName_ = fileNameBoxText;
    M3UFileName = platform::joinHostPath(SelectedFolder, PlaylistFileName(Choices, TypedFileName(fileNameBoxText), fileNameBoxText));
    playlistFolder_ = folderOf(M3UFileName);
    const QFileInfo existing(M3UFileName);
    // Looked at, never opened: a FIFO of that name would hold the run.
    if ((existing.exists() || existing.isSymLink()) && !existing.isFile())
        throw PlaylistFileError(M3UFileName, QStringLiteral("Not a regular file"));
    AppendMode = existing.isFile() && reporter_.AskAppend(M3UFileName);
    clearLines();
    if (!AppendMode)
        return;
    lockForAppend();
    const QString text = DecodeByMark(readWholeFile(M3UFileName), missingMarkOf(Choices.Format));
    QList<TPlaylistEntry> entries;
    try {
        entries = WriterFor(Choices.Format)->Read(text);
    } catch (const std::exception& e) {
        throw PlaylistFileError(M3UFileName, QString::fromUtf8(e.what()));
    }
    for (const TPlaylistEntry& entry : std::as_const(entries)) {
        foldedLines_.insert(TrackList, entry.Line, TrackList.size());
        TrackList << entry.Line;
        if (KeepsEntries())
            Entries << entry;
    }
}

// Held from the reading of the old lines until the file is replaced: two
// runs appending at once would each write the old lines with only their own.
void TPlaylistOutput::lockForAppend() {
    appendLock_ = std::make_unique<platform::TFileLock>(QFile::encodeName(M3UFileName));
    if (appendLock_->Held())
        return;
    const int code = appendLock_->Error();
    appendLock_.reset();
    throw PlaylistFileError(M3UFileName, code == EWOULDBLOCK
                                             ? QStringLiteral("Another run is writing this playlist; try again when it has finished")
                                             : QString::fromLocal8Bit(std::strerror(code)));
}

void TPlaylistOutput::StartAlbumPlaylistFile(const TAlbumItem& album, const QString& albumFolder,
                                             const QString& albumArtist) {
    TracksAdded = 0;
    playlistName_ = album.Title();
    M3UFileName = platform::joinHostPath(albumFolder,
                                         PlaylistFileName(Choices, SafeFileName(album.Title()), album.Title(), &album, albumArtist));
    playlistFolder_ = folderOf(M3UFileName);
    clearLines();
}

void TPlaylistOutput::AddTrackLine(const QString& line) {
    TPlaylistEntry entry;
    entry.Line = line;
    addEntry(std::move(entry));
}

void TPlaylistOutput::addEntry(TPlaylistEntry entry) {
    if (!foldedLines_.insert(TrackList, entry.Line, TrackList.size())) {
        ++DuplicateTracks;
        return;
    }
    TrackList.append(entry.Line);
    // A whole catalogue's entries would double the memory of its lines.
    if (KeepsEntries())
        Entries.append(std::move(entry));
    assert(Entries.size() == (KeepsEntries() ? TrackList.size() : 0));
    ++TracksAdded;
}

bool TPlaylistOutput::AddTrack(const QString& trackPath, bool bareNames, const TTrackDetails* details) {
    const TPlaylistPaths paths(Choices, bareNames);
    // A track without an audio file gives the designed list an empty line;
    // the other formats have no entry to name it by, and readers take an
    // empty entry for the playlist's own folder.
    if (trackPath.isEmpty() && Choices.Format != TPlaylistFormat::M3u)
        return false;
    // Only a copy gets a folded name: a line naming the file where it lies names it as it is.
    TPlaylistChoices lineChoices = Choices;
    lineChoices.AsciiFold = Choices.AsciiFold && paths.CopiesAudio() && !SelectedFolder.isEmpty();
    const TPlaylistPaths::Line line = TPlaylistPaths(lineChoices, bareNames).LineFor(trackPath, playlistFolder_);
    if (line.fullPathInstead)
        reporter_.AddPlaylistFileRow(rkNotice, QStringLiteral("No relative path; full path written for"),
                               trackPath);
    TPlaylistEntry entry;
    entry.Line = line.text;
    if (details) {
        entry.Title = details->Title;
        entry.Artist = details->Artist;
        entry.Seconds = details->Seconds;
        entry.TrackNo = details->TrackNo;
        entry.AlbumID = details->AlbumID;
        entry.Album = details->Album;
        entry.AlbumArtist = details->AlbumArtist;
        entry.Genre = details->Genre;
    }
    addEntry(std::move(entry));
    return paths.CopiesAudio();
}

void TPlaylistOutput::SetAlbumCover(int AlbumID, const QString& pictureFile, const QString& failure) {
    if (!namesCover(Choices.Format))
        return;
    if (pictureFile.isEmpty() && !failure.isEmpty())
        coverFailures_.insert(AlbumID, failure);
    if (pictureFile.isEmpty())
        return;
    coverAlbum_ = AlbumID;
    coverSource_ = pictureFile;
}

void TPlaylistOutput::PlaceCover() {
    const QString cover = writeCover();
    if (!cover.isEmpty())
        for (TPlaylistEntry& entry : Entries) entry.Cover = cover;
    coverPlaced_ = true;
}

QString TPlaylistOutput::CoverFileName(const QString& playlistFile, const QString& pictureFile) {
    const QString playlistName = playlistNamePart(playlistFile);
    const qsizetype dot = playlistName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? playlistName.left(dot) : playlistName;
    const QString extension = QLatin1Char('.') + QFileInfo(pictureFile).suffix().toLower();
    return playlistFile.left(playlistFile.size() - playlistName.size()) + CutToFileNameLimit(base, extension) + extension;
}

// The cover goes beside the playlist when all its entries are of the album
// whose picture the run gave; its line as the playlist names it, else "".
QString TPlaylistOutput::writeCover() {
    if (Entries.isEmpty())
        return QString();
    const int album = Entries.first().AlbumID;
    for (const TPlaylistEntry& entry : std::as_const(Entries))
        if (entry.AlbumID != album)
            return QString();
    if (const auto failure = coverFailures_.constFind(album); failure != coverFailures_.constEnd()) {
        reporter_.AddPlaylistFileRow(rkNotice, QStringLiteral("No cover for AlbumID ") + QString::number(album) + QStringLiteral(": ") + *failure,
                               M3UFileName);
        return QString();
    }
    if (coverSource_.isEmpty() || album != coverAlbum_)
        return QString();
    const QString cover = CoverFileName(M3UFileName, coverSource_);
    // On the picture copy's file system the cover is a second name of the
    // copy, and nothing is written; the picture step never writes over a
    // copy that has one.
    if (!AddFileName(coverSource_, cover) && !copyCover(cover))
        return QString();
    // Beside the playlist its bare name is the relative path in every form but full paths.
    const TPlaylistPaths paths(Choices, Choices.PathStyle != TPathStyle::FullPaths);
    return paths.LineFor(cover, playlistFolder_).text;
}

// Whether the cover holds the picture once its bytes are copied, or held them already.
bool TPlaylistOutput::copyCover(const QString& cover) {
    QByteArray picture;
    QString error;
    if (!ReadFileContents(coverSource_, picture, error)) {
        reporter_.AddResultRow(rkError, QStringLiteral("Error"),
                               QStringLiteral("Failed to read cover ") + coverSource_ + QStringLiteral(": ") + error, QString());
        return false;
    }
    // A file of that name holding another picture (or anything else) is the
    // user's: it is neither replaced nor named as the cover.
    QByteArray existing;
    QString ignored;
    if (QFileInfo::exists(cover) && (!ReadFileContents(cover, existing, ignored) || existing != picture)) {
        reporter_.AddPlaylistFileRow(rkNotice, QStringLiteral("Cover not written; another file has its name"),
                               cover);
        return false;
    }
    if (existing.isEmpty() && !ReplaceFileContents(cover, picture, error)) {
        reporter_.AddResultRow(rkError, QStringLiteral("Error"),
                               QStringLiteral("Failed to write cover ") + cover + QStringLiteral(": ") + error, QString());
        return false;
    }
    return true;
}

QByteArray TPlaylistOutput::EncodedFile(TOutputEncoding encoding) const {
    if (!KeepsEntries())
        return EncodeLines(TrackList, LineEndText(Choices.LineEnd), encoding, Choices.ByteOrderMark);
    const std::unique_ptr<TPlaylistWriter> writer = WriterFor(Choices.Format);
    const TPlaylistDocument document{playlistName_, Entries};
    return writer->Encode(writer->Text(document, LineEndText(Choices.LineEnd)), encoding, Choices.ByteOrderMark);
}

// The plain list's bytes are made as they are written (and again if the
// file is compared first): a whole catalogue's would be held twice.
TFileBytes TPlaylistOutput::plainFileBytes(TOutputEncoding encoding) const {
    assert(!KeepsEntries());
    auto encoder = std::make_shared<const TLineEncoder>(encoding, LineEndText(Choices.LineEnd));
    const bool mark = Choices.ByteOrderMark;
    return {EncodedLinesSize(TrackList, *encoder, mark), [this, encoder, mark](const auto& write) {
                return EncodeLinesInPieces(TrackList, *encoder, mark, write);
            }};
}

void TPlaylistOutput::CopyAudioFile(const QString& trackPath) {
    if (copier_ && (copier_->Folder() != SelectedFolder || copier_->AsciiNames() != Choices.AsciiFold))
        finishCopies();
    if (!copier_)
        copier_ = std::make_unique<TAudioCopier>(SelectedFolder, Choices.AsciiFold);
    copier_->Copy(trackPath);
}

void TPlaylistOutput::finishCopies() {
    if (!copier_)
        return;
    FilesCopied += copier_->Finish();
    FilesNotFound += copier_->NotFound();
    const std::vector<TAudioCopyFailure>& failures = copier_->Failures();
    FilesFailed += int(failures.size());
    copyFailures_.insert(copyFailures_.end(), failures.begin(), failures.end());
    copier_.reset();
}

// One row for each reason, with the number of files it kept from the
// folder; the log names them.
void TPlaylistOutput::ReportCopyFailures() {
    finishCopies();
    QStringList reasons;
    QHash<QString, int> counts;
    for (const TAudioCopyFailure& failure : copyFailures_) {
        reporter_.WriteToLog(QStringLiteral("frmMain.CopyAudioFile"),
                             QStringLiteral("Failed to copy ") + failure.source + QStringLiteral(": ") + failure.reason);
        if (counts[failure.reason]++ == 0)
            reasons << failure.reason;
    }
    for (const QString& reason : reasons)
        reporter_.AddResultRow(rkError, QStringLiteral("Error"),
                               QString::number(counts[reason]) + QStringLiteral(" audiofiles not copied: ") + reason, SelectedFolder);
    copyFailures_.clear();
}

void TPlaylistOutput::MarkUnread(const QString& what) {
    if (unread_.isEmpty())
        unread_ = what;
}

bool TPlaylistOutput::SavePlaylistFile() {
    finishCopies();
    if (platform::isWindowsFormPath(M3UFileName))
        throw PlaylistFileError(M3UFileName, QStringLiteral("No such file or directory"));
    // What could not be read would be missing from the file for good: an
    // existing file keeps its lines, and nothing is made of nothing.
    const bool exists = !unread_.isEmpty() && QFileInfo::exists(M3UFileName);
    if (!unread_.isEmpty() && (TrackList.isEmpty() || exists)) {
        kept_ = true;
        const QString outcome = exists ? QStringLiteral("Kept as it was: not all its ") : QStringLiteral("Not written: not all its ");
        reporter_.AddResultRow(rkError, QStringLiteral("Error"), outcome + unread_ + QStringLiteral(" could be read"),
                               M3UFileName);
        return false;
    }
    if (!coverPlaced_)
        PlaceCover();
    QString error;
    const bool saved = KeepsEntries() ? ReplaceFileContents(M3UFileName, EncodedFile(Encoding), error)
                                      : ReplaceFileContents(M3UFileName, plainFileBytes(Encoding), error);
    if (!saved)
        throw PlaylistFileError(M3UFileName, error);
    reporter_.CountRead(0, 0, 1);
    appendLock_.reset();
    return true;
}

void TPlaylistOutput::ReportPlaylistFile(const QString& alreadyInText) {
    ReportCopyFailures();
    // A source that does not exist is not "already in". The counts are of
    // lines and of copies, which need not pair up (a line already in an
    // appended file may still have its file copied): never below zero.
    if (FilesNotFound > 0)
        reporter_.AddAudioRow(rkDefault, QString::number(FilesNotFound) + QStringLiteral(" audiofiles not found"), QString());
    const int alreadyIn = TracksAdded - FilesCopied - FilesNotFound - FilesFailed;
    if (alreadyIn > 0)
        reporter_.AddAudioRow(rkDefault, QString::number(alreadyIn) + alreadyInText, SelectedFolder);
    reporter_.AddAudioRow(rkDefault, QString::number(FilesCopied) + QStringLiteral(" audiofiles copied to"),
                           SelectedFolder);
    if (kept_)
        return;
    if (AppendMode) {
        if (DuplicateTracks > 0)
            reporter_.AddPlaylistFileRow(rkDefault, QString::number(DuplicateTracks) + QStringLiteral(" duplicate tracks"), M3UFileName);
        reporter_.AddPlaylistFileRow(rkDefault, QString::number(TracksAdded) + QStringLiteral(" tracks appended to"), M3UFileName);
        reporter_.AddResultRow(rkDefault, QString(),
                               QStringLiteral(" now containing ") + QString::number(TrackList.size()) +
                                   QStringLiteral(" tracks"),
                               QString());
    } else {
        reporter_.AddPlaylistFileRow(rkDefault, QString::number(TracksAdded) + QStringLiteral(" tracks created in"), M3UFileName);
    }
}

void TPlaylistOutput::ReleaseTrackList() {
    finishCopies();
    clearLines();
}

// A line in the host's form that a rule maps was kept so for a player on
// Windows and is not looked for here; one that no rule maps names no file
// anywhere on this machine.
bool TPlaylistOutput::hostLineNamesNoFile(const QString& line) {
    if (Map && Map->toLocal(line))
        return false;
    const QString root = windowsRoot(line);
    if (!unmappedRoots_.contains(root, Qt::CaseInsensitive))
        unmappedRoots_.append(root);
    return true;
}

void TPlaylistOutput::ReportMissingLines() {
    if (kept_)
        return;
    ReportReaderCheck();
    if (!Choices.PrefixTo.isEmpty())
        return;  // rewritten lines name files on another device
    // The lines as the file holds them: letters the encoding cannot hold are "?" there.
    const std::optional<TLineList> written = linesAsWritten();
    const TLineList& lines = written ? *written : TrackList;
    const std::vector<TLineLookup> found = lookUpLines(lines, playlistFolderPart(M3UFileName));
    int missing = 0;
    size_t i = 0;
    for (const QString& line : lines) {
        const TLineLookup lookup = found[i++];
        if (lookup == TLineLookup::File || (lookup == TLineLookup::HostForm && !hostLineNamesNoFile(line)))
            continue;
        ++missing;
        reporter_.WriteToLog(QStringLiteral("frmMain.ReportMissingLines"), M3UFileName + QStringLiteral(": not found: ") + line);
    }
    if (missing > 0)
        reporter_.AddPlaylistFileRow(rkNotice, QString::number(missing) + QStringLiteral(" lines name no file on this computer"),
                               M3UFileName);
}

// The lines read back from the encoding they were written in; none when it
// holds every line as it is.
std::optional<TLineList> TPlaylistOutput::linesAsWritten() const {
    const bool ownEncoding = Choices.Format != TPlaylistFormat::M3u && Choices.Format != TPlaylistFormat::ExtM3u;
    if (ownEncoding || Encoding == TOutputEncoding::Utf8 || Encoding == TOutputEncoding::Unicode)
        return std::nullopt;
    TLineList written;
    for (const QString& line : TrackList) {
        const QByteArray bytes = EncodeText(line, Encoding);
        written << (Encoding == TOutputEncoding::Ansi ? DecodeWindows1252(bytes) : QString::fromLatin1(bytes));
    }
    return written;
}

void TPlaylistOutput::ReportReaderCheck() {
    if (Choices.Reader.isEmpty() || !QFileInfo(M3UFileName).isFile())
        return;
    for (const QString& word : Choices.Reader.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const std::optional<TReaderRules> rules = ReaderRulesFor(word.trimmed());
        assert(rules && "a profile names known readers");
        if (!rules)
            continue;
        const TPlaylistCheck check = CheckPlaylistFile(M3UFileName, *rules, Choices.Libraries);
        if (!check.Error.isEmpty()) {
            reporter_.AddResultRow(rkNotice, QStringLiteral("check"), QStringLiteral("Not checked: ") + check.Error, M3UFileName);
            continue;
        }
        if (check.Passes())
            continue;
        for (const TCheckedLine& line : check.Failures)
            reporter_.WriteToLog(QStringLiteral("frmMain.ReportReaderCheck"),
                                 M3UFileName + QLatin1Char(':') + QString::number(line.LineNo) + QStringLiteral(": ") +
                                     check.Reader + QStringLiteral(": ") + line.Reason);
        reporter_.AddResultRow(rkNotice, QStringLiteral("check"),
                               QStringLiteral("%1 of %2 lines %3 will not find; the first: %4")
                                   .arg(check.Failures.size())
                                   .arg(check.LinesRead)
                                   .arg(rules->Name(), check.Failures.first().Reason),
                               M3UFileName);
    }
}

void TPlaylistOutput::ReportUnmappedRoots() {
    if (unmappedRoots_.isEmpty())
        return;
    reporter_.AddResultRow(rkNotice, QString(),
                           QStringLiteral("No path rule maps ") + unmappedRoots_.join(QStringLiteral(", ")) +
                               QStringLiteral(": add one in Program Options (or --map HOST=LOCAL)"),
                           QString());
}
