#include "payments/scan_box.h"

#include <cstddef>

#include "platform/services/settings.h"
#include "platform/ui/runtime.h"
#include "shared/shared_routines.h"

namespace corvanta {
namespace {

/// Whether the scan box's own rules (digits and "-", its length limit) take `c` after `held`
/// characters.
bool scan_box_takes(const Control& box, char32_t c, std::size_t held) {
    const bool scan_character = (c >= U'0' && c <= U'9') || c == U'-';
    return scan_character &&
           (box.max_length() <= 0 || held < static_cast<std::size_t>(box.max_length()));
}

}  // namespace

void ScanBurst::bind() {
    gap_ms_ = setting_number("scanner_burst_gap_ms", 30);
    reset();
}

void ScanBurst::reset() {
    held_.clear();
    last_ms_ = 0;
    started_ = false;
}

bool ScanBurst::hold(const Control& box, const KeyEvent& key) {
    if (key.character == U'\r' || key.character == U'\n') return false;
    // A gap longer than a scanner leaves means a person is typing: what was held is theirs.
    if (started_ && key.time_ms - last_ms_ > gap_ms_) held_.clear();
    started_ = true;
    last_ms_ = key.time_ms;
    if (scan_box_takes(box, key.character, held_.size())) held_ += static_cast<char>(key.character);
    return true;
}

void ScanBurst::admit(Control& box, std::int64_t enter_ms) {
    const bool burst = started_ && enter_ms - last_ms_ <= gap_ms_;
    const std::string code = burst ? held_ : std::string();
    held_.clear();
    started_ = false;
    box.set_text(code);
}

bool refuse_empty_payment_code(const Control& box) {
    if (!box.text().empty()) return false;
    show_message("未读到付款码，请扫描顾客的付款码。");
    return true;
}

// Rows are found where the runtime lays them out, from their tops to their bottoms (a point
// below the last row hits none); columns by their widths from the left edge.
ListCell list_cell_at(Control& list, int x, int y) {
    const int rows = static_cast<int>(list.rows().size());
    if (x < 0) return {};
    ListCell hit;
    for (int row = 0; row < rows && hit.row < 0; ++row) {
        if (runtime().list_row_top(list, row) <= y && y < runtime().list_row_bottom(list, row))
            hit.row = row;
    }
    if (hit.row < 0) return {};
    int right = 0;
    for (std::size_t column = 0; column < list.column_widths().size(); ++column) {
        right += list.column_widths()[column];
        if (x < right) {
            hit.column = static_cast<int>(column);
            return hit;
        }
    }
    return {};
}

}  // namespace corvanta
