#include "platform/services/qr_picture.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/services/bitmap.h"
#include "platform/services/loaded_library.h"

namespace corvanta {
namespace {

// Readers want four light modules around the code.
constexpr int kQuietModules = 4;

// libqrencode, opened at the first code drawn: a program that shows no code never loads it.
struct Qrencode {
    decltype(&::QRcode_encodeData) QRcode_encodeData;
    decltype(&::QRcode_free) QRcode_free;
};

/// Null when libqrencode is not installed, and then no code is drawn.
const Qrencode* qrencode_library() {
    static const std::optional<Qrencode> functions =
        open_library<Qrencode>("libqrencode.so.4", [](void* library, Qrencode& f) {
            return CORVANTA_FIND_FUNCTION(library, f, QRcode_encodeData) &&
                   CORVANTA_FIND_FUNCTION(library, f, QRcode_free);
        });
    return functions ? &*functions : nullptr;
}

struct CodeDeleter {
    const Qrencode* f;
    void operator()(QRcode* code) const { f->QRcode_free(code); }
};

}  // namespace

std::string draw_qr_bitmap(std::string_view text, const QrLooks& looks) {
    if (text.empty() || looks.width <= 0 || looks.height <= 0) return {};
    const Qrencode* f = qrencode_library();
    if (!f) return {};
    // Medium error correction: a screen glare or a worn receipt still reads.
    std::unique_ptr<QRcode, CodeDeleter> code(
        f->QRcode_encodeData(static_cast<int>(text.size()),
                             reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M),
        CodeDeleter{f});
    if (!code) return {};

    const int modules = code->width + 2 * kQuietModules;
    const int scale = std::min(looks.width, looks.height) / modules;
    if (scale < 1) return {};  // a code this dense cannot be drawn at this size
    const int left = (looks.width - code->width * scale) / 2;
    const int top = (looks.height - code->width * scale) / 2;

    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(looks.width) * looks.height,
                                      looks.back);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (!(code->data[y * code->width + x] & 1)) continue;
            for (int dy = 0; dy < scale; ++dy) {
                std::uint32_t* row =
                    &pixels[static_cast<std::size_t>(top + y * scale + dy) * looks.width + left +
                            x * scale];
                std::fill(row, row + scale, looks.bar);
            }
        }
    }
    return encode_bmp24(looks.width, looks.height, pixels);
}

}  // namespace corvanta
