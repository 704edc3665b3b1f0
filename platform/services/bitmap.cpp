#include "platform/services/bitmap.h"

namespace corvanta {
namespace {

void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

std::string encode_bmp24(int width, int height, const std::vector<std::uint32_t>& pixels) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    const std::uint32_t row_bytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t image_bytes = row_bytes * static_cast<std::uint32_t>(height);
    std::string out;
    out.reserve(54 + image_bytes);
    out += "BM";
    put32(out, 54 + image_bytes);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);  // BITMAPINFOHEADER
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // no compression
    put32(out, image_bytes);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        std::uint32_t written = 0;
        for (int x = 0; x < width; ++x) {
            std::uint32_t c = pixels.at(static_cast<std::size_t>(y) * width + x);
            out += static_cast<char>((c >> 16) & 0xFF);  // blue
            out += static_cast<char>((c >> 8) & 0xFF);   // green
            out += static_cast<char>(c & 0xFF);          // red
            written += 3;
        }
        for (; written < row_bytes; ++written) out += '\0';
    }
    return out;
}

}  // namespace corvanta
