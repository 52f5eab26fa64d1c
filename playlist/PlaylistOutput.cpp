#include "playlist/PlaylistOutput.h"

#include "playlist/AudioCopier.h"
#include "catalogue/ZEM_classes.h"
#include "platform/PathForms.h"
#include "util/ZEMfunctions.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlaylistFileError(path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError)
        throw PlaylistFileError(path, file.errorString());
    return bytes;
}

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Permissions a new file gets from the user's file-creation mask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

namespace {

bool writeAll(int fd, const QByteArray& bytes) {
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            written += n;
    }
    return true;
}

// Whether the file already holds exactly these bytes (a run made again over
// an unchanged catalogue): then there is nothing to write.
bool holdsExactly(const QByteArray& targetName, const QByteArray& bytes) {
    const int fd = ::open(targetName.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == bytes.size();
    QByteArray current(same ? bytes.size() : 0, Qt::Uninitialized);
    for (qsizetype got = 0; same && got < current.size();) {
        const ssize_t n = ::read(fd, current.data() + got, size_t(current.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        same = n > 0;
        got += same ? n : 0;
    }
    ::close(fd);
    return same && current == bytes;
}

enum class NewFile { Written, Exists, Failed };

// A file that does not exist yet holds no lines to lose: it is written in
// place, and removed again when the write fails.
NewFile writeNewFile(const QByteArray& targetName, const QByteArray& bytes, QString& error) {
    const int fd = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return NewFile::Exists;
        error = systemError(errno);
        return NewFile::Failed;
    }
    const bool written = writeAll(fd, bytes);
    int code = written ? 0 : errno;
    if (::close(fd) != 0 && written)
        code = errno;
    if (code == 0)
        return NewFile::Written;
    ::unlink(targetName.constData());
    error = systemError(code);
    return NewFile::Failed;
}

// Written beside the old file and renamed over it, so a failed write never
// costs the lines of the file being replaced.
bool replaceExistingFile(const QByteArray& targetName, const QByteArray& bytes, QString& error) {
    QByteArray buffer = targetName + ".XXXXXX";
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) {
        error = systemError(errno);
        return false;
    }
    auto fail = [&](int code) {
        ::close(fd);
        ::unlink(buffer.constData());
        error = systemError(code);
        return false;
    };
    struct stat old {};
    const mode_t mode = ::stat(targetName.constData(), &old) == 0 ? (old.st_mode & 07777) : newFileMode();
    if (::fchmod(fd, mode) != 0)
        return fail(errno);
    if (!writeAll(fd, bytes))
        return fail(errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(buffer.constData());
        error = systemError(code);
        return false;
    }
    if (::rename(buffer.constData(), targetName.constData()) != 0) {
        const int code = errno;
        ::unlink(buffer.constData());
        error = systemError(code);
        return false;
    }
    return true;
}

}  // namespace

bool ReplaceFileContents(const QString& path, const QByteArray& bytes, QString& error) {
    // Nothing of that name yet (the usual case of a first run): written as it is.
    switch (writeNewFile(QFile::encodeName(path), bytes, error)) {
    case NewFile::Written: return true;
    case NewFile::Failed: return false;
    case NewFile::Exists: break;
    }
    // A link is followed, so the file it points to is the one replaced.
    QFileInfo info(path);
    const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
    const QByteArray targetName = QFile::encodeName(target);
    if (holdsExactly(targetName, bytes))
        return true;
    switch (writeNewFile(targetName, bytes, error)) {
    case NewFile::Written: return true;
    case NewFile::Failed: return false;
    case NewFile::Exists: break;
    }
    return replaceExistingFile(targetName, bytes, error);
}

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
}

void TPlaylistOutput::clearLines() {
    TrackList.clear();
    foldedLines_.clear();
}

void TPlaylistOutput::OpenPlaylistFile(const QString& fileNameBoxText) {
    TracksAdded = 0;
    M3UFileName = platform::joinHostPath(SelectedFolder, fileNameBoxText + QStringLiteral(".m3u"));
    AppendMode = QFileInfo(M3UFileName).isFile() && reporter_.AskAppend(M3UFileName);
    clearLines();
    if (!AppendMode)
        return;
    TrackList = SplitLines(DecodeByMark(readWholeFile(M3UFileName), TMissingMark::Windows1252));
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
    if (FilesCopied != TracksAdded)
        reporter_.AddResultRow(0, QStringLiteral("audio"), QString::number(TracksAdded - FilesCopied) + alreadyInText,
                               SelectedFolder);
    reporter_.AddResultRow(0, QStringLiteral("audio"), QString::number(FilesCopied) + QStringLiteral(" audiofiles copied to"),
                           SelectedFolder);
    if (AppendMode) {
        if (DuplicateTracks > 0)
            reporter_.AddResultRow(0, QStringLiteral("m3u-file"),
                                   QString::number(DuplicateTracks) + QStringLiteral(" duplicate tracks"), M3UFileName);
        reporter_.AddResultRow(0, QStringLiteral("m3u-file"),
                               QString::number(TracksAdded) + QStringLiteral(" tracks appended to"), M3UFileName);
        reporter_.AddResultRow(0, QString(),
                               QStringLiteral(" now containing ") + QString::number(TrackList.size()) +
                                   QStringLiteral(" tracks"),
                               QString());
    } else {
        reporter_.AddResultRow(0, QStringLiteral("m3u-file"),
                               QString::number(TracksAdded) + QStringLiteral(" tracks created in"), M3UFileName);
    }
}

void TPlaylistOutput::ReleaseTrackList() {
    finishCopies();
    clearLines();
}
