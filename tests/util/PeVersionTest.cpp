/*
 * Builds a minimal Windows program image in memory, with one resource section that holds a version
 * block. It checks that the version text reader returns the block's FileVersion string, returns
 * empty text for anything that is not such an image, and stays within the bytes it is given. The
 * version block is a tree of nodes encoded recursively, and each node's length is filled in after
 * its children. peImage places that block under a three-level resource directory, then writes the
 * DOS, PE, optional and section headers that point at it.
 */
#include "platform/PeVersion.h"
#include "util/ZEMfunctions.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// ---- a small PE image with a version resource, built byte by byte ----

void pad4(QByteArray& b) {
    // Version blocks start on 4-byte boundaries, so padding goes before a value and before each
    // child.
    while (b.size() % 4)
        b.append('\0');
}

// Encodes the text as little-endian UTF-16 with a two-byte terminator, so "ab" gives 6 bytes.
QByteArray utf16z(const QString& s) {
    QByteArray out;
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out.append(2, '\0');
}

// Writes a little-endian value at a byte offset; the caller must already have sized the buffer to
// reach at+2 or at+4.
void put16(QByteArray& b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void put32(QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// One block of the version resource. type is 1 for the text values built here and 0 for the binary
// Translation value. valueLength counts UTF-16 units for text but bytes for binary data.
struct Node {
    QString key;
    quint16 type = 0;
    QByteArray value;
    quint16 valueLength = 0;
    QList<Node> children;
};

// Starts with a 6-byte zero header and fills in the total length, value length and type only at
// the end, once the children are appended. Example: a text node with key "CompanyName" and value
// "Fnp" takes 6 header bytes plus 24 key bytes, 30 in all. That is padded to 32, and 8 value bytes
// bring it to 40, with valueLength 4.
QByteArray encode(const Node& n) {
    QByteArray b(6, '\0');
    b += utf16z(n.key);
    pad4(b);
    b += n.value;
    for (const Node& child : n.children) {
        pad4(b);
        b += encode(child);
    }
    put16(b, 0, quint16(b.size()));
    put16(b, 2, n.valueLength);
    put16(b, 4, n.type);
    return b;
}

Node text(const QString& key, const QString& value) {
    // valueLength includes the terminator, so "Fnp" gives 4.
    return {key, 1, utf16z(value), quint16(value.size() + 1), {}};
}

QByteArray versionResource(const QString& fileVersion) {
    // The fixed part is 52 bytes, all zero apart from its leading signature.
    QByteArray fixed(52, '\0');
    put32(fixed, 0, 0xFEEF04BD);
    const Node table{"040904b0", 1, {}, 0,
                     {text("CompanyName", "Fnp"), text("FileVersion", fileVersion), text("ProductName", "CATraxx")}};
    const Node strings{"StringFileInfo", 1, {}, 0, {table}};
    QByteArray translation(4, '\0');
    // The two 16-bit values match the table key "040904b0" read as hex pairs: 0x0409, and 1200,
    // which is 0x04b0.
    put16(translation, 0, 0x409);
    put16(translation, 2, 1200);
    const Node vars{"VarFileInfo", 1, {}, 0, {{"Translation", 0, translation, 4, {}}}};
    return encode({"VS_VERSION_INFO", 0, fixed, 52, {strings, vars}});
}

QByteArray peImage(const QString& fileVersion, bool pe64) {
    const QByteArray version = versionResource(fileVersion);
    // resource tree: type 16 -> name 1 -> language 0x409 -> data entry -> version block
    QByteArray rsrc(0x58, '\0');
    // Writes a directory with a single id entry: the count of id entries sits at offset 14, the
    // entry's id at 16 and its target at 20. Each directory therefore takes 0x18 bytes.
    auto directory = [&](int at, quint32 id, quint32 target) {
        put16(rsrc, at + 14, 1);
        put32(rsrc, at + 16, id);
        put32(rsrc, at + 20, target);
    };
    // A set high bit marks a target that is another directory; the last level points straight at
    // the data entry at 0x48.
    directory(0x00, 16, 0x80000000u | 0x18);
    directory(0x18, 1, 0x80000000u | 0x30);
    directory(0x30, 0x409, 0x48);
    // The data entry gives the block's address, which is the section address 0x1000 plus the
    // block's offset 0x58 after the directories, followed by the block's size.
    put32(rsrc, 0x48, 0x1000 + 0x58);
    put32(rsrc, 0x4C, quint32(version.size()));
    rsrc += version;

    // The optional header is 16 bytes longer in the 64-bit form, which shifts where the data
    // directories and the section header begin.
    const int optionalSize = pe64 ? 240 : 224;
    QByteArray head(0x200, '\0');
    head[0] = 'M';
    head[1] = 'Z';
    // Offset 0x3C holds the position of the PE header, which here follows the DOS part at 0x40.
    put32(head, 0x3C, 0x40);
    head.replace(0x40, 4, QByteArray("PE\0\0", 4));
    put16(head, 0x44, pe64 ? 0x8664 : 0x14C);
    put16(head, 0x46, 1);
    put16(head, 0x54, quint16(optionalSize));
    const int opt = 0x58;
    put16(head, opt, pe64 ? 0x20B : 0x10B);
    // The data directories begin 96 or 112 bytes into the optional header, and the count of 16
    // sits in the field just before them. The resource directory is the third 8-byte entry, at
    // dirs + 16.
    const int dirs = opt + (pe64 ? 112 : 96);
    put32(head, opt + (pe64 ? 108 : 92), 16);
    put32(head, dirs + 16, 0x1000);
    put32(head, dirs + 20, quint32(rsrc.size()));
    const int section = opt + optionalSize;
    head.replace(section, 5, ".rsrc");
    // The raw size is rounded up to a multiple of 0x200 bytes (for example, 0x3A0 becomes 0x400).
    // The section data begins at file offset 0x200, right after the headers.
    const quint32 rawSize = (quint32(rsrc.size()) + 0x1FF) & ~0x1FFu;
    put32(head, section + 8, quint32(rsrc.size()));
    put32(head, section + 12, 0x1000);
    put32(head, section + 16, rawSize);
    put32(head, section + 20, 0x200);
    // Pads the section to its raw size, so the file ends exactly where the section header says it
    // does.
    rsrc.append(int(rawSize) - int(rsrc.size()), '\0');
    return head + rsrc;
}

// Returns the path so that cases can write their file inside the table initializer.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

}  // namespace

TEST(FileVersionText, ReadsTheVersionOfGeneratedWindowsPrograms) {
    zemtest::ScopedHome home;
    const struct {
        const char* label;
        bool pe64;
        const char* version;
    } cases[] = {{"32-bit", false, "9.0.1.23"}, {"64-bit", true, "10.10.0.0"}, {"other text", false, "8.99.99.99 beta"}};
    for (const auto& c : cases) {
        // Each case overwrites the same file, so only the current image is read.
        const QString path = writeFile(home.path() + "/CATraxx.exe", peImage(c.version, c.pe64));
        EXPECT_EQ(FileVersionText(path), QString(c.version)) << c.label;
    }
}

TEST(FileVersionText, EmptyForEverythingElse) {
    zemtest::ScopedHome home;
    QByteArray noResources = peImage("1.0", false);
    // Zeroes the resource directory's address in the 32-bit optional header (dirs + 16).
    put32(noResources, 0x58 + 96 + 16, 0);
    QByteArray wrongType = peImage("1.0", false);
    // The section's data starts at file offset 0x200, and offset 16 from there holds the id of the
    // top directory's only entry.
    put32(wrongType, 0x200 + 16, 6);  // a string table instead of a version resource
    const struct {
        const char* label;
        QString path;
    } cases[] = {
        {"text file", writeFile(home.path() + "/notes.txt", "Windows Registry Editor Version 5.00\r\n")},
        {"empty file", writeFile(home.path() + "/empty.exe", "")},
        {"only MZ", writeFile(home.path() + "/mz.exe", QByteArray("MZ") + QByteArray(100, '\xff'))},
        {"no resources", writeFile(home.path() + "/nores.exe", noResources)},
        {"no version resource", writeFile(home.path() + "/norev.exe", wrongType)},
        {"missing file", home.path() + "/none.exe"},
        {"folder", home.path()},
        {"windows path", R"(C:\Program Files\CATraxx\CATraxx.exe)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileVersionText(c.path), "") << c.label;
}

TEST(FileVersionText, TruncatedOrCorruptedImagesNeverReadOutside) {
    const QByteArray image = peImage("9.0.1.23", false);
    // cut anywhere before the end of the version resource, nothing is read
    const qsizetype versionEnd = image.indexOf(utf16z("VS_VERSION_INFO")) - 6 + versionResource("9.0.1.23").size();
    // versionEnd marks the end of the version block: its key's offset minus the 6-byte header
    // gives the block's start, and the block's length is added to that. Every prefix length is
    // tried, from empty up to the whole image.
    for (qsizetype length = 0; length <= image.size(); ++length) {
        const QString v = platform::peFileVersionFromBytes(QByteArrayView(image.constData(), length));
        EXPECT_EQ(v, length < versionEnd ? QString() : QStringLiteral("9.0.1.23")) << length;
    }
    quint32 seed = 12345;
    // A fixed seed and a linear congruential step make the 3000 rounds of four overwritten bytes
    // the same on every run, so a failure can be replayed.
    for (int round = 0; round < 3000; ++round) {
        QByteArray damaged = image;
        for (int flips = 0; flips < 4; ++flips) {
            seed = seed * 1103515245u + 12345u;
            const qsizetype at = qsizetype((seed >> 8) % quint32(damaged.size()));
            damaged[at] = char(seed >> 24);
        }
        const QString v = platform::peFileVersionFromBytes(damaged);
        // A damaged image may yield any text or none; the check is only that reading returns and
        // that the result stays within 2048 characters.
        EXPECT_LE(v.size(), 2048);
    }
}
