#include "shared/shop_options.h"

#include "common/number_text.h"
#include "shared/shared_routines.h"

namespace corvanta::options {
namespace {

bool ticked(const char* option) {
    return cashier_window()[option].checked();
}

}  // namespace

ReceiptTexts receipt_texts() {
    const Window& cashier = cashier_window();
    return {cashier["print_1"].text(), cashier["print_2"].text(), cashier["print_3"].text(),
            cashier["print_4"].text(), cashier["print_5"].text()};
}

std::int64_t receipt_copies() {
    return text_to_integer(cashier_window()["print_6"].text());
}

bool print_receipts() {
    return ticked("print_ok");
}

bool print_qr_pictures() {
    return ticked("print_ok_sm");
}

bool hand_typing_allowed() {
    return ticked("text_in");
}

bool announce_amounts() {
    return ticked("sys_sound");
}

bool use_local_bill() {
    return ticked("local_bill");
}

}  // namespace corvanta::options
