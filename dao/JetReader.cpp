#include "dao/JetReader.h"

#include "dao/JetWire.h"

#include <mdbtools.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace jetreader {

namespace {

constexpr int RowOffsetMask = 0x1fff;
// The two marks of a row's offset. libmdb passes over rows marked 0x4000 as
// deleted and reads those marked 0x8000; other readers take 0x8000 for
// deleted, so such a row that cannot be read is passed over too.
constexpr int RowSkippedMark = 0x4000;
constexpr int RowDeletedMark = 0x8000;
// Written in pieces the engine's pipe holds several of, so this process goes
// on reading while the engine takes in what it wrote.
constexpr size_t OutputChunk = 64 * 1024;
const char* const TruncatedFile = "the file is truncated (parts of it are missing)";

struct MdbCloser {
    void operator()(MdbHandle* m) const { mdb_close(m); }
};
using MdbPtr = std::unique_ptr<MdbHandle, MdbCloser>;

struct TableCloser {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};
using TablePtr = std::unique_ptr<MdbTableDef, TableCloser>;

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class Output {
public:
    explicit Output(std::FILE* f) : f_(f) {}
    std::string& buffer() { return buf_; }
    bool flushIfFull() { return buf_.size() < OutputChunk || flush(); }
    bool flush() {
        bool ok = buf_.empty() || std::fwrite(buf_.data(), 1, buf_.size(), f_) == buf_.size();
        buf_.clear();
        return ok && std::fflush(f_) == 0;
    }

private:
    std::FILE* f_;
    std::string buf_;
};

MdbPtr openDatabase(const std::string& path, uint64_t& pages, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = std::string("cannot open the file: ") + std::strerror(errno);
        return nullptr;
    }
    MdbPtr mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
    if (!mdb) {
        error = "the file is not a Jet or Access database (unknown header)";
        return nullptr;
    }
    const auto pageSize = uint64_t(mdb->fmt->pg_size);
    if (uint64_t(st.st_size) % pageSize != 0 || uint64_t(st.st_size) < 3 * pageSize) {
        error = "the file is truncated (its size is not a whole number of database pages)";
        return nullptr;
    }
    pages = uint64_t(st.st_size) / pageSize;
    return mdb;
}

TablePtr readDefinition(MdbCatalogEntry* entry, uint64_t pages, std::string& error);
bool checkUsageMap(MdbHandle* mdb, MdbTableDef* table, uint64_t pages, std::string& error);

// Why the list of tables cannot be read: a file cut short, or other damage.
std::string catalogueFailure(MdbHandle* mdb, uint64_t pages) {
    MdbCatalogEntry objects{};
    objects.mdb = mdb;
    objects.object_type = MDB_TABLE;
    objects.table_pg = 2;
    std::snprintf(objects.object_name, sizeof objects.object_name, "%s", "MSysObjects");
    std::string error;
    TablePtr table = readDefinition(&objects, pages, error);
    if (!table && error == TruncatedFile) return error;
    if (table && !checkUsageMap(mdb, table.get(), pages, error)) return error;
    return "the list of tables (MSysObjects) cannot be read; the file is damaged";
}

std::vector<MdbCatalogEntry*> userTables(MdbHandle* mdb, uint64_t pages, std::string& error) {
    std::vector<MdbCatalogEntry*> tables;
    GPtrArray* catalogue = mdb_read_catalog(mdb, MDB_TABLE);
    if (!catalogue) {
        error = catalogueFailure(mdb, pages);
        return tables;
    }
    for (guint i = 0; i < catalogue->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalogue, i));
        if (mdb_is_user_table(entry)) tables.push_back(entry);
    }
    return tables;
}

// Whether an intact table definition refers to page maps beyond the end of the file.
bool definitionReachesPastEnd(MdbHandle* mdb, MdbCatalogEntry* entry, uint64_t pages) {
    if (entry->table_pg >= pages) return true;
    if (!mdb_read_pg(mdb, entry->table_pg) || mdb->pg_buf[0] != 0x02) return false;
    const auto usage = guint32(mdb_get_int32(mdb->pg_buf, mdb->fmt->tab_usage_map_offset));
    const auto free = guint32(mdb_get_int32(mdb->pg_buf, mdb->fmt->tab_free_map_offset));
    return (usage >> 8) >= pages || (free >> 8) >= pages;
}

TablePtr readDefinition(MdbCatalogEntry* entry, uint64_t pages, std::string& error) {
    TablePtr table(mdb_read_table(entry));
    if (!table) {
        error = definitionReachesPastEnd(entry->mdb, entry, pages)
                    ? std::string(TruncatedFile)
                    : std::string("the definition of table ") + entry->object_name + " cannot be read; the file is damaged";
        return nullptr;
    }
    if (!mdb_read_columns(table.get())) {
        error = std::string("the columns of table ") + entry->object_name + " cannot be read; the file is damaged";
        return nullptr;
    }
    return table;
}

// Every page that the table's usage map names must lie inside the file. The
// map is asked once for its first page from the end of the file on, rather
// than walked page by page: a large table's walk read one map page for every
// page of the table.
bool checkUsageMap(MdbHandle* mdb, MdbTableDef* table, uint64_t pages, std::string& error) {
    if (pages == 0) return true;
    const gint32 beyond = mdb_map_find_next(mdb, table->usage_map, guint(table->map_sz), guint32(pages - 1));
    if (beyond == 0) return true;
    if (beyond < 0 || uint64_t(beyond) < pages) {
        error = std::string("the page map of table ") + table->name + " is damaged";
        return false;
    }
    error = std::string("table ") + table->name + " lies partly beyond the end of the file (page " +
            std::to_string(beyond) + " of " + std::to_string(pages) + "); the file is truncated";
    return false;
}

inline void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// UTF-16 code units as UTF-8: a surrogate pair gives its character, a
// surrogate without its partner U+FFFD.
class Utf8FromUtf16 {
public:
    explicit Utf8FromUtf16(std::string& out) : out_(out) {}
    ~Utf8FromUtf16() {
        if (high_) appendUtf8(out_, 0xFFFD);
    }
    void unit(uint32_t u) {
        if (high_) {
            const uint32_t high = high_;
            high_ = 0;
            if (u >= 0xDC00 && u < 0xE000) {
                appendUtf8(out_, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
                return;
            }
            appendUtf8(out_, 0xFFFD);
        }
        if (u >= 0xD800 && u < 0xDC00)
            high_ = u;
        else
            appendUtf8(out_, u >= 0xDC00 && u < 0xE000 ? 0xFFFD : u);
    }

private:
    std::string& out_;
    uint32_t high_ = 0;
};

// Jet 4 and later keep text as UTF-16LE, optionally "compressed": after the
// mark FF FE, runs of one-byte characters and runs of two-byte units take
// turns, each zero byte switching. libmdb reads it as UCS-2 and turns every
// character beyond the first 65536 into "??", so it is decoded here, onto
// the end of `out`.
void appendUtf16Text(std::string& out, const unsigned char* src, size_t len) {
    Utf8FromUtf16 text(out);
    if (len >= 2 && src[0] == 0xFF && src[1] == 0xFE) {
        bool oneByte = true;
        for (size_t i = 2; i < len;) {
            if (src[i] == 0) {
                oneByte = !oneByte;
                ++i;
            } else if (oneByte) {
                text.unit(src[i++]);
            } else if (i + 1 < len) {
                text.unit(jetwire::getU16(src + i));
                i += 2;
            } else {
                break;
            }
        }
    } else {
        for (size_t i = 0; i + 1 < len; i += 2) text.unit(jetwire::getU16(src + i));
    }
}

void appendUtf8Of(MdbHandle* mdb, const char* src, size_t len, std::string& out) {
    if (!IS_JET3(mdb)) {
        appendUtf16Text(out, reinterpret_cast<const unsigned char*>(src), len);
        return;
    }
    const size_t at = out.size();
    out.resize(at + len * 3 + 16);
    const int n = mdb_unicode2ascii(mdb, src, len, out.data() + at, out.size() - at);
    out.resize(at + size_t(std::max(n, 0)));
}

// A text value of the stream, its length filled in once it is decoded.
void putText(MdbHandle* mdb, const char* src, size_t len, std::string& out) {
    out.push_back(char(jetwire::Text));
    const size_t lengthAt = out.size();
    jetwire::putU32(out, 0);
    appendUtf8Of(mdb, src, len, out);
    const auto length = uint32_t(out.size() - lengthAt - 4);
    for (int i = 0; i < 4; ++i) out[lengthAt + size_t(i)] = char((length >> (8 * i)) & 0xff);
}

// Long values (memo and OLE) live in the row, in one long-value row, or in a
// chain of long-value rows; a damaged chain must not loop or overrun.
bool readLongValue(MdbHandle* mdb, const unsigned char* field, size_t size, std::string& out) {
    out.clear();
    if (size < 12) return true;
    const uint32_t header = jetwire::getU32(field);
    const uint32_t length = header & 0x3fffffff;
    if (header & 0x80000000u) {
        out.assign(reinterpret_cast<const char*>(field) + 12, size - 12);
        return true;
    }
    int pageRow = int(jetwire::getU32(field + 4));
    void* buf = nullptr;
    int start = 0;
    size_t len = 0;
    if (header & 0x40000000u) {
        if (mdb_find_pg_row(mdb, pageRow, &buf, &start, &len)) return false;
        out.assign(static_cast<const char*>(buf) + start, len);
        return true;
    }
    if (header & 0xf0000000u) return false;
    out.reserve(length);
    while (pageRow && out.size() < length) {
        if (mdb_find_pg_row(mdb, pageRow, &buf, &start, &len) || len <= 4) return false;
        const auto* piece = static_cast<const unsigned char*>(buf) + start;
        const size_t take = std::min(len - 4, size_t(length) - out.size());
        pageRow = int(jetwire::getU32(piece));
        out.append(reinterpret_cast<const char*>(piece) + 4, take);
    }
    return true;
}

bool writeValue(MdbHandle* mdb, MdbColumn* col, const MdbField& f, std::string& out, std::string& error) {
    using namespace jetwire;
    const auto* pg = static_cast<const unsigned char*>(mdb->pg_buf);
    if (col->col_type == Bool) {
        out.push_back(char(Integer));
        putU64(out, f.is_null ? 0 : uint64_t(-1));
        return true;
    }
    if (f.is_null) {
        out.push_back(char(Null));
        return true;
    }
    const int at = f.start;
    auto integer = [&](int64_t v) {
        out.push_back(char(Integer));
        putU64(out, uint64_t(v));
    };
    auto real = [&](Tag tag, double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        out.push_back(char(tag));
        putU64(out, bits);
    };
    auto text = [&](const std::string& s) {
        out.push_back(char(Text));
        putBlob(out, s.data(), s.size());
    };
    auto ownedText = [&](char* s) {
        text(s ? std::string(s) : std::string());
        g_free(s);
    };
    std::string value;
    switch (col->col_type) {
    case Byte: integer(pg[at]); break;
    case Int: integer(int16_t(mdb_get_int16(mdb->pg_buf, at))); break;
    case LongInt:
    case Complex: integer(int32_t(mdb_get_int32(mdb->pg_buf, at))); break;
    case Float: real(Double, double(mdb_get_single(mdb->pg_buf, at))); break;
    case DoubleType: real(Double, mdb_get_double(mdb->pg_buf, at)); break;
    case DateTime: real(Date, mdb_get_double(mdb->pg_buf, at)); break;
    case Money: ownedText(mdb_money_to_string(mdb, at)); break;
    case Numeric: ownedText(mdb_numeric_to_string(mdb, at, col->col_scale, col->col_prec)); break;
    case RepId: ownedText(mdb_uuid_to_string(mdb->pg_buf, at)); break;
    case TextType: putText(mdb, reinterpret_cast<const char*>(pg) + at, size_t(f.siz), out); break;
    case Binary:
        out.push_back(char(Bytes));
        putBlob(out, reinterpret_cast<const char*>(pg) + at, size_t(f.siz));
        break;
    case Memo:
    case Ole:
        if (!readLongValue(mdb, pg + at, size_t(f.siz), value)) {
            error = std::string("a long value in column ") + col->name + " cannot be read; the file is damaged";
            return false;
        }
        if (col->col_type == Memo) {
            putText(mdb, value.data(), value.size(), out);
        } else {
            out.push_back(char(Bytes));
            putBlob(out, value.data(), value.size());
        }
        break;
    default: out.push_back(char(Null)); break;
    }
    return true;
}

enum class Walk { Done, Damaged, Stopped };

// A page into libmdb's page buffer as mdb_read_pg puts it there, in one
// system call: libmdb seeks to the end of the file and back and reads
// through stdio for every page, which costs more than the rest of a scan
// whose rows are mostly passed over by their key. An encrypted file, or a
// page that does not come whole, is left to libmdb.
bool readPage(MdbHandle* mdb, guint32 page) {
    const auto size = size_t(mdb->fmt->pg_size);
    if (mdb->f->db_key == 0 && size <= sizeof mdb->pg_buf) {
        const ssize_t got = ::pread(fileno(mdb->f->stream), mdb->pg_buf, size, off_t(page) * off_t(size));
        if (got == ssize_t(size)) {
            mdb->cur_pg = page;
            mdb->cur_pos = 0;
            return true;
        }
    }
    return mdb_read_pg(mdb, page) != 0;
}

// Whether the table's usage map names `page`.
bool mapNames(MdbHandle* mdb, MdbTableDef* t, guint32 page) {
    return page > 0 && mdb_map_find_next(mdb, t->usage_map, guint(t->map_sz), page - 1) == gint32(page);
}

MdbCatalogEntry* tableDefinedOn(MdbHandle* mdb, guint32 definition) {
    for (guint i = 0; mdb->catalog && i < mdb->catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && entry->table_pg == definition) return entry;
    }
    return nullptr;
}

// Why the page in the page buffer, which the walked table's map names but
// which that table does not hold, is damage; "" when it may be passed over.
// A map bit left behind for a page that another table has since taken is
// harmless: that table's own map names the page. A page of no table, or one
// that no map claims, is a page of the table overwritten with something
// else, and passing over it would lose its rows without a word. Reads over
// the page buffer.
std::string foreignPageFault(MdbHandle* mdb, guint32 page) {
    const auto* pg = static_cast<const unsigned char*>(mdb->pg_buf);
    const std::string named = "its page map names page " + std::to_string(page);
    if (pg[0] != MDB_PAGE_DATA) return named + ", which is not a data page";
    MdbCatalogEntry* owner = tableDefinedOn(mdb, jetwire::getU32(pg + 4));
    if (!owner) return named + ", which belongs to no table";
    TablePtr other(mdb_read_table(owner));
    if (!other || !mapNames(mdb, other.get(), page))
        return named + ", which belongs to table " + owner->object_name + " but is not in that table's page map";
    return {};
}

// The data pages of one table walked so far, by their bytes. A page that
// holds rows and repeats an earlier one byte for byte is taken for a copy
// laid over a page of the table: its own rows are gone and the copied ones
// would come twice. A sound table holds two such pages only when whole pages
// of it are the same rows written alike, which the keyed tables of a
// catalogue never are.
class PageRepeats {
public:
    explicit PageRepeats(MdbHandle* mdb) : mdb_(mdb), size_(size_t(mdb->fmt->pg_size)) {}

    // The earlier page that the page in the page buffer repeats, or 0.
    // Reads over libmdb's second page buffer.
    guint32 earlierCopyOf(guint32 page) {
        const std::string_view bytes(reinterpret_cast<const char*>(mdb_->pg_buf), size_);
        const size_t key = std::hash<std::string_view>{}(bytes);
        const auto [first, last] = seen_.equal_range(key);
        for (auto it = first; it != last; ++it)
            if (mdb_read_alt_pg(mdb_, it->second) == ssize_t(size_) && std::memcmp(mdb_->alt_pg_buf, bytes.data(), size_) == 0)
                return it->second;
        seen_.emplace(key, page);
        return 0;
    }

private:
    MdbHandle* mdb_;
    size_t size_;
    std::unordered_multimap<size_t, guint32> seen_;
};

// Every row of the table's data pages in page order, cracked into `fields`
// and handed to `row`, which may stop the walk. libmdb's own walk passes over
// what it cannot read without a word; here only deleted rows and pages that
// another table holds and names in its own map are passed over, and any
// other row or page that cannot be read is damage. A row that `passOver`
// (given the row's start on the page and its size) turns away is not cracked
// at all.
Walk walkRows(MdbTableDef* t, uint64_t pages, std::vector<MdbField>& fields, const std::function<bool()>& row,
              const std::function<bool(unsigned, size_t)>& passOver, std::string& error) {
    MdbHandle* mdb = t->entry->mdb;
    const auto* fmt = mdb->fmt;
    const auto damaged = [&](const std::string& what) {
        error = what + "; the file is damaged";
        return Walk::Damaged;
    };
    PageRepeats repeats(mdb);
    guint32 page = 0;
    for (;;) {
        const gint32 next = mdb_map_find_next(mdb, t->usage_map, guint(t->map_sz), page);
        if (next == 0) return Walk::Done;
        if (next < 0 || uint64_t(next) >= pages || guint32(next) <= page)
            return damaged("its page map points outside the file");
        page = guint32(next);
        const std::string onPage = " of page " + std::to_string(page);
        if (!readPage(mdb, page)) return damaged("page " + std::to_string(page) + " cannot be read");
        const auto* pg = static_cast<const unsigned char*>(mdb->pg_buf);
        if (jetwire::getU32(pg + 4) != t->entry->table_pg) {
            const std::string fault = foreignPageFault(mdb, page);
            if (!fault.empty()) return damaged(fault);
            continue;
        }
        if (pg[0] != MDB_PAGE_DATA)
            return damaged("data page " + std::to_string(page) + " is marked as another kind of page");
        const unsigned rows = mdb_get_int16(mdb->pg_buf, fmt->row_count_offset);
        if (fmt->row_count_offset + 2 + size_t(rows) * 2 > size_t(fmt->pg_size))
            return damaged("the row list" + onPage + " is damaged");
        if (rows > 0)
            if (const guint32 earlier = repeats.earlierCopyOf(page))
                return damaged("page " + std::to_string(page) + " repeats page " + std::to_string(earlier));
        for (unsigned r = 0; r < rows; ++r) {
            int start = 0;
            size_t size = 0;
            const bool found = mdb_find_row(mdb, int(r), &start, &size) == 0 && size > 0;
            if (start & RowSkippedMark) continue;
            if (found && passOver && passOver(unsigned(start & RowOffsetMask), size)) continue;
            if (!found || mdb_crack_row(t, start & RowOffsetMask, size, fields.data()) < 0) {
                if (start & RowDeletedMark) continue;
                return damaged("row " + std::to_string(r + 1) + onPage + " cannot be read");
            }
            if (!row()) return Walk::Stopped;
        }
    }
}

bool isIntegerColumn(const MdbColumn* col) {
    return col->col_type == jetwire::Byte || col->col_type == jetwire::Int || col->col_type == jetwire::LongInt;
}

// The filter that applies to the table and the column it reads; none: -1.
int filterColumn(const std::vector<MdbColumn*>& columns, const std::vector<RowFilter>& rows, const RowFilter*& chosen) {
    for (const RowFilter& filter : rows)
        for (size_t i = 0; i < columns.size(); ++i)
            if (isIntegerColumn(columns[i]) && lower(columns[i]->name) == filter.column) {
                chosen = &filter;
                return int(i);
            }
    return -1;
}

// Whether the key at `start` of the current page is one of the filter's; a
// NULL key is none.
bool keyWanted(MdbHandle* mdb, const MdbColumn* col, bool isNull, int start, const RowFilter& filter) {
    if (isNull) return false;
    int64_t key = 0;
    switch (col->col_type) {
    case jetwire::Byte: key = static_cast<const unsigned char*>(mdb->pg_buf)[start]; break;
    case jetwire::Int: key = int16_t(mdb_get_int16(mdb->pg_buf, start)); break;
    default: key = int32_t(mdb_get_int32(mdb->pg_buf, start)); break;
    }
    const auto& r = filter.ranges;
    auto after = std::upper_bound(r.begin(), r.end(), key, [](int64_t k, const auto& range) { return k < range.first; });
    return after != r.begin() && key <= std::prev(after)->second;
}

// A filter's key column as it lies in the rows of a Jet 4 (or later) table,
// so that a row whose key is not wanted is passed over before libmdb cracks
// the whole row: on a large table with few rows chosen the crack is most of
// the work. The place and the NULL bit are found as mdb_crack_row finds
// them; a row that is not plainly sound is left to the crack, which reports
// damage as before. What this gives up: damage in a row whose key is not
// wanted is no longer found.
class KeyPeek {
public:
    KeyPeek(MdbTableDef* t, const std::vector<MdbColumn*>& columns, int key, const RowFilter& filter)
        : mdb_(t->entry->mdb), column_(columns[size_t(key)]), filter_(filter), varColumns_(t->num_var_cols > 0) {
        usable_ = !IS_JET3(mdb_) && column_->is_fixed && column_->col_num >= 0 && column_->col_size > 0;
        for (int i = 0; i < key; ++i) fixedBefore_ += columns[size_t(i)]->is_fixed ? 1u : 0u;
    }

    // Whether the row at `start` (of `size` bytes, inside the page) is
    // certainly not one the filter wants.
    bool unwanted(unsigned start, size_t size) const {
        if (!usable_ || size < 2) return false;
        const auto* pg = static_cast<const unsigned char*>(mdb_->pg_buf);
        const unsigned end = start + unsigned(size) - 1;
        const unsigned columns = jetwire::getU16(pg + start);
        const unsigned maskBytes = (columns + 7) / 8;
        if (maskBytes + 1 >= end || unsigned(column_->col_num) >= columns) return false;
        unsigned varColumns = 0;
        if (varColumns_) {
            varColumns = jetwire::getU16(pg + end - maskBytes - 1);
            if (maskBytes + 3 + varColumns * 2 + 2 > end) return false;
        }
        if (varColumns > columns || fixedBefore_ >= columns - varColumns) return false;
        const size_t at = size_t(column_->fixed_offset) + 2;  // past the column count
        if (column_->fixed_offset < 0 || at + size_t(column_->col_size) > size) return false;
        const unsigned char nulls = pg[end - maskBytes + 1 + unsigned(column_->col_num) / 8];
        const bool isNull = !(nulls & (1u << (unsigned(column_->col_num) % 8)));
        return !keyWanted(mdb_, column_, isNull, int(start + at), filter_);
    }

private:
    MdbHandle* mdb_;
    const MdbColumn* column_;
    const RowFilter& filter_;
    bool varColumns_;
    bool usable_ = false;
    unsigned fixedBefore_ = 0;  // fixed columns ahead of the key in the table's order
};

}  // namespace

bool parseRanges(const std::string& text, std::vector<std::pair<int64_t, int64_t>>& ranges) {
    ranges.clear();
    size_t at = 0;
    auto number = [&](int64_t& v) {
        const size_t start = at;
        v = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - start < 12)
            v = v * 10 + (text[at++] - '0');
        return at > start;
    };
    while (at < text.size()) {
        int64_t first = 0, last = 0;
        if (!number(first)) return false;
        last = first;
        if (at < text.size() && text[at] == '-' && (++at, !number(last))) return false;
        if (last < first || (!ranges.empty() && first <= ranges.back().second)) return false;
        ranges.emplace_back(first, last);
        if (at < text.size() && text[at++] != ',') return false;
    }
    return true;
}

int writeCatalogue(const std::string& path, std::FILE* file, std::string& error) {
    uint64_t pages = 0;
    MdbPtr mdb = openDatabase(path, pages, error);
    if (!mdb) return 1;
    const auto tables = userTables(mdb.get(), pages, error);
    if (!error.empty()) return 1;
    Output out(file);
    std::string& buf = out.buffer();
    buf.append(jetwire::Magic, 4);
    buf.push_back(char(mdb->f->jet_version));
    jetwire::putU32(buf, uint32_t(tables.size()));
    for (MdbCatalogEntry* entry : tables) {
        TablePtr table = readDefinition(entry, pages, error);
        if (!table || !checkUsageMap(mdb.get(), table.get(), pages, error)) return 1;
        jetwire::putBlob(buf, entry->object_name, std::strlen(entry->object_name));
        jetwire::putU32(buf, table->num_cols);
        for (unsigned i = 0; i < table->num_cols; ++i) {
            const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
            jetwire::putBlob(buf, col->name, std::strlen(col->name));
            buf.push_back(char(col->col_type));
        }
    }
    return out.flush() ? 0 : 1;
}

int writeTable(const std::string& path, const std::string& name, const std::vector<std::string>& wanted,
               const std::vector<RowFilter>& rows, std::FILE* file, std::string& error) {
    uint64_t pages = 0;
    MdbPtr mdb = openDatabase(path, pages, error);
    if (!mdb) return 1;
    MdbHandle* m = mdb.get();
    MdbCatalogEntry* entry = nullptr;
    for (MdbCatalogEntry* e : userTables(m, pages, error))
        if (lower(e->object_name) == lower(name)) entry = e;
    if (!error.empty()) return 1;
    if (!entry) {
        error = "there is no table " + name;
        return 1;
    }
    TablePtr table = readDefinition(entry, pages, error);
    if (!table || !checkUsageMap(m, table.get(), pages, error)) return 1;
    MdbTableDef* t = table.get();
    if (t->num_cols == 0) {
        error = "table " + name + " has no columns; the file is damaged";
        return 1;
    }

    Output out(file);
    std::string& buf = out.buffer();
    buf.append(jetwire::Magic, 4);
    jetwire::putU32(buf, t->num_cols);
    std::vector<MdbColumn*> columns;
    std::vector<bool> included;
    for (unsigned i = 0; i < t->num_cols; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
        columns.push_back(col);
        included.push_back(wanted.empty() ||
                           std::find(wanted.begin(), wanted.end(), lower(col->name)) != wanted.end());
    }
    if (!columns.empty() && std::find(included.begin(), included.end(), true) == included.end())
        included[0] = true;  // a table keeps one column, so its rows can still be counted
    for (unsigned i = 0; i < t->num_cols; ++i) {
        jetwire::putBlob(buf, columns[i]->name, std::strlen(columns[i]->name));
        buf.push_back(char(columns[i]->col_type));
        buf.push_back(char(included[i] ? 1 : 0));
    }

    const RowFilter* filter = nullptr;
    const int key = filterColumn(columns, rows, filter);
    std::vector<MdbField> fields(t->num_cols + 1);
    std::optional<KeyPeek> peek;
    std::function<bool(unsigned, size_t)> passOver;
    if (key >= 0) {
        peek.emplace(t, columns, key, *filter);
        passOver = [&](unsigned start, size_t size) { return peek->unwanted(start, size); };
    }
    const auto writeRow = [&] {
        // The key is looked at before anything else of the row is decoded.
        if (key >= 0) {
            const MdbField& f = fields[size_t(key)];
            if (!keyWanted(m, columns[size_t(key)], f.is_null, f.start, *filter)) return true;
        }
        buf.push_back(jetwire::RowMark);
        for (unsigned i = 0; i < t->num_cols; ++i)
            if (included[i] && !writeValue(m, columns[i], fields[i], buf, error)) {
                error = "table " + name + ": " + error;
                return false;
            }
        if (out.flushIfFull()) return true;
        error = "cannot hand over the rows of table " + name;
        return false;
    };
    if (walkRows(t, pages, fields, writeRow, passOver, error) != Walk::Done) {
        out.flush();
        return 1;
    }
    buf.push_back(jetwire::EndMark);
    return out.flush() ? 0 : 1;
}

}  // namespace jetreader
