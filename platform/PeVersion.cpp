/*
 * Extracts the FileVersion text from the version resource of a PE image, with every read
 * bounds-checked through Bytes so that malformed input gives an empty string. PeImage checks the
 * headers, records the resource directory address and the section table, and turns addresses of
 * the loaded image into file offsets. fileVersionInResources walks the resource tree through its
 * type, name and language levels to each data entry. fileVersionInVersionBlock then descends the
 * nested length-prefixed records to the FileVersion entry under StringFileInfo. peFileVersion maps
 * the file when it can and otherwise reads it whole before parsing.
 */
#include "platform/PeVersion.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

namespace {

constexpr quint32 kResourceTypeVersion = 16;
// In a directory entry the high bit marks a named type (in the name) or a subdirectory (in the
// offset); the remaining bits of an offset are relative to the root directory.
constexpr quint32 kSubdirectoryFlag = 0x80000000u;
// Each of the two per-directory counts is 16 bits, so without this cap one corrupt directory could
// list up to 131070 entries.
constexpr int kMaxEntriesPerDirectory = 1024;

// Bounds-checked little-endian reads; every read outside the file is empty.
class Bytes {
public:
    explicit Bytes(QByteArrayView data) : d_(data) {}
    qsizetype size() const { return d_.size(); }
    // Compares length against the bytes left after offset rather than adding them, so huge values
    // cannot wrap; e.g. size 12, offset 10, length 4 fails because 4 > 2.
    bool has(quint64 offset, quint64 length) const {
        return offset <= quint64(d_.size()) && length <= quint64(d_.size()) - offset;
    }
    std::optional<quint16> u16(quint64 off) const { return number<quint16>(off); }
    std::optional<quint32> u32(quint64 off) const { return number<quint32>(off); }

private:
    template <class T> std::optional<T> number(quint64 off) const {
        if (!has(off, sizeof(T)))
            return std::nullopt;
        // qFromLittleEndian reads from an unaligned pointer, so any offset that passes has() is
        // usable.
        return qFromLittleEndian<T>(d_.data() + off);
    }
    QByteArrayView d_;
};

struct Section {
    quint32 virtualAddress = 0;
    quint32 virtualSize = 0;
    quint32 rawSize = 0;
    quint32 rawPointer = 0;
};

// Keeps a reference to the Bytes it reads, so that object must outlive it; fileOffset and
// resourceRva mean something only after readHeaders returned true.
class PeImage {
public:
    explicit PeImage(const Bytes& b) : b_(b) {}

    bool readHeaders() {
        if (b_.u16(0) != quint16(0x5A4D))  // "MZ"
            return false;
        // The 32-bit value at 0x3C is the file offset of the PE signature.
        const auto peOffset = b_.u32(0x3C);
        if (!peOffset || b_.u32(*peOffset) != quint32(0x00004550))  // "PE\0\0"
            return false;
        // The COFF header follows the 4-byte signature; its section count is at +2, the optional
        // header size at +16, and the optional header itself starts 20 bytes in.
        const quint64 coff = quint64(*peOffset) + 4;
        const auto sectionCount = b_.u16(coff + 2);
        const auto optionalSize = b_.u16(coff + 16);
        if (!sectionCount || !optionalSize)
            return false;
        const quint64 opt = coff + 20;
        // The section table begins right after the optional header, at the size the header
        // declares.
        return readResourceDirectory(opt, *optionalSize) && readSections(opt + *optionalSize, *sectionCount);
    }

    // File offset of an address of the loaded image, when length bytes from
    // it lie within one section's data in the file.
    std::optional<quint64> fileOffset(quint32 rva, quint64 length) const {
        // Sections are tried in table order and the first one holding the whole range wins.
        for (const Section& s : sections_) {
            if (rva < s.virtualAddress)
                continue;
            const quint64 delta = quint64(rva) - s.virtualAddress;
            // Both the virtual and the raw size bound the section, but the range must also end
            // within the raw data; e.g. address 0x1000, virtual size 0x2000, raw size 0x800: an
            // rva of 0x1900 gives delta 0x900, inside the section yet past its file data, so it is
            // skipped.
            if (delta >= std::max(s.virtualSize, s.rawSize) || delta + length > s.rawSize)
                continue;
            const quint64 off = quint64(s.rawPointer) + delta;
            // The raw pointer itself may lie past the end of the file, so the file offset is
            // checked again.
            if (b_.has(off, length))
                return off;
        }
        return std::nullopt;
    }

    quint32 resourceRva() const { return resourceRva_; }

private:
    bool readResourceDirectory(quint64 opt, quint16 optionalSize) {
        const auto magic = b_.u16(opt);
        quint64 countAt = 0, dirsAt = 0;
        // The magic selects one of two optional-header layouts, which place the directory count
        // and the directory table at different offsets.
        if (magic == quint16(0x10B)) {
            countAt = opt + 92;
            dirsAt = opt + 96;
        } else if (magic == quint16(0x20B)) {
            countAt = opt + 108;
            dirsAt = opt + 112;
        } else {
            return false;
        }
        // The resource directory is the third 8-byte entry of the table, so the count must be at
        // least 3 and the entry must end within the declared optional header.
        const quint64 resourceEntry = dirsAt + 2 * 8;
        const auto count = b_.u32(countAt);
        if (!count || *count < 3 || resourceEntry + 8 > opt + optionalSize)
            return false;
        const auto rva = b_.u32(resourceEntry);
        // An address of zero means the image has no resources.
        if (!rva || *rva == 0)
            return false;
        resourceRva_ = *rva;
        return true;
    }

    bool readSections(quint64 table, quint16 count) {
        for (quint16 i = 0; i < count; ++i) {
            // Each section header is 40 bytes: virtual size at +8, virtual address at +12, raw
            // size at +16, raw pointer at +20.
            const quint64 at = table + quint64(i) * 40;
            const auto vsize = b_.u32(at + 8), va = b_.u32(at + 12), raw = b_.u32(at + 16), ptr = b_.u32(at + 20);
            // A truncated table rejects the whole image rather than using the sections read so
            // far.
            if (!vsize || !va || !raw || !ptr)
                return false;
            sections_.push_back({*va, *vsize, *raw, *ptr});
        }
        // An image with zero sections cannot map any address, so it is rejected.
        return !sections_.empty();
    }

    const Bytes& b_;
    quint32 resourceRva_ = 0;
    std::vector<Section> sections_;
};

// ---- the version block: nested records of length, value length, type, key ----

struct VersionBlock {
    // The record's end, clamped so that a child never reaches past its parent.
    quint64 end = 0;
    QString key;
    quint64 valueStart = 0;
    quint16 valueLength = 0;
    quint16 type = 0;
};

// Rounds up so that offset - base is a multiple of 4, aligning relative to the version block
// rather than the file; e.g. base 6, offset 13: 6 + ((7 + 3) & ~3) = 14.
quint64 align4(quint64 offset, quint64 base) {
    return base + ((offset - base + 3) & ~quint64(3));
}

// Reads UTF-16 units from 'from' up to a NUL or 'limit'; 'next' gets the
// offset after the NUL (nullopt when there is none).
QString readUtf16(const Bytes& b, quint64 from, quint64 limit, std::optional<quint64>* next) {
    QString text;
    // Stops before limit; an odd byte left before limit is ignored.
    for (quint64 at = from; at + 2 <= limit; at += 2) {
        const auto unit = b.u16(at);
        // A unit outside the file ends the text as though no NUL were found.
        if (!unit)
            break;
        if (*unit == 0) {
            if (next)
                *next = at + 2;
            return text;
        }
        // Each 16-bit unit becomes one QChar, so surrogate pairs pass through as their two units.
        text += QChar(*unit);
    }
    if (next)
        *next = std::nullopt;
    return text;
}

// A record starts with three 16-bit fields (length, value length, type) followed by its
// NUL-terminated UTF-16 key at +6.
std::optional<VersionBlock> readBlock(const Bytes& b, quint64 at, quint64 limit, quint64 base) {
    const auto length = b.u16(at), valueLength = b.u16(at + 2), type = b.u16(at + 4);
    if (!length || !valueLength || !type || *length < 6 || at + 6 > limit)
        return std::nullopt;
    VersionBlock block;
    // The length counts from the record's start; e.g. a record at 100 with length 40 ends at 140,
    // or at limit when that is smaller.
    block.end = std::min(at + *length, limit);
    std::optional<quint64> afterKey;
    block.key = readUtf16(b, at + 6, block.end, &afterKey);
    // A key with no NUL inside the record rejects the record.
    if (!afterKey)
        return std::nullopt;
    // The value starts at the first 4-aligned offset after the key's NUL.
    block.valueStart = align4(*afterKey, base);
    block.valueLength = *valueLength;
    block.type = *type;
    return block;
}

// Calls visit(child) for each child record from 'first' to 'end' until it returns true.
template <typename Visit>
bool forEachChild(const Bytes& b, quint64 first, quint64 end, quint64 base, Visit visit) {
    // Siblings follow each other at 4-aligned offsets until the parent's end.
    for (quint64 at = align4(first, base); at < end;) {
        const std::optional<VersionBlock> child = readBlock(b, at, end, base);
        if (!child)
            return false;
        if (visit(*child))
            return true;
        const quint64 next = align4(child->end, base);
        // Stops instead of looping when a record fails to move the position forward.
        if (next <= at)
            return false;
        at = next;
    }
    // False both when the children run out without a match and when one is malformed.
    return false;
}

// Alignment throughout is relative to the start of the version data, so base is the block's start.
QString fileVersionInVersionBlock(const Bytes& b, quint64 start, quint64 size) {
    const quint64 base = start;
    const std::optional<VersionBlock> root = readBlock(b, start, start + size, base);
    if (!root || root->key != QLatin1String("VS_VERSION_INFO"))
        return QString();
    QString found;
    // The root's children begin after its own value, whose length the root header gives in bytes.
    forEachChild(b, root->valueStart + root->valueLength, root->end, base, [&](const VersionBlock& info) {
        if (info.key != QLatin1String("StringFileInfo"))
            return false;
        // Three levels deep: StringFileInfo, then its string tables, then their entries; true from
        // the innermost search stops every outer one.
        return forEachChild(b, info.valueStart, info.end, base, [&](const VersionBlock& table) {
            return forEachChild(b, table.valueStart, table.end, base, [&](const VersionBlock& entry) {
                if (entry.key != QLatin1String("FileVersion"))
                    return false;
                // The entry's text is read up to its NUL or the entry's end; the value length
                // field is not used.
                found = readUtf16(b, entry.valueStart, entry.end, nullptr);
                return true;
            });
        });
    });
    return found;
}

struct DirectoryEntry {
    quint32 name = 0;
    quint32 offset = 0;
};

// A directory has a 16-byte header with the named and id entry counts at +12 and +14, followed by
// 8-byte entries (name, offset); an entry outside the file ends the list there.
std::vector<DirectoryEntry> directoryEntries(const Bytes& b, quint64 directory) {
    std::vector<DirectoryEntry> entries;
    const auto named = b.u16(directory + 12), ids = b.u16(directory + 14);
    if (!named || !ids)
        return entries;
    // The sum of two 16-bit counts cannot overflow an int.
    const int count = std::min(int(*named) + int(*ids), kMaxEntriesPerDirectory);
    for (int i = 0; i < count; ++i) {
        const quint64 at = directory + 16 + quint64(i) * 8;
        const auto name = b.u32(at), offset = b.u32(at + 4);
        if (!name || !offset)
            break;
        entries.push_back({*name, *offset});
    }
    return entries;
}

QString fileVersionInResources(const Bytes& b, const PeImage& image) {
    // The root directory's 16-byte header must lie within one section's file data.
    const std::optional<quint64> root = image.fileOffset(image.resourceRva(), 16);
    if (!root)
        return QString();
    for (const DirectoryEntry& type : directoryEntries(b, *root)) {
        // Keeps only the numeric type 16 whose entry leads to a subdirectory; named types and leaf
        // entries at this level are skipped.
        if ((type.name & kSubdirectoryFlag) || type.name != kResourceTypeVersion || !(type.offset & kSubdirectoryFlag))
            continue;
        for (const DirectoryEntry& name : directoryEntries(b, *root + (type.offset & ~kSubdirectoryFlag))) {
            if (!(name.offset & kSubdirectoryFlag))
                continue;
            for (const DirectoryEntry& lang : directoryEntries(b, *root + (name.offset & ~kSubdirectoryFlag))) {
                if (lang.offset & kSubdirectoryFlag)
                    continue;
                // A leaf's offset, relative to the root, points to a data entry holding the data's
                // address and then its size.
                const auto dataRva = b.u32(*root + lang.offset), dataSize = b.u32(*root + lang.offset + 4);
                if (!dataRva || !dataSize)
                    continue;
                // The version data must lie whole within one section's file data.
                const std::optional<quint64> data = image.fileOffset(*dataRva, *dataSize);
                if (!data)
                    continue;
                const QString version = fileVersionInVersionBlock(b, *data, *dataSize);
                // The first non-empty version found across names and languages is returned.
                if (!version.isEmpty())
                    return version;
            }
        }
    }
    return QString();
}

}  // namespace

QString peFileVersionFromBytes(QByteArrayView file) {
    const Bytes b(file);
    PeImage image(b);
    if (!image.readHeaders())
        return QString();
    return fileVersionInResources(b, image);
}

QString peFileVersion(const QString& path) {
    QFile f(path);
    // Smaller files are refused since the header field at 0x3C ends at byte 64.
    if (!f.open(QIODevice::ReadOnly) || f.size() < 64)
        return QString();
    // Mapping avoids copying the file; the mapping stays valid until f closes on return, after the
    // parse is done.
    if (uchar* mapped = f.map(0, f.size()))
        return peFileVersionFromBytes(QByteArrayView(mapped, f.size()));
    return peFileVersionFromBytes(f.readAll());
}

}  // namespace platform
