#pragma once
// QR pictures: a text drawn as a QR code into a Windows bitmap file (libqrencode behind it).
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta {

/// How a QR picture looks: its size in pixels and its colours (0x00BBGGRR).
struct QrLooks {
    int width = 270, height = 270;
    std::uint32_t bar = 0x0066CC00;   // the modules
    std::uint32_t back = 0x00FFFFFF;  // the quiet zone and the light modules
};

/// The bytes of a 24-bit bitmap file showing `text` (its bytes as they are) as a QR code with a
/// quiet zone, scaled to whole pixels per module and centred. Empty when there is no code to draw:
/// an empty text, or one beyond what a QR code holds.
std::string draw_qr_bitmap(std::string_view text, const QrLooks& looks = {});

}  // namespace corvanta
