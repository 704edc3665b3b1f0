#pragma once
// Whole numbers in the byte order of the file formats the program writes (bitmaps, workbooks).
#include <cstdint>
#include <string>

namespace corvanta {

inline void put_le16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

inline void put_le32(std::string& out, std::uint32_t v) {
    put_le16(out, v & 0xFFFF);
    put_le16(out, v >> 16);
}

}  // namespace corvanta
