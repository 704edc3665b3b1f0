#pragma once
// Which printer receipts and QR pictures go to: the print queues the cashier picks from, the saved
// choice among them, and the chosen printer's name in CashierSettings.
#include <string>
#include <vector>

namespace corvanta {

/// The print queues to pick from and the saved choice among them.
struct PrinterList {
    std::vector<std::string> names;  // empty when the print system does not answer
    int saved_choice = -1;           // index into `names`; -1: none
};

/// Reads the saved choice of "config_p.ini" afresh, then lists the print queues and places the
/// choice in the list: past its end the last printer, below 0 or in an empty list none. When the
/// print system does not answer, says "枚举打印机失败" in the system's message box and gives an
/// empty list.
PrinterList list_printers_with_saved_choice();

/// Receipts and QR pictures go to the printer named `name` from now on (empty: the current
/// default).
void choose_printer(const std::string& name);

}  // namespace corvanta
