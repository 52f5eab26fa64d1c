#pragma once
// The byte stream by which the reader process hands a Jet file's catalogue
// and table rows to the engine. Little-endian throughout.
//
//   catalogue: "ZJR1" u8 jet-version  u32 n
//              n x (text(table name) u32 m  m x (text(column name) u8 jet-type))
//   table:     "ZJR1" u32 n  n x (text(column name) u8 jet-type u8 included)
//              then per row 'R' and one value per included column, and 'E' at the end
//   value:     u8 tag, then i64 | f64 | f64 | text | bytes
//   text, bytes: u32 length and the bytes (text in UTF-8)

#include <cstdint>
#include <string>

namespace jetwire {

constexpr char Magic[4] = {'Z', 'J', 'R', '1'};
constexpr char RowMark = 'R';
constexpr char EndMark = 'E';

enum Tag : uint8_t { Null = 0, Integer = 1, Double = 2, Date = 3, Text = 4, Bytes = 5 };

// Jet column type codes (shared by every Jet version).
enum JetType : uint8_t {
    Bool = 0x01, Byte = 0x02, Int = 0x03, LongInt = 0x04, Money = 0x05, Float = 0x06, DoubleType = 0x07,
    DateTime = 0x08, Binary = 0x09, TextType = 0x0A, Ole = 0x0B, Memo = 0x0C, RepId = 0x0F, Numeric = 0x10,
    Complex = 0x12
};

// The reader process has no Qt, so it reads and writes the stream's numbers
// with these; the program's side uses Qt's endian helpers.
inline uint16_t getU16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t getU32(const unsigned char* p) { return uint32_t(getU16(p)) | uint32_t(getU16(p + 2)) << 16; }
inline void putU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}
inline void putU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}
inline void putBlob(std::string& out, const char* data, size_t len) {
    putU32(out, uint32_t(len));
    out.append(data, len);
}

}  // namespace jetwire
