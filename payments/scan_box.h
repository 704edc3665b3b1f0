#pragma once
// What the payment pages' scan boxes and bill lists share: the scanner's burst that a scan box
// lets through while hand typing is off, the refusal of an empty payment code, and the cell under a
// point of a bill list.
#include <cstdint>
#include <string>

#include "platform/ui/form.h"

namespace corvanta {

/// The characters a scan box has held back while `text_in` is off. Each scan box keeps its own.
/// Characters are never typed into the box: they are held, and only a scanner's burst (each at
/// most the setting scanner_burst_gap_ms after the one before, the closing Enter too) goes into the
/// box when its Enter arrives; anything typed by hand is dropped.
class ScanBurst {
  public:
    /// Reads the gap setting (when the page is bound) and drops what is held.
    void bind();
    /// Drops what is held.
    void reset();
    /// Character event of the box while hand typing is off; true swallows the character (all but
    /// Enter are swallowed).
    bool hold(const Control& box, const KeyEvent& key);
    /// At Enter: the box takes the burst that this Enter ends, or is emptied.
    void admit(Control& box, std::int64_t enter_ms);

  private:
    std::string held_;
    std::int64_t last_ms_ = 0;  // arrival of the last character
    bool started_ = false;
    std::int64_t gap_ms_ = 30;
};

/// At Enter in a scan box whose payment is about to start: an Enter with nothing scanned is
/// refused on screen ("未读到付款码，请扫描顾客的付款码。") and nothing is sent; true then.
bool refuse_empty_payment_code(const Control& box);

struct ListCell {
    int row = -1, column = -1;
};

/// The row and column of `list` under x, y of its client area; -1 for both when none is there.
ListCell list_cell_at(Control& list, int x, int y);

}  // namespace corvanta
