#include "playlist/PlaylistOutput.h"

#include "playlist/AudioCopier.h"
#include "catalogue/ZEM_classes.h"
#include "platform/PathForms.h"
#include "platform/ReplaceFile.h"
#include "util/ZEMfunctions.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Case-insensitive key of a line for the duplicate check. Most lines are
// plain ASCII, whose folding is simply A-Z to a-z; the general folding is
// kept for the others.
QString foldedKey(const QString& line) {
    bool upper = false;
    for (const QChar c : line) {
        if (c.unicode() >= 0x80)
            return line.toCaseFolded();
        upper = upper || (c >= u'A' && c <= u'Z');
    }
    if (!upper)
        return line;
    QString folded = line;
    for (QChar& c : folded) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return folded;
}

QByteArray readWholeFile(const QString& path) {
    if (platform::isWindowsFormPath(path))
        throw PlaylistFileError(path, QStringLiteral("No such file or directory"));
    QByteArray bytes;
    QString error;
    if (!ReadFileContents(path, bytes, error))
        throw PlaylistFileError(path, error);
    return bytes;
}

bool isExistingFile(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The drive ("D:\") or network share ("\\server\share\") a Windows-form path starts on.
QString windowsRoot(const QString& path) {
    if (!path.startsWith(QLatin1String("\\\\")))
        return path.left(1).toUpper() + QStringLiteral(":\\");
    const qsizetype server = path.indexOf(QLatin1Char('\\'), 2);
    const qsizetype share = server < 0 ? -1 : path.indexOf(QLatin1Char('\\'), server + 1);
    return (share < 0 ? path : path.left(share)) + QLatin1Char('\\');
}

}  // namespace

TPlaylistOutput::TPlaylistOutput(TRunReporter& reporter) : reporter_(reporter) {}

TPlaylistOutput::~TPlaylistOutput() = default;

QString TPlaylistOutput::TrackLine(const QString& trackPath, bool relative) {
    return relative ? platform::fileNamePart(trackPath) : trackPath;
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
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    return ByteOrderMark(encoding) + EncodeText(text, encoding);
}

void TPlaylistOutput::ResetCounters() {
    finishCopies();
    TracksAdded = 0;
    DuplicateTracks = 0;
    FilesCopied = 0;
    FilesNotFound = 0;
    unmappedRoots_.clear();
}

void TPlaylistOutput::clearLines() {
    TrackList.clear();
    foldedLines_.clear();
}

void TPlaylistOutput::OpenPlaylistFile(const QString& fileNameBoxText) {
    TracksAdded = 0;
    M3UFileName = platform::joinHostPath(SelectedFolder, fileNameBoxText + QStringLiteral(".m3u"));
    const QFileInfo existing(M3UFileName);
    // Looked at, never opened: a FIFO of that name would hold the run.
    if ((existing.exists() || existing.isSymLink()) && !existing.isFile())
        throw PlaylistFileError(M3UFileName, QStringLiteral("Not a regular file"));
    AppendMode = existing.isFile() && reporter_.AskAppend(M3UFileName);
    clearLines();
    if (!AppendMode)
        return;
    TrackList = SplitLines(DecodeByMark(readWholeFile(M3UFileName), TMissingMark::Utf8OrWindows1252));
    for (const QString& line : TrackList)
        foldedLines_.insert(foldedKey(line));
}

void TPlaylistOutput::StartAlbumPlaylistFile(const TAlbumItem& album, const QString& albumFolder) {
    TracksAdded = 0;
    M3UFileName = platform::joinHostPath(albumFolder, SafeFileName(album.Title()) + QStringLiteral(".m3u"));
    clearLines();
}

void TPlaylistOutput::AddTrackLine(const QString& line) {
    if (!foldedLines_.insert(foldedKey(line))) {
        ++DuplicateTracks;
        return;
    }
    TrackList.append(line);
    ++TracksAdded;
}

void TPlaylistOutput::CopyAudioFile(const QString& trackPath) {
    if (copier_ && copier_->Folder() != SelectedFolder)
        finishCopies();
    if (!copier_)
        copier_ = std::make_unique<TAudioCopier>(SelectedFolder);
    copier_->Copy(trackPath);
}

void TPlaylistOutput::finishCopies() {
    if (!copier_)
        return;
    FilesCopied += copier_->Finish();
    FilesNotFound += copier_->NotFound();
    copier_.reset();
}

void TPlaylistOutput::SavePlaylistFile() {
    finishCopies();
    if (platform::isWindowsFormPath(M3UFileName))
        throw PlaylistFileError(M3UFileName, QStringLiteral("No such file or directory"));
    QString error;
    if (!ReplaceFileContents(M3UFileName, EncodePlaylist(TrackList, reporter_.OutputEncoding()), error))
        throw PlaylistFileError(M3UFileName, error);
    reporter_.UpdateProgress(0, 0, 1);
}

void TPlaylistOutput::ReportPlaylistFile(const QString& alreadyInText) {
    finishCopies();
    // A source that does not exist is not "already in". The counts are of
    // lines and of copies, which need not pair up (a line already in an
    // appended file may still have its file copied): never below zero.
    if (FilesNotFound > 0)
        reporter_.AddResultRow(rkDefault, QStringLiteral("audio"),
                               QString::number(FilesNotFound) + QStringLiteral(" audiofiles not found"), QString());
    const int alreadyIn = TracksAdded - FilesCopied - FilesNotFound;
    if (alreadyIn > 0)
        reporter_.AddResultRow(rkDefault, QStringLiteral("audio"), QString::number(alreadyIn) + alreadyInText, SelectedFolder);
    reporter_.AddResultRow(rkDefault, QStringLiteral("audio"), QString::number(FilesCopied) + QStringLiteral(" audiofiles copied to"),
                           SelectedFolder);
    if (AppendMode) {
        if (DuplicateTracks > 0)
            reporter_.AddResultRow(rkDefault, QStringLiteral("m3u-file"),
                                   QString::number(DuplicateTracks) + QStringLiteral(" duplicate tracks"), M3UFileName);
        reporter_.AddResultRow(rkDefault, QStringLiteral("m3u-file"),
                               QString::number(TracksAdded) + QStringLiteral(" tracks appended to"), M3UFileName);
        reporter_.AddResultRow(rkDefault, QString(),
                               QStringLiteral(" now containing ") + QString::number(TrackList.size()) +
                                   QStringLiteral(" tracks"),
                               QString());
    } else {
        reporter_.AddResultRow(rkDefault, QStringLiteral("m3u-file"),
                               QString::number(TracksAdded) + QStringLiteral(" tracks created in"), M3UFileName);
    }
}

void TPlaylistOutput::ReleaseTrackList() {
    finishCopies();
    clearLines();
}

// A line in the host's form that a rule maps was kept so for a player on
// Windows and is not looked for here; one that no rule maps names no file
// anywhere on this machine.
bool TPlaylistOutput::namesNoFile(const QString& line, const QString& playlistFolder) {
    if (platform::isWindowsFormPath(line)) {
        if (Map && Map->toLocal(line))
            return false;
        const QString root = windowsRoot(line);
        if (!unmappedRoots_.contains(root, Qt::CaseInsensitive))
            unmappedRoots_.append(root);
        return true;
    }
    return !isExistingFile(line.startsWith(QLatin1Char('/')) ? line : playlistFolder + QLatin1Char('/') + line);
}

void TPlaylistOutput::ReportMissingLines() {
    const QString folder = platform::folderPart(M3UFileName);
    int missing = 0;
    for (const QString& line : TrackList) {
        if (!namesNoFile(line, folder))
            continue;
        ++missing;
        reporter_.WriteToLog(QStringLiteral("frmMain.ReportMissingLines"), M3UFileName + QStringLiteral(": not found: ") + line);
    }
    if (missing > 0)
        reporter_.AddResultRow(rkNotice, QStringLiteral("m3u-file"),
                               QString::number(missing) + QStringLiteral(" lines name no file on this computer"),
                               M3UFileName);
}

void TPlaylistOutput::ReportUnmappedRoots() {
    if (unmappedRoots_.isEmpty())
        return;
    reporter_.AddResultRow(rkNotice, QString(),
                           QStringLiteral("No path rule maps ") + unmappedRoots_.join(QStringLiteral(", ")) +
                               QStringLiteral(": add one in Program Options (or --map HOST=LOCAL)"),
                           QString());
}
