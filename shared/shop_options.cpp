/*
 * Reads the shop's options straight from CashierWindow's settings controls at each call, through
 * cashier_window(), which throws MissingControl while that window is not open. Only the saved
 * printer choice comes from the options file instead.
 */
#include "shared/shop_options.h"

#include "common/number_text.h"
#include "names/cashier_window.h"
#include "platform/services/ini_file.h"
#include "shared/program_files.h"
#include "shared/shared_routines.h"

namespace corvanta::options {
namespace {

// The tick box's state at the moment of the call, so a change on the settings page counts at once.
bool ticked(const char* option) {
    return cashier_window()[option].checked();
}

}  // namespace

ReceiptTexts receipt_texts() {
    const Window& cashier = cashier_window();
    return {cashier[names::cashier::kReceiptHeading].text(),
            cashier[names::cashier::kReceiptTitle].text(),
            cashier[names::cashier::kReceiptSlogan].text(),
            cashier[names::cashier::kReceiptFooter].text(),
            cashier[names::cashier::kAfterSales].text()};
}

std::int64_t receipt_copies() {
    return text_to_integer(cashier_window()[names::cashier::kCopies].text());
}

bool print_receipts() {
    return ticked(names::cashier::kPrintReceipts);
}

bool print_qr_pictures() {
    return ticked(names::cashier::kPrintQrCode);
}

bool show_customer_window() {
    return ticked(names::cashier::kQrCodeToPosDisplay);
}

bool hand_typing_allowed() {
    return ticked(names::cashier::kTypedCodes);
}

bool announce_amounts() {
    return ticked(names::cashier::kAnnounceAmounts);
}

bool use_local_bill() {
    return ticked(names::cashier::kLocalBill);
}

bool auto_reconcile() {
    return ticked(names::cashier::kAutoReconcile);
}

std::int64_t saved_printer_choice() {
    // Read from the file, not the printer list, so a pick not yet saved does not show here.
    return text_to_integer(ini_read(options_file_path(), kOptionsSection, kPrinterChoiceKey));
}

}  // namespace corvanta::options
