#pragma once
// An album's cover as a run makes it: the picture row's bytes or file,
// copied to the temporary folder and measured. The file work is done here,
// on any thread; reading the row is the loaders' (ZEMsql.h).

#include "catalogue/ZEM_classes.h"
#include "dao/DAO.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The file work of an album's picture step, as read from its picture row:
// the copy to make and where. StoreAlbumPicture does it, on any thread.
struct TAlbumPicture {
    enum class Kind { None, External, Stored };
    Kind kind = Kind::None;
    QString copyName;
    QString source;           // External: the picture file
    bool compressed = false;  // Stored
    QByteArray stream;        // Stored: the bytes as the row holds them
};
// Makes the copy and measures it; false with the record's ErrorMsg when the
// picture cannot be copied or is no picture.
bool StoreAlbumPicture(const TAlbumPicture& Picture, TAlbumItem& Album);

// Width, height, type text and size of the album's picture file; throws
// std::runtime_error when the file is there but is no picture.
void FillImageInfo(TAlbumItem& item);

// "AlbumImage(" id ")." extension, directly after the temporary folder.
QString AlbumImageCopyName(const QString& TempDir, int AlbumID, int ImageType);

constexpr qint64 BlobChunkSize = 262144;
// The lengths asked for in turn: whole chunks, then the rest, which is 0
// when the size is a multiple of the chunk size.
QList<qint64> BlobChunkLengths(qint64 Size);
// The long binary value of the current row's column, read in chunks; a
// failure on the way leaves what was read.
void ReadBlobField(QByteArray& Stream, DAORecordset& Recordset, const QString& Column);
// Replaces zlib data by its inflated form; false (and the stream unchanged)
// when it is not complete zlib data or would inflate beyond MaxPictureBytes.
bool DecompressStream(QByteArray& Stream);
// No cover is this large; a few hundred bytes of zlib data can claim a
// gigabyte, and the bound keeps such a row from taking the memory.
constexpr qint64 MaxPictureBytes = qint64(64) << 20;
enum class TInflated { Done, NotZlib, TooLarge };
// DecompressStream with its reason, stopping once more than Limit bytes come out.
TInflated InflatePicture(QByteArray& Stream, qint64 Limit);
