#include "records/printers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/number_text.h"
#include "platform/services/ini_file.h"
#include "platform/services/printing.h"
#include "platform/ui/runtime.h"
#include "records/receipts.h"
#include "shared/cashier_looks.h"
#include "shared/program_files.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

constexpr const char* kPrinterList = "组合框_选择打印机";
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

void load_printer_choice(Window& cashier) {
    Control& combo = cashier[kPrinterList];
    const std::int64_t saved = saved_printer_index();
    CashierSettings& settings = shared_state().settings;
    settings.default_printer_name = print_service().default_destination();
    fill_printer_list(combo);
    select_saved_printer(combo, saved);
    settings.chosen_printer_name = shown_printer(combo);
}

void toggle_printing(Window& cashier) {
    Control& print_ok = cashier["print_ok"];
    Control& combo = cashier[kPrinterList];
    Control& qr_print = cashier["print_ok_sm"];
    Control& qr_toggle = cashier["btn_print_ok_sm"];
    if (print_ok.checked()) {
        // The printer names stay: switching on again selects the saved choice but prints on the
        // last one taken.
        print_ok.set_checked(false);
        show_switch(cashier["btn_print_ok"], false);
        combo.set_value(-1);
        combo.set_enabled(false);
        qr_print.set_enabled(false);
        qr_print.set_checked(false);
        qr_toggle.set_enabled(false);
        show_switch(qr_toggle, false);
        return;
    }
    print_ok.set_checked(true);
    combo.set_enabled(true);
    qr_print.set_enabled(true);
    qr_toggle.set_enabled(true);
    show_switch(cashier["btn_print_ok"], true);
    const std::int64_t saved = saved_printer_index();
    shared_state().settings.default_printer_name = print_service().default_destination();
    // Printers added since the window opened appear now.
    fill_printer_list(combo);
    select_saved_printer(combo, saved);
}

void take_chosen_printer(Window& cashier) {
    Control& combo = cashier[kPrinterList];
    if (combo.value() == -1) {
        combo.set_enabled(false);
        cashier["print_ok"].set_checked(false);
    }
    shared_state().settings.chosen_printer_name = shown_printer(combo);
}

void attach_printing_handlers(Window& cashier) {
    Window* w = &cashier;
    cashier["btn_print_ok"].on_click = [w] { toggle_printing(*w); };
    cashier[kPrinterList].on_click = [w] { take_chosen_printer(*w); };
    cashier["测试打印"].on_click = [w] { print_receipt((*w)["预览效果"].text()); };
    for (const char* box : {"print_1", "print_2", "print_3", "print_4", "print_5"})
        cashier[box].on_change = [] { update_receipt_preview(); };
}

}  // namespace corvanta
