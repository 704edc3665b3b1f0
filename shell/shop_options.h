#pragma once
// The shop's options: "config_p.ini", section 程序配置, held while the program runs by the option
// controls of CashierWindow.
#include <string>
#include <string_view>

#include "platform/ui/form.h"

namespace corvanta {

/// Reads every key into its control (texts as read, options ticked only for exactly "1", the
/// printer index as an integer selection).
void load_shop_options(Window& cashier);

/// Writes every control back, in one replacement of the file. False when the file could not be
/// written.
bool save_shop_options(Window& cashier);

/// Line breaks of multi-line option texts, encoded so that one INI line holds them, and back.
std::string encode_option_text(std::string_view text);
std::string decode_option_text(std::string_view stored);

}  // namespace corvanta
