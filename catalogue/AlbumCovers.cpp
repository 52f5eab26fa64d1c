#include "catalogue/AlbumCovers.h"

#include "platform/PathForms.h"
#include "platform/ReplaceFile.h"
#include "util/ZEMfunctions.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace {

bool IsExistingFile(const QString& path) {
    return !platform::isWindowsFormPath(path) && QFileInfo(path).isFile();
}

// A copy left by an earlier run that already holds these bytes is kept as it
// is; writing it again would only make the file system flush and free it.
// A copy with another name (a run links a playlist's cover to it) is never
// written over, so the other name keeps its bytes: it is written anew.
bool WriteWholeFile(const QString& path, const QByteArray& bytes) {
    QString error;
    if (HasOtherNames(path)) {
        QByteArray held;
        if (ReadFileContents(path, held, error) && held == bytes)
            return true;
        QFile::remove(path);
    }
    return ReplaceFileContents(path, bytes, error);
}

// A copy that does not load as a picture fails the picture step alone: the
// album's playlist never depends on its cover.
bool MeasureCopy(const QString& copyName, TAlbumItem& album) {
    album.SetImageFn(copyName);
    try {
        FillImageInfo(album);
        return true;
    } catch (const std::exception& e) {
        album.SetImageFn(QString());
        album.SetErrorMsg(QString::fromUtf8(e.what()));
        QFile::remove(copyName);
        return false;
    }
}

bool CopyExternalPicture(const TAlbumPicture& picture, TAlbumItem& album) {
    if (!IsExistingFile(picture.source)) {
        album.SetErrorMsg(QStringLiteral("Image \"") + picture.source + QStringLiteral("\" not found"));
        return false;
    }
    // The copy is made over an older one in place: one with another name goes first.
    if (HasOtherNames(picture.copyName))
        QFile::remove(picture.copyName);
    ShellCopyToFolder(picture.source, picture.copyName);
    return MeasureCopy(picture.copyName, album);
}

bool CopyStoredPicture(const TAlbumPicture& picture, TAlbumItem& album) {
    QByteArray stream = picture.stream;
    if (picture.compressed) {
        switch (InflatePicture(stream, MaxPictureBytes)) {
        case TInflated::Done: break;
        case TInflated::NotZlib: return false;
        case TInflated::TooLarge:
            album.SetErrorMsg(QStringLiteral("Internal image larger than %1 MB").arg(MaxPictureBytes >> 20));
            return false;
        }
    }
    if (!WriteWholeFile(picture.copyName, stream)) {
        album.SetErrorMsg(QStringLiteral("Internal image not found"));
        return false;
    }
    return MeasureCopy(picture.copyName, album);
}

}  // namespace

bool StoreAlbumPicture(const TAlbumPicture& Picture, TAlbumItem& Album) {
    switch (Picture.kind) {
    case TAlbumPicture::Kind::None: return true;
    case TAlbumPicture::Kind::External: return CopyExternalPicture(Picture, Album);
    case TAlbumPicture::Kind::Stored: return CopyStoredPicture(Picture, Album);
    }
    return true;
}

void FillImageInfo(TAlbumItem& item) {
    if (item.ImageFn().isEmpty() || platform::isWindowsFormPath(item.ImageFn()) || !QFileInfo(item.ImageFn()).isFile())
        return;
    const QImage image(item.ImageFn());
    if (image.isNull())
        throw std::runtime_error("The picture " + item.ImageFn().toStdString() + " cannot be loaded");
    item.SetImageWidth(image.width());
    item.SetImageHeight(image.height());
    item.SetImageType_str(ImageTypeText(item.ImageType()));
    item.SetImageSize(int(int32_t(uint32_t(uint64_t(FileSizeOf(item.ImageFn()))))));
}

QString AlbumImageCopyName(const QString& TempDir, int AlbumID, int ImageType) {
    static const char* const extensions[] = {"bmp", "gif", "jpg", "png"};
    const QString extension = ImageType < 0 ? QStringLiteral("txt") : QString::fromLatin1(extensions[ImageType]);
    return TempDir + QStringLiteral("AlbumImage(") + QString::number(AlbumID) + QStringLiteral(").") + extension;
}

QList<qint64> BlobChunkLengths(qint64 Size) {
    const qint64 chunks = Size / BlobChunkSize + 1;
    QList<qint64> lengths;
    for (qint64 i = 1; i < chunks; ++i) lengths << BlobChunkSize;
    lengths << Size - (chunks - 1) * BlobChunkSize;
    return lengths;
}

void ReadBlobField(QByteArray& Stream, DAORecordset& Recordset, const QString& Column) {
    Stream.clear();
    try {
        const DAOField field = Recordset.GetFields().GetItem(Column);
        qint64 offset = 0;
        for (const qint64 length : BlobChunkLengths(field.FieldSize())) {
            const DAOValue chunk = field.GetChunk(offset, length);
            if (!chunk.isNull())
                Stream += chunk.toBytes();
            offset += length;
        }
    } catch (const std::exception&) {
    }
}

TInflated InflatePicture(QByteArray& Stream, qint64 Limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return TInflated::NotZlib;
    z.next_in = reinterpret_cast<Bytef*>(Stream.data());
    z.avail_in = uInt(Stream.size());
    QByteArray inflated;
    char buffer[4096];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        inflated.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        if (inflated.size() > Limit) {
            inflateEnd(&z);
            return TInflated::TooLarge;
        }
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;  // the data ends before the compressed stream does
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        return TInflated::NotZlib;
    Stream = inflated;
    return TInflated::Done;
}

bool DecompressStream(QByteArray& Stream) { return InflatePicture(Stream, MaxPictureBytes) == TInflated::Done; }
