#include "records/printers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/number_text.h"
#include "names/cashier_window.h"
#include "platform/services/ini_file.h"
#include "platform/services/printing.h"
#include "platform/ui/runtime.h"
#include "shared/program_files.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

constexpr const char* kSavedChoiceKey = "打印机器选择项";

/// The saved choice, read afresh from "config_p.ini" (empty or not a number: the first printer).
std::int64_t saved_printer_index() {
    return text_to_integer(ini_read(options_file_path(), kOptionsSection, kSavedChoiceKey));
}

/// Selects the saved choice: past the end of the list the last printer, below 0 or in an empty
/// list none. Raises no item-chosen event.
void select_saved_printer(Control& combo, std::int64_t index) {
    const auto count = static_cast<std::int64_t>(combo.items().size());
    if (index < 0 || count == 0)
        combo.set_value(-1);
    else
        combo.set_value(static_cast<int>(index < count ? index : count - 1));
}

/// The text the list shows: its selected item, or nothing.
std::string shown_printer(const Control& combo) {
    const int index = combo.value();
    const auto& items = combo.items();
    return index >= 0 && index < static_cast<int>(items.size()) ? items[index] : std::string();
}

}  // namespace

void fill_printer_list(Control& combo) {
    combo.set_items({});
    std::optional<std::vector<std::string>> names = print_service().destinations();
    if (!names) {
        runtime().system_message_box("枚举打印机失败", "信息：");
        return;
    }
    combo.set_items(std::move(*names));
}

void list_printers_with_saved_choice(Control& combo) {
    const std::int64_t saved = saved_printer_index();
    fill_printer_list(combo);
    select_saved_printer(combo, saved);
}

void take_shown_printer(const Control& combo) {
    shared_state().settings.chosen_printer_name = shown_printer(combo);
}

void load_printer_choice(Window& cashier) {
    Control& combo = cashier[names::cashier::kPrinterChoice];
    list_printers_with_saved_choice(combo);
    take_shown_printer(combo);
}

}  // namespace corvanta
