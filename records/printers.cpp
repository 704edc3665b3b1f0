/*
 * Lists the print queues with the saved choice placed among them, and stores the cashier's pick in
 * the shared settings that every print job reads its printer from.
 */
#include "records/printers.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/services/printing.h"
#include "platform/ui/runtime.h"
#include "shared/shared_state.h"
#include "shared/shop_options.h"

namespace corvanta {

PrinterList list_printers_with_saved_choice() {
    const std::int64_t saved = options::saved_printer_choice();
    PrinterList list;
    std::optional<std::vector<std::string>> names = print_service().destinations();
    if (!names)
        runtime().system_message_box("枚举打印机失败", "信息：");
    else
        list.names = std::move(*names);
    const auto count = static_cast<std::int64_t>(list.names.size());
    // A saved 7 with three queues picks index 2, the last; a negative saved value or no queues
    // leaves -1.
    if (saved >= 0 && count > 0)
        list.saved_choice = static_cast<int>(saved < count ? saved : count - 1);
    return list;
}

void choose_printer(const std::string& name) {
    shared_state().settings.chosen_printer_name = name;
}

}  // namespace corvanta
