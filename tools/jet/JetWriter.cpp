/*
 * Builds a Jet 4 database file page by page. addTable checks each table's columns and works out
 * where each one sits, either in the row's fixed area or in its list of variable values. addRow
 * encodes a row into the on-disk row layout and appends it to the table's open data page, which is
 * written out once it is full. Memo and binary values are stored inline or in LVAL pages. finish
 * must come last: it adds the MSysObjects rows, writes every open page, the usage maps, each
 * table's definition page and the header pages, then closes the file.
 */
#include "tools/jet/JetWriter.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace jet {

namespace {

constexpr int PageSize = JetWriter::PageSize;
constexpr int DataHeaderSize = 14;            // type, flag, free space, owner, unused, row count
// The 2 is the row's slot in the offset table, so a row of this size alone fills an empty data
// page.
constexpr int MaxRowSize = PageSize - DataHeaderSize - 2;
constexpr int MaxRowsPerPage = 255;           // a row reference keeps the row number in one byte
constexpr int LongValueChunk = MaxRowSize - 4; // each chained piece starts with the next piece's reference
// Long values up to this many bytes stay in the row itself, after their 12-byte field.
constexpr size_t InlineLongValueLimit = 64;
constexpr size_t DirectMapBitmapLimit = 3900; // bytes of bitmap in a direct usage map row
// Each bitmap page of an indirect map has a 4-byte header and one bit per file page in the rest.
constexpr uint32_t PagesPerMapPage = (PageSize - 4) * 8;
// The catalogue table's definition always goes on this page; every other table's definition page
// is allocated.
constexpr uint32_t CatalogueDefinitionPage = 2;
constexpr int TableColumnEntrySize = 25;
constexpr int TableColumnsStart = 63;

enum JetType : uint8_t {
    TypeBool = 0x01, TypeByte = 0x02, TypeInt = 0x03, TypeLong = 0x04, TypeDouble = 0x07,
    TypeDateTime = 0x08, TypeText = 0x0A, TypeOle = 0x0B, TypeMemo = 0x0C
};

// Numbers go into the file little-endian; only their low bits are kept.
void put16(std::string& s, size_t at, uint32_t v) { qToLittleEndian(quint16(v), s.data() + at); }
void put32(std::string& s, size_t at, uint32_t v) { qToLittleEndian(quint32(v), s.data() + at); }
void append16(std::string& s, uint32_t v) {
    s.resize(s.size() + 2);
    put16(s, s.size() - 2, v);
}
void append32(std::string& s, uint32_t v) {
    s.resize(s.size() + 4);
    put32(s, s.size() - 4, v);
}
void put16(std::vector<uint8_t>& s, size_t at, uint32_t v) { qToLittleEndian(quint16(v), s.data() + at); }
void put32(std::vector<uint8_t>& s, size_t at, uint32_t v) { qToLittleEndian(quint32(v), s.data() + at); }

uint8_t jetType(ColumnKind k) {
    switch (k) {
    case ColumnKind::YesNo: return TypeBool;
    case ColumnKind::Byte: return TypeByte;
    case ColumnKind::Integer: return TypeInt;
    case ColumnKind::LongInteger: return TypeLong;
    case ColumnKind::Double: return TypeDouble;
    case ColumnKind::DateTime: return TypeDateTime;
    case ColumnKind::Text: return TypeText;
    case ColumnKind::Memo: return TypeMemo;
    case ColumnKind::LongBinary: return TypeOle;
    }
    return TypeLong;
}

int fixedSize(ColumnKind k) {
    switch (k) {
    case ColumnKind::Byte: return 1;
    case ColumnKind::Integer: return 2;
    case ColumnKind::LongInteger: return 4;
    case ColumnKind::Double:
    case ColumnKind::DateTime: return 8;
    default: return 0;
    }
}

bool isVariable(ColumnKind k) {
    return k == ColumnKind::Text || k == ColumnKind::Memo || k == ColumnKind::LongBinary;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The page number goes in the upper 24 bits and the row index in the low 8, so page 7 row 3 gives
// 0x703.
uint32_t rowReference(uint32_t page, int row) { return (page << 8) | uint32_t(row); }

// RC4: the key schedule builds the state, then the keystream is XORed over data in place, so
// applying it twice restores the input.
void rc4(const uint8_t* key, size_t keyLen, uint8_t* data, size_t len) {
    uint8_t s[256];
    for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLen]) & 0xff;
        std::swap(s[i], s[j]);
    }
    for (size_t n = 0, i = 0, j = 0; n < len; ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xff];
    }
}

}  // namespace

// Decodes UTF-8 one code point at a time and writes each as one UTF-16LE unit, or as a surrogate
// pair from U+10000 up. A bad lead byte, or a missing or malformed continuation byte, throws.
std::string utf8ToUtf16le(const std::string& in) {
    std::string out;
    out.reserve(in.size() * 2);
    size_t i = 0;
    while (i < in.size()) {
        uint32_t c = static_cast<unsigned char>(in[i]);
        // The number of continuation bytes comes from the lead byte's high bits: 110xxxxx gives 1,
        // 1110xxxx gives 2 and 11110xxx gives 3. A stray continuation byte or a longer lead gives
        // -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Throws when the sequence would run past the end; for a one-byte character the test can
        // never hold.
        if (extra < 0 || i + extra >= in.size() + (extra ? 0 : 1))
            throw JetError("text is not valid UTF-8");
        // Keeps only the lead byte's payload bits; with extra 2 the mask is 0x0f.
        if (extra) c &= (0x3f >> extra);
        for (int k = 1; k <= extra; ++k) {
            auto b = static_cast<unsigned char>(in[i + k]);
            if ((b & 0xc0) != 0x80) throw JetError("text is not valid UTF-8");
            c = (c << 6) | (b & 0x3f);
        }
        i += extra + 1;
        // Example: U+1F600 becomes 0xF600 after the subtraction, giving the units 0xD83D and
        // 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            append16(out, 0xd800 + (c >> 10));
            append16(out, 0xdc00 + (c & 0x3ff));
        } else {
            append16(out, c);
        }
    }
    return out;
}

// One page being filled in memory: a 14-byte header, a table of 2-byte row offsets growing up from
// the header, and row bytes packed down from the end of the page. The free-space field and the row
// count are kept current after each add.
struct JetWriter::PageBuffer {
    uint32_t page = 0;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(PageSize, 0);
    int rows = 0;
    int rowTop = PageSize;  // rows grow downwards from the end of the page

    // For data pages, owner is the table's definition page; LVAL pages carry the tag in that place
    // instead.
    PageBuffer(uint32_t pageNo, uint32_t owner, bool longValues) : page(pageNo) {
        bytes[0] = 0x01;
        bytes[1] = 0x01;
        if (longValues) std::memcpy(&bytes[4], "LVAL", 4);
        else put32(bytes, 4, owner);
        updateFreeSpace();
    }
    // The gap between the end of the offset table and the lowest row; each row also needs 2 bytes
    // of it for its offset slot.
    int freeBytes() const { return rowTop - (DataHeaderSize + 2 * rows); }
    bool fits(size_t len) const { return rows < MaxRowsPerPage && int(len) + 2 <= freeBytes(); }
    // Callers check fits first, since add itself does no bounds check. It returns the row's index
    // on the page.
    int add(const std::string& row) {
        rowTop -= int(row.size());
        std::memcpy(&bytes[rowTop], row.data(), row.size());
        put16(bytes, DataHeaderSize + 2 * rows, uint32_t(rowTop));
        ++rows;
        put16(bytes, 12, uint32_t(rows));
        updateFreeSpace();
        return rows - 1;
    }
    void updateFreeSpace() { put16(bytes, 2, uint32_t(freeBytes())); }
};

// A table's layout as worked out by addTable, plus its open data page. dataPages lists every data
// page in allocation order, which keeps it ascending as the usage map requires.
struct JetWriter::Table {
    std::string name;
    std::vector<Column> columns;
    std::vector<int> fixedOffset;  // per column, within the fixed area
    std::vector<int> varIndex;     // per column, -1 for fixed columns
    // Total width of the fixed area; text, memo and binary columns add nothing to it.
    int fixedBytes = 0;
    int varCount = 0;
    uint32_t rowCount = 0;
    bool system = false;
    uint32_t definitionPage = 0;
    std::unique_ptr<PageBuffer> current;
    std::vector<uint32_t> dataPages;
};

// The catalogue table is added first, so it gets handle 0 and the fixed definition page. addRow
// refuses handle 0, which leaves the catalogue's rows to finish.
JetWriter::JetWriter(const std::string& path, UsageMapStyle maps) : path_(path), maps_(maps) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) throw JetError("cannot create " + path + ": " + std::strerror(errno));
    addTable("MSysObjects", {{"Id", ColumnKind::LongInteger},
                             {"ParentId", ColumnKind::LongInteger},
                             {"Name", ColumnKind::Text, 128},
                             {"Type", ColumnKind::Integer},
                             {"Flags", ColumnKind::LongInteger},
                             {"LvProp", ColumnKind::LongBinary}});
    tables_[0]->system = true;
}

JetWriter::~JetWriter() { closeFile(); }

void JetWriter::closeFile() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

// Names are compared case-blind after ASCII lowering, so 'Album' and 'ALBUM' clash.
int JetWriter::addTable(const std::string& name, const std::vector<Column>& columns) {
    if (finished_) throw JetError("the file is already finished");
    if (name.empty() || name.size() > 64) throw JetError("bad table name '" + name + "'");
    if (columns.empty() || columns.size() > 255) throw JetError("table " + name + " needs 1 to 255 columns");
    for (const auto& t : tables_)
        if (lower(t->name) == lower(name)) throw JetError("table " + name + " is defined twice");
    auto t = std::make_unique<Table>();
    t->name = name;
    t->columns = columns;
    // The definition page is reserved now but written only in finish.
    t->definitionPage = tables_.empty() ? CatalogueDefinitionPage : allocatePage();
    std::vector<std::string> seen;
    for (const Column& c : columns) {
        if (c.name.empty() || c.name.size() > 64) throw JetError("bad column name in table " + name);
        if (std::find(seen.begin(), seen.end(), lower(c.name)) != seen.end())
            throw JetError("column " + c.name + " appears twice in table " + name);
        seen.push_back(lower(c.name));
        if (c.kind == ColumnKind::Text && (c.textLength < 1 || c.textLength > 255))
            throw JetError("text column " + c.name + " needs a length of 1 to 255");
        // Example: columns Long, Text, Integer give fixed offsets 0, 0, 4, variable indexes -1, 0,
        // -1, and a fixedBytes of 6.
        t->fixedOffset.push_back(isVariable(c.kind) ? 0 : t->fixedBytes);
        t->varIndex.push_back(isVariable(c.kind) ? t->varCount++ : -1);
        t->fixedBytes += fixedSize(c.kind);
    }
    tables_.push_back(std::move(t));
    return int(tables_.size()) - 1;
}

uint32_t JetWriter::allocatePage() { return nextPage_++; }

// Each page lands at page × PageSize, so pages can be written in any order.
void JetWriter::writePage(uint32_t page, const std::vector<uint8_t>& bytes) {
    if (fseeko(file_, off_t(page) * PageSize, SEEK_SET) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        throw JetError("cannot write " + path_ + ": " + std::strerror(errno));
}

namespace {

// Bools count as 0 or 1; text, binary and null values throw.
double numberOf(const Value& v, const std::string& column) {
    switch (v.kind) {
    case Value::Kind::Bool:
    case Value::Kind::Int: return double(v.i);
    case Value::Kind::Double: return v.d;
    default: throw JetError("column " + column + " needs a number");
    }
}

// A double is truncated toward zero before the range check, so 3.9 in an Integer column becomes 3.
int64_t integerOf(const Value& v, const std::string& column, int64_t lo, int64_t hi) {
    int64_t n = 0;
    if (v.kind == Value::Kind::Int || v.kind == Value::Kind::Bool) n = v.i;
    else n = int64_t(numberOf(v, column));
    if (n < lo || n > hi) throw JetError("value " + std::to_string(n) + " is out of range for column " + column);
    return n;
}

}  // namespace

// Row layout: column count, fixed area, variable values, end offset, variable offsets in reverse,
// variable count, null mask. Example: a row of Long 1 and Text "Blue" takes 2 + 4 bytes, then 8
// bytes of UTF-16 at offset 6, then end offset 14, offset 6 and count 1 at 2 bytes each, then one
// mask byte 0x03, which is 21 bytes in all.
std::string JetWriter::encodeRow(Table& t, const std::vector<Value>& values) {
    if (values.size() != t.columns.size())
        throw JetError("table " + t.name + " has " + std::to_string(t.columns.size()) + " columns, row has " +
                       std::to_string(values.size()));
    const size_t n = t.columns.size();
    std::string fixed(size_t(t.fixedBytes), '\0');
    std::vector<std::string> vars(size_t(t.varCount));
    std::string nullMask((n + 7) / 8, '\0');
    // A set bit means the value is present. For YesNo columns the bit is the value itself, and
    // nothing goes in the fixed area.
    auto setPresent = [&](size_t col) { nullMask[col / 8] = char(nullMask[col / 8] | (1 << (col % 8))); };

    for (size_t c = 0; c < n; ++c) {
        const Column& col = t.columns[c];
        const Value& v = values[c];
        const size_t at = size_t(t.fixedOffset[c]);
        if (col.kind == ColumnKind::YesNo) {
            bool yes = v.kind != Value::Kind::Null && numberOf(v, col.name) != 0;
            if (yes) setPresent(c);
            continue;
        }
        if (v.kind == Value::Kind::Null) continue;
        setPresent(c);
        switch (col.kind) {
        case ColumnKind::Byte: fixed[at] = char(integerOf(v, col.name, 0, 255)); break;
        case ColumnKind::Integer: put16(fixed, at, uint32_t(integerOf(v, col.name, -32768, 32767))); break;
        case ColumnKind::LongInteger:
            put32(fixed, at, uint32_t(integerOf(v, col.name, INT32_MIN, INT32_MAX)));
            break;
        case ColumnKind::Double:
        case ColumnKind::DateTime: {
            double d = numberOf(v, col.name);
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            put32(fixed, at, uint32_t(bits));
            put32(fixed, at + 4, uint32_t(bits >> 32));
            break;
        }
        case ColumnKind::Text: {
            if (v.kind != Value::Kind::Text) throw JetError("column " + col.name + " needs text");
            std::string u = utf8ToUtf16le(v.bytes);
            // The limit counts UTF-16 units, so a character from U+10000 up uses two of them.
            if (u.size() > size_t(col.textLength) * 2)
                throw JetError("text for column " + col.name + " is longer than " + std::to_string(col.textLength) +
                               " characters");
            vars[size_t(t.varIndex[c])] = std::move(u);
            break;
        }
        case ColumnKind::Memo:
            if (v.kind != Value::Kind::Text) throw JetError("column " + col.name + " needs text");
            // Memo text is converted to UTF-16LE and then stored like binary data.
            vars[size_t(t.varIndex[c])] = encodeLongValue(utf8ToUtf16le(v.bytes));
            break;
        case ColumnKind::LongBinary:
            if (v.kind != Value::Kind::Binary && v.kind != Value::Kind::Text)
                throw JetError("column " + col.name + " needs binary data");
            vars[size_t(t.varIndex[c])] = encodeLongValue(v.bytes);
            break;
        case ColumnKind::YesNo: break;
        }
    }

    std::string row;
    append16(row, uint32_t(n));
    row += fixed;
    if (t.varCount > 0) {
        std::vector<uint32_t> offsets;
        for (const std::string& s : vars) {
            offsets.push_back(uint32_t(row.size()));
            row += s;
        }
        append16(row, uint32_t(row.size()));  // end of the variable data
        for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) append16(row, *it);
        append16(row, uint32_t(t.varCount));
    }
    row += nullMask;
    // Checked after assembly, so a row holding several inline long values can still be refused
    // here.
    if (row.size() > size_t(MaxRowSize))
        throw JetError("a row of table " + t.name + " is larger than a page (" + std::to_string(row.size()) + " bytes)");
    return row;
}

// Returns the 12-byte long-value field, with the value itself when it is
// short enough to stay in the row.
std::string JetWriter::encodeLongValue(const std::string& data) {
    // The top two bits of the length word carry the storage flags, so lengths must stay below
    // 2^30.
    if (data.size() >= (1u << 30)) throw JetError("long value larger than 1 GB");
    std::string field(12, '\0');
    const auto len = uint32_t(data.size());
    if (data.size() <= InlineLongValueLimit) {
        put32(field, 0, len | 0x80000000u);
        return field + data;
    }
    // A single LVAL row holds the whole value, and the field keeps that row's reference.
    if (data.size() <= size_t(MaxRowSize)) {
        put32(field, 0, len | 0x40000000u);
        put32(field, 4, storeLongValueRow(data));
        return field;
    }
    // A chain of pieces, each pointing at the next; stored last to first so
    // every piece knows where its successor went.
    std::vector<std::pair<size_t, size_t>> pieces;
    // Example: a value 2.5 chunks long gives three pieces. The last piece is stored first with
    // next 0, which ends the chain, and the field receives the first piece's reference.
    for (size_t at = 0; at < data.size(); at += LongValueChunk)
        pieces.emplace_back(at, std::min(size_t(LongValueChunk), data.size() - at));
    uint32_t next = 0;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        std::string piece;
        append32(piece, next);
        piece.append(data, it->first, it->second);
        next = storeLongValueRow(piece);
    }
    // A plain length with neither flag bit marks a chained value.
    put32(field, 0, len);
    put32(field, 4, next);
    return field;
}

// Fills the current LVAL page when the row fits. A row over half a page gets a page of its own,
// written at once, so the shared page stays open for smaller rows. Otherwise the shared page is
// written out and a fresh one started.
uint32_t JetWriter::storeLongValueRow(const std::string& row) {
    if (lval_ && lval_->fits(row.size())) return rowReference(lval_->page, lval_->add(row));
    if (row.size() > size_t(PageSize / 2)) {
        PageBuffer own(allocatePage(), 0, true);
        int r = own.add(row);
        writePage(own.page, own.bytes);
        return rowReference(own.page, r);
    }
    flushLvalPage();
    lval_ = std::make_unique<PageBuffer>(allocatePage(), 0, true);
    return rowReference(lval_->page, lval_->add(row));
}

void JetWriter::flushLvalPage() {
    if (lval_) writePage(lval_->page, lval_->bytes);
    lval_.reset();
}

void JetWriter::addRow(int table, const std::vector<Value>& values) {
    if (finished_) throw JetError("the file is already finished");
    if (table <= 0 || table >= int(tables_.size())) throw JetError("unknown table handle");
    Table& t = *tables_[size_t(table)];
    appendRow(t, encodeRow(t, values));
}

// Starts a new data page when none is open or the row will not fit, writing the full page first; a
// written page is never revisited.
void JetWriter::appendRow(Table& t, const std::string& row) {
    if (!t.current || !t.current->fits(row.size())) {
        flushDataPage(t);
        t.current = std::make_unique<PageBuffer>(allocatePage(), t.definitionPage, false);
        t.dataPages.push_back(t.current->page);
    }
    t.current->add(row);
    ++t.rowCount;
}

void JetWriter::flushDataPage(Table& t) {
    if (t.current) writePage(t.current->page, t.current->bytes);
    t.current.reset();
}

// Usage map rows share pages of their own with owner 0; the last such page stays open until finish
// writes it.
uint32_t JetWriter::storeMapRow(const std::string& row) {
    if (!mapPage_ || !mapPage_->fits(row.size())) {
        if (mapPage_) writePage(mapPage_->page, mapPage_->bytes);
        mapPage_ = std::make_unique<PageBuffer>(allocatePage(), 0, false);
    }
    return rowReference(mapPage_->page, mapPage_->add(row));
}

// A direct map (type 0) holds a start page and a bitmap; when the pages spread
// too far for one row, an indirect map (type 1) lists bitmap pages that each
// cover a fixed stretch of the file.
std::string JetWriter::usageMapRow(const std::vector<uint32_t>& pages) {
    std::string row;
    // Direct when the pages span at most DirectMapBitmapLimit bytes of bitmap. With any style
    // other than Automatic, every non-empty list gets an indirect map. The list must be ascending.
    const bool direct = pages.empty() ||
                        (maps_ == UsageMapStyle::Automatic &&
                         (pages.back() - pages.front()) / 8 + 1 <= DirectMapBitmapLimit);
    if (direct) {
        row.push_back('\0');
        append32(row, pages.empty() ? 0 : pages.front());
        if (!pages.empty()) {
            // Example: pages {10, 12, 19} need (19-10)/8+1 = 2 bitmap bytes with bits 0, 2 and 9
            // set, giving 0x05 and 0x02. The row is 7 bytes.
            std::string bitmap((pages.back() - pages.front()) / 8 + 1, '\0');
            for (uint32_t p : pages) {
                uint32_t bit = p - pages.front();
                bitmap[bit / 8] = char(bitmap[bit / 8] | (1 << (bit % 8)));
            }
            row += bitmap;
        }
        return row;
    }
    // One entry per PagesPerMapPage stretch, from page 0 up to the last listed page, whether or
    // not the stretch is used.
    const uint32_t entries = pages.back() / PagesPerMapPage + 1;
    if (1 + 4 * entries > uint32_t(MaxRowSize)) throw JetError("file too large for a usage map");
    row.push_back('\x01');
    size_t k = 0;
    for (uint32_t e = 0; e < entries; ++e) {
        std::vector<uint8_t> bitmapPage(PageSize, 0);
        bitmapPage[0] = 0x05;
        bitmapPage[1] = 0x01;
        bool any = false;
        // Walks the sorted pages once, taking those that fall in stretch e.
        for (; k < pages.size() && pages[k] / PagesPerMapPage == e; ++k) {
            uint32_t bit = pages[k] % PagesPerMapPage;
            bitmapPage[4 + bit / 8] |= uint8_t(1 << (bit % 8));
            any = true;
        }
        // A stretch with no pages gets a 0 entry and no bitmap page.
        if (!any) {
            append32(row, 0);
            continue;
        }
        // Bitmap pages are allocated during finish, after every data page has been recorded, so
        // they never appear in the list they describe.
        uint32_t page = allocatePage();
        writePage(page, bitmapPage);
        append32(row, page);
    }
    return row;
}

// Must run after all the table's rows are in, since it records rowCount, and after its usage map
// row is stored.
void JetWriter::writeTableDefinition(Table& t, uint32_t usageMap, uint32_t freeMap) {
    std::string def(TableColumnsStart, '\0');
    def[0] = 0x02;
    def[1] = 0x01;
    put32(def, 16, t.rowCount);
    def[40] = t.system ? 0x53 : 0x4e;
    put16(def, 41, uint32_t(t.columns.size()));
    put16(def, 43, uint32_t(t.varCount));
    put16(def, 45, uint32_t(t.columns.size()));
    put32(def, 55, usageMap);
    put32(def, 59, freeMap);
    for (size_t c = 0; c < t.columns.size(); ++c) {
        const Column& col = t.columns[c];
        std::string e(TableColumnEntrySize, '\0');
        e[0] = char(jetType(col.kind));
        put16(e, 5, uint32_t(c));
        // Fixed columns get 0 here; their place in the fixed area goes at offset 21.
        put16(e, 7, uint32_t(std::max(t.varIndex[c], 0)));
        put16(e, 9, uint32_t(c));
        if (col.kind == ColumnKind::Text || col.kind == ColumnKind::Memo) put16(e, 11, 0x0409);
        // Bit 0x01 marks a fixed-length column.
        e[15] = char((isVariable(col.kind) ? 0 : 0x01) | 0x02);
        put16(e, 21, uint32_t(t.fixedOffset[c]));
        // Text length in bytes, two per UTF-16 unit, so 100 characters gives 200. Memo and binary
        // columns give 0.
        int len = col.kind == ColumnKind::Text ? col.textLength * 2 : fixedSize(col.kind);
        put16(e, 23, uint32_t(len));
        def += e;
    }
    // Column names follow the entries, each as a 2-byte byte count and then its UTF-16LE text.
    for (const Column& col : t.columns) {
        std::string name = utf8ToUtf16le(col.name);
        append16(def, uint32_t(name.size()));
        def += name;
    }
    if (def.size() > size_t(PageSize)) throw JetError("definition of table " + t.name + " does not fit a page");
    // Length fields are set last, once def's size is known; the stored length leaves out the first
    // 8 bytes.
    put32(def, 8, uint32_t(def.size()) - 8);
    put16(def, 2, uint32_t(PageSize - def.size() - 8));
    std::vector<uint8_t> page(PageSize, 0);
    std::memcpy(page.data(), def.data(), def.size());
    writePage(t.definitionPage, page);
}

// Writes page 0, whose 128 bytes from 0x18 are scrambled with RC4 only after the fields inside
// them are set. Then writes page 1 as an empty map page.
void JetWriter::writeHeaderPage() {
    std::vector<uint8_t> page(PageSize, 0);
    const uint8_t magic[] = {0x00, 0x01, 0x00, 0x00};
    std::memcpy(&page[0], magic, 4);
    std::memcpy(&page[4], "Standard Jet DB", 16);  // with its terminating zero
    page[0x14] = 0x01;                              // Jet 4
    put16(page, 0x3c, 1252);                        // code page
    put32(page, 0x3e, 0);                           // database key: none
    put16(page, 0x6e, 0x0409);                      // general sort order
    const uint8_t key[] = {0xC7, 0xDA, 0x39, 0x6B};
    rc4(key, sizeof key, &page[0x18], 128);
    writePage(0, page);
    std::vector<uint8_t> globalMap(PageSize, 0);
    globalMap[0] = 0x05;
    globalMap[1] = 0x01;
    writePage(1, globalMap);
}

void JetWriter::finish() {
    if (finished_) return;
    Table& catalogue = *tables_[0];
    const uint32_t tablesContainer = 0x0F000001;
    // The catalogue lists itself first, then each user table by its definition page. 0x80000002 is
    // passed as its signed 32-bit equal (2147483650 − 2^32 = −2147483646) so integerOf's range
    // check accepts it, and put32 writes the same bits.
    appendRow(catalogue, encodeRow(catalogue, {Value::integer(CatalogueDefinitionPage),
                                               Value::integer(tablesContainer), Value::text("MSysObjects"),
                                               Value::integer(1), Value::integer(int64_t(0x80000002u) - (1LL << 32)),
                                               Value::null()}));
    for (size_t i = 1; i < tables_.size(); ++i)
        appendRow(catalogue, encodeRow(catalogue, {Value::integer(tables_[i]->definitionPage),
                                                   Value::integer(tablesContainer), Value::text(tables_[i]->name),
                                                   Value::integer(1), Value::integer(0), Value::null()}));
    // Catalogue rows must be appended before this flush, or the catalogue's last page would never
    // be written.
    for (auto& t : tables_) flushDataPage(*t);
    flushLvalPage();
    // One empty free-space map row is shared by every table.
    const uint32_t freeMap = storeMapRow(usageMapRow({}));
    for (auto& t : tables_) {
        // Usage maps come after all flushes, so each dataPages list is complete.
        const uint32_t usage = storeMapRow(usageMapRow(t->dataPages));
        writeTableDefinition(*t, usage, freeMap);
    }
    // The map page is written only once every table's map row is in it.
    if (mapPage_) writePage(mapPage_->page, mapPage_->bytes);
    mapPage_.reset();
    writeHeaderPage();
    // Set before closing so a later finish returns at once. file_ is cleared on both paths so the
    // destructor never closes the file a second time.
    finished_ = true;
    if (std::fflush(file_) != 0 || std::fclose(file_) != 0) {
        file_ = nullptr;
        throw JetError("cannot write " + path_ + ": " + std::strerror(errno));
    }
    file_ = nullptr;
}

}  // namespace jet
