#pragma once
// Which printer receipts and QR pictures go to: the print queues listed in 组合框_选择打印机 for
// the cashier to pick from, the saved choice of "config_p.ini", and the chosen printer's name in
// CashierSettings.
#include "platform/ui/form.h"

namespace corvanta {

/// Replaces the items of `combo` with the names of the print queues. When the print system does
/// not answer, says "枚举打印机失败" in the system's message box and leaves the list empty.
void fill_printer_list(Control& combo);

/// Lists the print queues in `combo` again and selects the saved choice of "config_p.ini", read
/// afresh: past the end of the list the last printer, below 0 or in an empty list none. Raises no
/// item-chosen event; the chosen printer stays.
void list_printers_with_saved_choice(Control& combo);

/// Takes the printer that `combo` shows as the one receipts go to (none shown: the current
/// default).
void take_shown_printer(const Control& combo);

/// The window set-up's part: the list, the saved choice of "config_p.ini" selected, and the chosen
/// printer's name taken from the list.
void load_printer_choice(Window& cashier);

}  // namespace corvanta
