/*
 * Builds a complete uncompressed 24-bit bitmap in memory: a 54-byte header (14 file bytes, then 40
 * info bytes), followed by the rows, written bottom row first, each padded to a 4-byte boundary.
 */
#include "platform/services/bitmap.h"

#include "common/little_endian.h"

namespace corvanta {

std::string encode_bmp24(int width, int height, const std::vector<std::uint32_t>& pixels) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // Rows are rounded up to a multiple of four bytes: width 5 gives 15 bytes, and (15 + 3) & ~3 =
    // 16.
    const std::uint32_t row_bytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t image_bytes = row_bytes * static_cast<std::uint32_t>(height);
    std::string out;
    out.reserve(54 + image_bytes);
    out += "BM";
    put_le32(out, 54 + image_bytes);
    put_le32(out, 0);
    put_le32(out, 54);
    put_le32(out, 40);  // BITMAPINFOHEADER
    put_le32(out, static_cast<std::uint32_t>(width));
    put_le32(out, static_cast<std::uint32_t>(height));
    put_le16(out, 1);
    put_le16(out, 24);
    put_le32(out, 0);  // no compression
    put_le32(out, image_bytes);
    put_le32(out, 2835);  // 72 dpi
    put_le32(out, 2835);
    put_le32(out, 0);
    put_le32(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        std::uint32_t written = 0;
        for (int x = 0; x < width; ++x) {
            // at() throws std::out_of_range when pixels holds fewer than width × height values.
            std::uint32_t c = pixels.at(static_cast<std::size_t>(y) * width + x);
            out += static_cast<char>((c >> 16) & 0xFF);  // blue
            out += static_cast<char>((c >> 8) & 0xFF);   // green
            out += static_cast<char>(c & 0xFF);          // red
            written += 3;
        }
        // Pads each row out to row_bytes with zero bytes: one byte for width 5.
        for (; written < row_bytes; ++written) out += '\0';
    }
    return out;
}

}  // namespace corvanta
