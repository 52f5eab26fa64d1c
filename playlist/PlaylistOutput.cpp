#include "playlist/PlaylistOutput.h"

#include "catalogue/ZEM_classes.h"
#include "platform/PathForms.h"
#include "util/ZEMfunctions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString joinFolder(const QString& folder, const QString& name) {
    if (folder.isEmpty() || platform::endsWithSeparator(folder))
        return folder + name;
    const QChar separator = platform::isWindowsFormPath(folder) ? QChar('\\') : QChar('/');
    return folder + separator + name;
}

// Case-insensitive key of a line for the duplicate check.
QString foldedKey(const QString& line) { return line.toCaseFolded(); }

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

}  // namespace

QString TPlaylistOutput::FileNamePart(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    if (cut >= 0)
        return path.mid(cut + 1);
    if (path.size() >= 2 && path[1] == ':' && path[0].isLetter())
        return path.mid(2);
    return path;
}

QString TPlaylistOutput::TrackLine(const QString& trackPath, bool relative) {
    return relative ? FileNamePart(trackPath) : trackPath;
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
    M3UFileName = joinFolder(SelectedFolder, fileNameBoxText + QStringLiteral(".m3u"));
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
    M3UFileName = joinFolder(albumFolder, SafeFileName(album.Title()) + QStringLiteral(".m3u"));
    clearLines();
}

void TPlaylistOutput::AddTrackLine(const QString& line) {
    const QString key = foldedKey(line);
    if (foldedLines_.contains(key)) {
        ++DuplicateTracks;
        return;
    }
    foldedLines_.insert(key);
    TrackList.append(line);
    ++TracksAdded;
}

void TPlaylistOutput::CopyAudioFile(const QString& trackPath) {
    const QString target = joinFolder(SelectedFolder, FileNamePart(trackPath));
    if (QFileInfo(target).isFile())
        return;
    if (ShellCopyToFolder(trackPath, joinFolder(SelectedFolder, QString())).isEmpty())
        ++FilesCopied;
}

void TPlaylistOutput::SavePlaylistFile() {
    if (platform::isWindowsFormPath(M3UFileName))
        throw PlaylistFileError(M3UFileName, QStringLiteral("No such file or directory"));
    // Written beside the old file and renamed over it, so a failed write
    // never costs the lines of the file being appended to.
    QSaveFile file(M3UFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw PlaylistFileError(M3UFileName, file.errorString());
    const QByteArray bytes = EncodePlaylist(TrackList, reporter_.OutputEncoding());
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw PlaylistFileError(M3UFileName, file.errorString());
    reporter_.UpdateProgress(0, 0, 1);
}

void TPlaylistOutput::ReportPlaylistFile(const QString& alreadyInText) {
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

void TPlaylistOutput::ReleaseTrackList() { clearLines(); }
