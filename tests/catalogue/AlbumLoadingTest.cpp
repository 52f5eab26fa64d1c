// Album loading with its lookups, and the album's first picture: stored,
// compressed or external, copied to the temporary folder and measured.
#include "catalogue/AlbumRunReader.h"
#include "catalogue/ZEMsql.h"
#include "platform/ReplaceFile.h"
#include "tests/dao/JetTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>

using namespace jettest;

namespace {

// Serializes the image in the given Qt format into memory through a QBuffer over the returned
// array, giving real encoded bytes for the fixtures without touching disk.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Each channel varies with x, y or x+y, so neighbouring pixels differ and each size encodes to
// distinct bytes; pixel (3, 2), for example, is qRgb(21, 10, 5).
QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x + y) % 256));
    return image;
}

// Appends v most significant byte first, as PNG chunk lengths and CRCs are stored; 0x00000102
// becomes the bytes 00 00 01 02.
void bigEndian32(QByteArray& b, quint32 v) {
    for (int i = 3; i >= 0; --i) b.append(char((v >> (8 * i)) & 0xff));
}

// A PNG of exactly `size` bytes: a comment chunk before IEND fills it up.
QByteArray pngOfSize(const QImage& image, qsizetype size) {
    const QByteArray png = encoded(image, "PNG");
    // The last 12 bytes of an encoded PNG are the IEND chunk (length, type, CRC, no data), so the
    // filler chunk is spliced in just before them.
    const qsizetype iend = png.size() - 12;
    const qsizetype overhead = 12 + 8;  // chunk length, type, CRC; "Comment" and its zero
    // Filler length is size minus the plain PNG minus the 20 overhead bytes, which makes the
    // result exactly size bytes; size must be at least png.size() plus 20.
    const QByteArray text = "Comment" + QByteArray(1, '\0') + QByteArray(size - png.size() - overhead, 'z');
    QByteArray chunk;
    bigEndian32(chunk, quint32(text.size()));
    const QByteArray body = "tEXt" + text;
    chunk += body;
    // The CRC covers the chunk type and data but not the length, as the PNG format defines it.
    bigEndian32(chunk, quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    return png.left(iend) + chunk + png.mid(iend);
}

QByteArray zlibCompressed(const QByteArray& data) {
    // compressBound gives zlib's worst-case output size, so compress2 at level 6 has room; the
    // array is then cut to the length compress2 wrote back.
    uLongf length = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(length), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), 6);
    out.resize(qsizetype(length));
    return out;
}

jet::Value bytes(const QByteArray& b) { return jet::Value::binary(b.toStdString()); }

// Each picture is built once per fixture and serves both as stored data and as the expected copy;
// the image sizes double as the expected widths and heights, e.g. png is 40 by 30.
struct Pictures {
    QByteArray png = encoded(gradient(40, 30), "PNG");
    QByteArray bmp = encoded(gradient(17, 9), "BMP");
    // Exactly one chunk long, the boundary where the chunk split ends in a zero-length chunk
    // (262144 gives 262144 and 0 in ChunkLengths).
    QByteArray exactChunk = pngOfSize(gradient(64, 48), BlobChunkSize);
    // 600000 bytes span three chunks: two full ones and 75712 bytes.
    QByteArray large = pngOfSize(gradient(80, 60), 600000);
    QByteArray gif = encoded(gradient(12, 10), "PNG");  // kept as type 1: the copy is named .gif
};

// Every row uses Index 1; a null filename or null data leaves that column out, so external rows
// carry no Image and stored rows no ImageFilename.
void picture(CatalogueBuilder& c, int album, int type, bool external, bool compressed, const QString& filename,
             const QByteArray& data) {
    std::vector<std::pair<std::string, jet::Value>> row = {
        {"AlbumID", N(album)}, {"Index", N(1)}, {"ImageType", N(type)}, {"ImageExternal", B(external)},
        {"ImageCompressed", B(compressed)}};
    if (!filename.isNull()) row.emplace_back("ImageFilename", T(filename.toStdString()));
    if (!data.isNull()) row.emplace_back("Image", bytes(data));
    c.add("AlbumImage", row);
}

// Album IDs tell the picture case.
enum : int {
    // Ids 3 to 9 are unused; writeAlbumCatalogue creates an Album row titled Picture for every id
    // from StoredPng to Last.
    Full = 1, Plain = 2, StoredPng = 10, CompressedBmp = 11, ExactChunk = 12, Large = 13, NotZlib = 14,
    Type4 = 15, TypeMinus1 = 16, ExternalAbsolute = 17, ExternalRelative = 18, ExternalMissing = 19,
    ExternalDrive = 20, ExternalNetwork = 21, SecondOnly = 22, Gif = 23, Truncated = 24,
    // bytes that are no picture, stored as each type the catalogue knows and as types it does not
    NoBmp = 25, NoGif = 26, NoJpg = 27, NoPng = 28, NoMinus1 = 29, NoMinus7 = 30, NoExternal = 31,
    // Last must equal the highest id, because the album loop stops there.
    NoCompressed = 32, Bomb = 33, Last = Bomb
};

// A 39-byte phrase repeated 20 times gives 780 bytes that every picture case expects to fail
// decoding, whether stored, compressed or on disk.
const QByteArray kNoPicture = QByteArray("these bytes are no picture of any kind ").repeated(20);

// zlib data that inflates to `size` zero bytes, made without holding them.
QByteArray zlibOfZeros(qint64 size) {
    // Zero-initialising the stream leaves zalloc and zfree null, so zlib uses its default
    // allocator.
    z_stream z{};
    deflateInit(&z, 9);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    // The same 1 MiB block of zeros is fed again and again; the round whose remaining count fits
    // one block passes only left bytes with Z_FINISH. For 2.5 MiB the rounds pass 1 MiB, 1 MiB,
    // then 0.5 MiB; for size 0 one round finishes an empty stream.
    for (qint64 left = size; left >= 0; left -= zeros.size()) {
        const bool last = left <= zeros.size();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = uInt(last ? left : zeros.size());
        // Output is drained 64 KiB at a time; a completely filled buffer means deflate may have
        // more to emit, so the loop repeats until some room is left.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
        // The break ends the loop once the stream is finished; the condition alone would not, e.g.
        // a size of exactly 1 MiB leaves left at 0 and would run another round.
        if (last)
            break;
    }
    deflateEnd(&z);
    return out;
}

// Writes one catalogue holding every album the fixture tests load plus its lookup tables;
// externalDir is the folder that absolute external picture names point into.
void writeAlbumCatalogue(const std::string& path, const Pictures& p, const QString& externalDir) {
    CatalogueBuilder c(path);
    c.add("Genre", {{"GenreID", N(1)}, {"Genre", T("Jazz")}});
    c.add("Label", {{"LabelID", N(1)}, {"Label", T("ECM")}});
    for (int i = 1; i <= 3; ++i)
        c.add("ArtistPerson", {{"ArtistPersonID", N(i)}, {"Name", T(std::string(1, char('A' + i - 1)))}});
    c.add("ArtistRole", {{"ArtistRoleID", N(1)}, {"ArtistRole", T("with")}});
    // Full fills every Album column the loader maps, so one test can check each field; its
    // Released date is expected back as the year alone.
    c.add("Album", {{"AlbumID", N(Full)}, {"Title", T("Full")}, {"TitleSort", T("Full, The")}, {"ArtistSort", T("A")},
                    {"Compilation", B(true)}, {"Reference", T("ECM 1064")}, {"Released", T("1975-01-24")},
                    {"DiscCount", N(2)}, {"NumberOfTracks", N(3)}, {"PlayingTime", N(3980)}, {"LabelID", N(1)},
                    {"PrimaryGenreID", N(1)}});
    // LabelID 7 has no Label row and no genre is given, so missing lookups must come back as empty
    // text.
    c.add("Album", {{"AlbumID", N(Plain)}, {"Title", T("Plain")}, {"Compilation", B(false)}, {"LabelID", N(7)}});
    for (int id = StoredPng; id <= Last; ++id) c.add("Album", {{"AlbumID", N(id)}, {"Title", T("Picture")}});
    c.add("AlbumCustom", {{"AlbumID", N(Full)}, {"Custom33", B(true)}});
    // The first link has no RoleID and the later two use role 1, which the load joins as "A with B
    // & C".
    c.add("ArtistAlbumLink", {{"AlbumID", N(Full)}, {"ArtistPersonID", N(1)}});
    c.add("ArtistAlbumLink", {{"AlbumID", N(Full)}, {"ArtistPersonID", N(2)}, {"RoleID", N(1)}});
    c.add("ArtistAlbumLink", {{"AlbumID", N(Full)}, {"ArtistPersonID", N(3)}, {"RoleID", N(1)}});
    for (int t = 1; t <= 3; ++t) c.add("Track", {{"TrackID", N(t)}, {"AlbumID", N(Full)}});
    c.add("Track", {{"TrackID", N(4)}, {"AlbumID", N(Plain)}});
    // Two links on track 1 and one on track 3: NumberOfVideos is expected to be 3, so links count
    // per row, not per distinct track.
    c.add("VideoFileLink", {{"TrackID", N(1)}});
    c.add("VideoFileLink", {{"TrackID", N(1)}});
    c.add("VideoFileLink", {{"TrackID", N(3)}});

    picture(c, Full, 3, false, false, {}, p.png);
    picture(c, StoredPng, 3, false, false, {}, p.png);
    // Type 0 with the compressed flag holds zlib data of the BMP; the copy must be the inflated
    // BMP bytes.
    picture(c, CompressedBmp, 0, false, true, {}, zlibCompressed(p.bmp));
    picture(c, ExactChunk, 3, false, false, {}, p.exactChunk);
    picture(c, Large, 3, false, false, {}, p.large);
    // The compressed flag is set on plain PNG bytes; the test expects no error message but also no
    // copy.
    picture(c, NotZlib, 3, false, true, {}, p.png);
    picture(c, Type4, 4, false, false, {}, p.png);
    picture(c, TypeMinus1, -1, false, false, {}, p.png);
    picture(c, ExternalAbsolute, 3, true, false, externalDir + "/covers/abs.png", {});
    // A relative name, resolved against the ImageFolder in the folders passed to the load.
    picture(c, ExternalRelative, 3, true, false, "covers/rel.png", {});
    picture(c, ExternalMissing, 3, true, false, "covers/missing.png", {});
    // Drive and network names are expected to be reported as not found, quoted as stored.
    picture(c, ExternalDrive, 2, true, false, "C:\\Covers\\front.jpg", {});
    picture(c, ExternalNetwork, 2, true, false, "\\\\server\\covers\\front.jpg", {});
    picture(c, Gif, 1, false, false, {}, p.gif);
    // The last 40 bytes are cut off, so inflating cannot complete.
    picture(c, Truncated, 0, false, true, {}, zlibCompressed(p.bmp).chopped(40));
    picture(c, NoBmp, 0, false, false, {}, kNoPicture);
    picture(c, NoGif, 1, false, false, {}, kNoPicture);
    picture(c, NoJpg, 2, false, false, {}, kNoPicture);
    picture(c, NoPng, 3, false, false, {}, kNoPicture);
    picture(c, NoMinus1, -1, false, false, {}, kNoPicture);
    picture(c, NoMinus7, -7, false, false, {}, kNoPicture);
    picture(c, NoExternal, 2, true, false, externalDir + "/covers/none.jpg", {});
    picture(c, NoCompressed, 0, false, true, {}, zlibCompressed(kNoPicture));
    // Inflates to 1 MiB more than MaxPictureBytes yet stays small compressed; the load must refuse
    // it with the size message.
    picture(c, Bomb, 3, false, true, {}, zlibOfZeros(MaxPictureBytes + (qint64(1) << 20)));
    // SecondOnly's only picture is at Index 2, and the load is expected to find none.
    c.add("AlbumImage", {{"AlbumID", N(SecondOnly)}, {"Index", N(2)}, {"ImageType", N(3)}, {"Image", bytes(p.png)}});
    c.finish();
}

class AlbumLoading : public ::testing::Test {
protected:
    void SetUp() override {
        // External pictures live under pictures/covers and copies go to temp, with the catalogue
        // file in the temporary folder's root.
        ASSERT_TRUE(QDir(dir_.path()).mkpath("pictures/covers"));
        ASSERT_TRUE(QDir(dir_.path()).mkpath("temp"));
        writeFile(dir_.path() + "/pictures/covers/abs.png", pictures_.png);
        // rel.png holds BMP bytes under a type 3 entry, so the relative test shows the type text
        // follows the catalogue rather than the file.
        writeFile(dir_.path() + "/pictures/covers/rel.png", pictures_.bmp);
        writeFile(dir_.path() + "/pictures/covers/none.jpg", kNoPicture);
        // The second and third entries are the ImageFolder and TempDir the tests use; their
        // trailing slashes matter because copyName appends file names directly.
        folders_ = {"/srv/music/", dir_.path() + "/pictures/", dir_.path() + "/temp/"};
        writeAlbumCatalogue((dir_.path() + "/albums.mdb").toStdString(), pictures_, dir_.path() + "/pictures");
        db_ = engine_.OpenDatabase(dir_.path() + "/albums.mdb");
    }
    // An ASSERT inside a void helper only returns from the helper, so a failed open skips the
    // write without stopping the test.
    static void writeFile(const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // The expected copy path, e.g. TempDir plus "AlbumImage(13).png" for album 13 with extension
    // png.
    QString copyName(int album, const char* extension) const {
        return folders_.TempDir + "AlbumImage(" + QString::number(album) + ")." + extension;
    }
    static QByteArray contents(const QString& path) {
        QFile f(path);
        // A missing or unreadable file reads as an empty array, so comparisons fail instead of
        // throwing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // EXPECT rather than ASSERT, since gtest ASSERT cannot be used in a function returning a
    // value; a failed load returns the default item.
    TAlbumItem load(int id) {
        TAlbumItem a;
        EXPECT_TRUE(LoadAlbum(*db_, id, a, folders_));
        return a;
    }
    // Members are destroyed in reverse order, so the database and engine go before the temporary
    // directory is removed.
    QTemporaryDir dir_;
    Pictures pictures_;
    TCatalogueFolders folders_;
    DAOLocalEngine engine_;
    std::unique_ptr<DAODatabase> db_;
};

TEST_F(AlbumLoading, EveryFieldOfTheAlbumRowAndItsLookups) {
    const TAlbumItem a = load(Full);
    EXPECT_EQ(a.AlbumID(), Full);
    EXPECT_EQ(a.Title(), "Full");
    EXPECT_EQ(a.TitleSort(), "Full, The");
    EXPECT_EQ(a.ArtistSort(), "A");
    EXPECT_EQ(a.Labelx(), "ECM");
    // A true Compilation reads back as the text "1".
    EXPECT_EQ(a.Compilation(), "1");
    EXPECT_EQ(a.Reference(), "ECM 1064");
    EXPECT_EQ(a.Artist(), "A with B & C");
    EXPECT_EQ(a.Genre(), "Jazz");
    EXPECT_EQ(a.Released(), "1975");
    EXPECT_EQ(a.DiscCount(), 2);
    EXPECT_EQ(a.NumberOfTracks(), 3);
    EXPECT_EQ(a.NumberOfVideos(), 3);
    EXPECT_EQ(a.PlayingTime(), 3980);
    EXPECT_TRUE(a.Custom33());
    EXPECT_EQ(a.ImageFn(), copyName(Full, "png"));
    EXPECT_EQ(a.ImageType(), 3);
    EXPECT_EQ(a.ImageType_str(), "PNG");
    EXPECT_EQ(a.ImageSize(), pictures_.png.size());
    EXPECT_EQ(a.ImageWidth(), 40);
    EXPECT_EQ(a.ImageHeight(), 30);
    EXPECT_EQ(a.ErrorMsg(), "");
}

TEST_F(AlbumLoading, NoCompilationLeavesTheFieldAsItWas) {
    TAlbumItem a;
    // Plain stores Compilation as false and the preset text survives, so a false value does not
    // write the field.
    a.SetCompilation("kept");
    ASSERT_TRUE(LoadAlbum(*db_, Plain, a, folders_));
    EXPECT_EQ(a.Compilation(), "kept");
    EXPECT_EQ(a.Labelx(), "");  // label ID without a label row
    EXPECT_EQ(a.Genre(), "");
    EXPECT_FALSE(a.Custom33());
    EXPECT_EQ(a.NumberOfVideos(), 0);
    EXPECT_EQ(a.ImageFn(), "");  // no picture
    EXPECT_EQ(a.ErrorMsg(), "");
    EXPECT_EQ(load(StoredPng).Compilation(), "");  // NULL
    EXPECT_EQ(load(SecondOnly).ImageFn(), "");     // only a picture of index 2
}

TEST_F(AlbumLoading, SeparatorModeForAlbumArtists) {
    TAlbumItem a;
    a.SetArtistSeparator(" / ");
    ASSERT_TRUE(LoadAlbum(*db_, Full, a, folders_));
    // The separator " / " is expected back as "/ " between names.
    EXPECT_EQ(a.Artist(), "A/ B/ C");
}

TEST_F(AlbumLoading, StoredPicturesAreCopiedByteForByte) {
    struct Case {
        int album;
        const char* extension;
        QByteArray content;
        int width, height;
        const char* typeText;
    } cases[] = {
        {StoredPng, "png", pictures_.png, 40, 30, "PNG"},
        {CompressedBmp, "bmp", pictures_.bmp, 17, 9, "BMP"},
        {ExactChunk, "png", pictures_.exactChunk, 64, 48, "PNG"},
        {Large, "png", pictures_.large, 80, 60, "PNG"},
        {TypeMinus1, "txt", pictures_.png, 40, 30, "???"},
        {Gif, "gif", pictures_.gif, 12, 10, "GIF"},
    };
    // Guards the boundary case: if the fixture's size drifted, ExactChunk would no longer exercise
    // a zero-length last chunk.
    ASSERT_EQ(pictures_.exactChunk.size(), BlobChunkSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.album);
        const TAlbumItem a = load(c.album);
        EXPECT_EQ(a.ErrorMsg(), "");
        EXPECT_EQ(a.ImageFn(), copyName(c.album, c.extension));
        // Comparing with == inside EXPECT_TRUE keeps gtest from printing whole byte arrays on a
        // mismatch.
        EXPECT_TRUE(contents(a.ImageFn()) == c.content);
        EXPECT_EQ(a.ImageSize(), c.content.size());
        EXPECT_EQ(a.ImageWidth(), c.width);
        EXPECT_EQ(a.ImageHeight(), c.height);
        EXPECT_EQ(a.ImageType_str(), c.typeText);
    }
}

TEST_F(AlbumLoading, ExternalPicturesByAbsoluteAndRelativeNames) {
    const TAlbumItem absolute = load(ExternalAbsolute);
    EXPECT_EQ(absolute.ImageFn(), copyName(ExternalAbsolute, "png"));
    EXPECT_TRUE(contents(absolute.ImageFn()) == pictures_.png);
    EXPECT_EQ(absolute.ImageWidth(), 40);
    EXPECT_EQ(absolute.ImageSize(), pictures_.png.size());

    // The relative name must resolve the same whether ImageFolder ends in a slash or not.
    for (const QString& imageFolder : {dir_.path() + "/pictures/", dir_.path() + "/pictures"}) {
        folders_.ImageFolder = imageFolder;
        const TAlbumItem relative = load(ExternalRelative);
        EXPECT_EQ(relative.ErrorMsg(), "") << imageFolder.toStdString();
        EXPECT_TRUE(contents(relative.ImageFn()) == pictures_.bmp);
        EXPECT_EQ(relative.ImageWidth(), 17);
        EXPECT_EQ(relative.ImageHeight(), 9);
        EXPECT_EQ(relative.ImageType_str(), "PNG");  // the catalogue's type, whatever the file holds
    }
}

TEST_F(AlbumLoading, PictureFailuresEndInTheRecordNotInTheLoad) {
    // An empty error still demands that no picture is set; a null extension, used for type 4,
    // skips the file check because no extension is known for it.
    struct Case {
        int album;
        QString error;
        const char* extension;
    } cases[] = {
        {NotZlib, "", "png"},
        {Truncated, "", "bmp"},
        {Type4, "Imagetype not supported", nullptr},
        {ExternalMissing, "Image \"" + dir_.path() + "/pictures/covers/missing.png\" not found", "png"},
        {ExternalDrive, "Image \"C:\\Covers\\front.jpg\" not found", "jpg"},
        {ExternalNetwork, "Image \"\\\\server\\covers\\front.jpg\" not found", "jpg"},
        {NoBmp, "The picture " + copyName(NoBmp, "bmp") + " cannot be loaded", "bmp"},
        {NoGif, "The picture " + copyName(NoGif, "gif") + " cannot be loaded", "gif"},
        {NoJpg, "The picture " + copyName(NoJpg, "jpg") + " cannot be loaded", "jpg"},
        {NoPng, "The picture " + copyName(NoPng, "png") + " cannot be loaded", "png"},
        {NoMinus1, "The picture " + copyName(NoMinus1, "txt") + " cannot be loaded", "txt"},
        {NoMinus7, "The picture " + copyName(NoMinus7, "txt") + " cannot be loaded", "txt"},
        {NoExternal, "The picture " + copyName(NoExternal, "jpg") + " cannot be loaded", "jpg"},
        {NoCompressed, "The picture " + copyName(NoCompressed, "bmp") + " cannot be loaded", "bmp"},
        {Bomb, "Internal image larger than 64 MB", "png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.album);
        TAlbumItem a;
        ASSERT_TRUE(LoadAlbum(*db_, c.album, a, folders_));
        EXPECT_EQ(a.ErrorMsg(), c.error);
        EXPECT_EQ(a.Title(), "Picture");
        EXPECT_EQ(a.ImageFn(), "");
        EXPECT_EQ(a.ImageSize(), 0);
        if (c.extension) {
            EXPECT_FALSE(QFile::exists(copyName(c.album, c.extension)));
        }
        TAlbumItem direct;
        // Loading the picture alone reports the same failure by returning false, while LoadAlbum
        // itself returns true.
        EXPECT_FALSE(LoadAlbumImage(*db_, c.album, direct, folders_));
    }
    // No failing case may leave a partial or rejected copy in the temp folder.
    EXPECT_TRUE(QDir(folders_.TempDir).isEmpty());
}

// A run reads its albums ahead and stores their pictures on other threads;
// a picture that fails there still leaves the album to the run.
TEST_F(AlbumLoading, ARunGetsEveryAlbumWhosePictureFails) {
    // StoredPng is the one album whose picture succeeds, so it is the only one expected to have an
    // empty error.
    const QList<int> ids = {NoBmp, NoGif, NoJpg, NoPng, NoMinus1, NoMinus7, NoExternal, NoCompressed, Bomb, StoredPng};
    TAlbumRunReader reader(*db_, folders_);
    reader.ReadTables({});
    for (int round = 0; round < 2; ++round) {  // read ahead, then with every table read
        reader.Prepare(ids);
        for (int id : ids) {
            SCOPED_TRACE(id);
            TRunAlbum read;
            // Read must not throw and RecordFailure must stay false: picture errors appear only in
            // the album's ErrorMsg.
            EXPECT_NO_THROW(read = reader.Read(id));
            EXPECT_FALSE(read.RecordFailure);
            EXPECT_EQ(read.Album.Title(), "Picture");
            EXPECT_EQ(read.Album.ErrorMsg().isEmpty(), id == StoredPng) << read.Album.ErrorMsg().toStdString();
        }
    }
}

TEST_F(AlbumLoading, SkippedPictureRunsNoPictureStatement) {
    TAlbumItem a;
    a.SetSkipImage(true);
    ASSERT_TRUE(LoadAlbum(*db_, StoredPng, a, folders_));
    EXPECT_EQ(a.Title(), "Picture");
    EXPECT_EQ(a.ImageFn(), "");
    // When the item asks to skip its picture, the AlbumImage table is never loaded and nothing is
    // copied.
    EXPECT_FALSE(db_->LoadedTables().contains("AlbumImage"));
    EXPECT_TRUE(QDir(folders_.TempDir).isEmpty());
}

TEST_F(AlbumLoading, ACopyReplacesAnOlderOne) {
    // A stale 5000-byte file at the copy's path must be replaced entirely by the picture bytes.
    writeFile(copyName(StoredPng, "png"), QByteArray(5000, 'x'));
    const TAlbumItem a = load(StoredPng);
    EXPECT_TRUE(contents(a.ImageFn()) == pictures_.png);
}

// A playlist's cover may be a second name of an older copy: the copy is
// renewed, the cover keeps its bytes. A copy that holds the picture already
// stays the cover's other name.
TEST_F(AlbumLoading, ACopyWithAnotherNameIsNeverWrittenOver) {
    struct Case {
        const char* what;
        int album;
        const char* extension;
        QByteArray before;
        QByteArray picture;
        bool staysLinked;
    };
    const Case cases[] = {
        {"stored, changed", StoredPng, "png", QByteArray(5000, 'x'), pictures_.png, false},
        {"stored, unchanged", StoredPng, "png", pictures_.png, pictures_.png, true},
        {"external", ExternalAbsolute, "png", QByteArray(5000, 'x'), pictures_.png, false},
    };
    for (const Case& c : cases) {
        const QString copy = copyName(c.album, c.extension);
        const QString cover = dir_.path() + "/cover." + c.extension;
        // The cases share StoredPng's copy path, so both files are removed first and each case
        // starts without earlier names.
        QFile::remove(copy);
        QFile::remove(cover);
        writeFile(copy, c.before);
        // AddFileName gives the copy a second name, cover; HasOtherNames later reports whether the
        // copy still shares its file with it.
        ASSERT_TRUE(AddFileName(copy, cover));
        const TAlbumItem a = load(c.album);
        EXPECT_TRUE(contents(a.ImageFn()) == c.picture) << c.what;
        EXPECT_TRUE(contents(cover) == c.before) << c.what;
        // Changed bytes must land in a fresh file, leaving the cover with its old bytes and
        // unlinked; identical bytes leave the copy untouched and still linked.
        EXPECT_EQ(HasOtherNames(copy), c.staysLinked) << c.what;
    }
}

TEST_F(AlbumLoading, UnknownAlbumRaisesAfterTheStatementOpened) {
    TAlbumItem a;
    // An id with no Album row throws from LoadAlbum, while LoadAlbumImage finds no picture row and
    // returns true without an error.
    EXPECT_THROW(LoadAlbum(*db_, 999, a, folders_), DAOException);
    EXPECT_TRUE(LoadAlbumImage(*db_, 999, a, folders_));
    EXPECT_EQ(a.ErrorMsg(), "");
}

TEST(AlbumLoadingFailures, AlbumStatementThatCannotRunLeavesTheRecord) {
    QTemporaryDir dir;
    const std::string path = writeAlbumsOnlyCatalogue(dir.path());
    DAOLocalEngine engine;
    auto db = engine.OpenDatabase(QString::fromStdString(path));
    TAlbumItem a;
    a.SetTitle("before");
    // The album statement is expected to fail on this catalogue: LoadAlbum returns false and the
    // preset title and zero id stay. Only the TempDir slot of the folders is set.
    EXPECT_FALSE(LoadAlbum(*db, 1, a, {{}, {}, dir.path() + "/"}));
    EXPECT_EQ(a.Title(), "before");
    EXPECT_EQ(a.AlbumID(), 0);
    EXPECT_TRUE(LoadAlbumImage(*db, 1, a, {{}, {}, dir.path() + "/"}));  // no picture table: no picture
    // Unlike the picture load, counting videos throws on this catalogue.
    EXPECT_THROW(CountAlbumVideos(*db, 1), DAOException);
}

TEST(PictureBytes, ChunkLengths) {
    struct Case {
        qint64 size;
        QList<qint64> lengths;
    } cases[] = {
        {0, {0}},
        {1, {1}},
        {262143, {262143}},
        {262144, {262144, 0}},
        {262145, {262144, 1}},
        {600000, {262144, 262144, 75712}},
        {524288, {262144, 262144, 0}},
    };
    // Chunks are 262144 bytes; an exact multiple ends in a zero-length chunk, e.g. 524288 gives
    // two full chunks and 0, and 600000 gives 262144, 262144 and 75712.
    for (const Case& c : cases) EXPECT_EQ(BlobChunkLengths(c.size), c.lengths) << c.size;
}

TEST(PictureBytes, InflationStopsAtTheBound) {
    const struct {
        qint64 size, limit;
        TInflated result;
    } cases[] = {
        {1000, 1000, TInflated::Done},
        {1001, 1000, TInflated::TooLarge},
        {0, 0, TInflated::Done},
        {qint64(1) << 28, qint64(1) << 20, TInflated::TooLarge},  // stops long before the end
    };
    for (const auto& c : cases) {
        // The 256 MiB case is a small compressed input and must stop once the 1 MiB limit is
        // passed.
        const QByteArray compressed = zlibOfZeros(c.size);
        QByteArray stream = compressed;
        // A limit equal to the inflated size is still Done, while one byte over gives TooLarge; on
        // TooLarge the stream keeps the compressed input, on Done it holds the inflated bytes.
        EXPECT_EQ(InflatePicture(stream, c.limit), c.result) << c.size;
        if (c.result == TInflated::Done)
            EXPECT_TRUE(stream == QByteArray(c.size, '\0'));
        else
            EXPECT_TRUE(stream == compressed);
    }
}

TEST(PictureBytes, DecompressReplacesOnlyCompleteZlibData) {
    const QByteArray original = QByteArray("picture bytes ").repeated(5000);
    QByteArray stream = zlibCompressed(original);
    EXPECT_TRUE(DecompressStream(stream));
    EXPECT_TRUE(stream == original);

    // Empty input, non-zlib text, a stream cut short by 10 bytes and a two-byte stream with
    // nothing after it must all be rejected and left unchanged.
    const QByteArray cases[] = {QByteArray(), QByteArray("not zlib at all"), zlibCompressed(original).chopped(10),
                                QByteArray::fromHex("789c")};
    for (const QByteArray& bad : cases) {
        QByteArray s = bad;
        EXPECT_FALSE(DecompressStream(s)) << bad.toHex().left(20).toStdString();
        EXPECT_TRUE(s == bad);
    }
}

}  // namespace

// FillImageInfo reads size and dimensions from the file at ImageFn and takes the type text from
// the item's ImageType.
TEST(FillImageInfo, ReadsPictureFactsOrLeavesTheItem) {
    QTemporaryDir home;
    const QString png = home.path() + "/AlbumImage(3).png";
    QImage image(37, 21, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(png, "PNG"));

    TAlbumItem item;
    item.SetImageFn(png);
    item.SetImageType(3);
    FillImageInfo(item);
    EXPECT_EQ(item.ImageWidth(), 37);
    EXPECT_EQ(item.ImageHeight(), 21);
    EXPECT_EQ(item.ImageType_str(), "PNG");
    EXPECT_EQ(item.ImageSize(), int(QFileInfo(png).size()));

    const QString notPicture = home.path() + "/AlbumImage(4).jpg";
    QFile f(notPicture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("definitely not a picture");
    f.close();
    // A missing file, a directory, a drive path and an empty name all leave the item at its
    // defaults without throwing.
    for (const QString& path : {home.path() + "/none.png", home.path(), QString(R"(C:\Temp\a.png)"), QString()}) {
        TAlbumItem untouched;
        untouched.SetImageFn(path);
        untouched.SetImageType(2);
        FillImageInfo(untouched);
        EXPECT_EQ(untouched.ImageWidth(), 0) << path.toStdString();
        EXPECT_EQ(untouched.ImageType_str(), "") << path.toStdString();
        EXPECT_EQ(untouched.ImageSize(), 0) << path.toStdString();
    }
    TAlbumItem broken;
    broken.SetImageFn(notPicture);
    // A file that exists but cannot be decoded throws std::runtime_error instead of leaving the
    // item untouched.
    EXPECT_THROW(FillImageInfo(broken), std::runtime_error);
}
