#pragma once
// The printer list and choice on the settings page: the print queues in 组合框_选择打印机, the
// print toggle btn_print_ok, and the two printer names of CashierSettings.
#include "platform/ui/form.h"

namespace corvanta {

/// Replaces the items of `combo` with the names of the print queues. When the print system does
/// not answer, says "枚举打印机失败" in the system's message box and leaves the list empty.
void fill_printer_list(Control& combo);

/// The window set-up's part: the default printer's name, the list, the saved choice of
/// "config_p.ini" selected, and the chosen printer's name taken from the list.
void load_printer_choice(Window& cashier);

/// Click of btn_print_ok: switches receipt printing off, or on (list refreshed, saved choice
/// selected again).
void toggle_printing(Window& cashier);

/// Item chosen in 组合框_选择打印机: takes the shown name as the chosen printer.
void take_chosen_printer(Window& cashier);

/// Binds the printing handlers of CashierWindow: btn_print_ok, the printer list's choice,
/// 测试打印, and the preview refresh on every change of print_1 .. print_5.
void attach_printing_handlers(Window& cashier);

}  // namespace corvanta
