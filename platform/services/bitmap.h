#pragma once
// Windows bitmap files, the picture format the program writes (stripes, QR codes).
#include <cstdint>
#include <string>
#include <vector>

namespace corvanta {

/// A 24-bit bottom-up bitmap file of `width` x `height` pixels given row by row from the top as
/// colour values 0x00BBGGRR.
std::string encode_bmp24(int width, int height, const std::vector<std::uint32_t>& pixels);

}  // namespace corvanta
