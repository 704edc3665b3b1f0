#pragma once
// The settings page of CashierWindow (tab page 3): the receipt texts with their live preview and
// the test print, the print toggle and the printer list, the hot-key and local-bill toggles, and
// the maker's notice beside them. Its controls hold the shop's options while the program runs.
#include "platform/ui/form.h"

namespace corvanta {

/// The window set-up's part: every option from "config_p.ini", the printer list and the QR print
/// enabled while receipts are printed, and the saved printer chosen.
void load_settings_page(Window& cashier);

/// The window set-up's part for the printer: the list, the saved choice of "config_p.ini"
/// selected, and the chosen printer's name taken from the list.
void load_printer_choice(Window& cashier);

/// Shows the maker's notice page in 超文本浏览框1 when the server has it (its marker in the page),
/// else the notice shipped in the program folder.
void load_notice_page(Window& cashier);

/// Binds the handlers of the settings page's controls.
void attach_settings_page(Window& cashier);

}  // namespace corvanta
