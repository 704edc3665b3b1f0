#include "payments/payment_steps.h"

#include "common/number_text.h"
#include "payments/customer_qr_window.h"
#include "payments/page_statistics.h"
#include "platform/services/bill_store.h"
#include "platform/services/files.h"
#include "platform/services/qr_picture.h"
#include "records/bill_book.h"
#include "records/receipts.h"
#include "shared/program_files.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "shared/shop_options.h"

namespace corvanta {
namespace {

/// The page's picture boxes show the idle picture (no code) or the QR picture box with `picture`
/// (a file's full path; empty shows an empty box).
void show_code_on_page(const names::cashier::PaymentPage& page, bool code,
                       const std::string& picture = {}) {
    Window& w = cashier_window();
    Control& qr = w[page.qr_picture];
    // Set empty first: a picture set to the name it has already is not shown again, and every
    // payment writes its code under the same name.
    qr.set_pictures({});
    qr.set_pictures({picture, "", "", ""});
    qr.set_visible(code);
    w[page.idle_picture].set_visible(!code);
}

}  // namespace

PaymentStart start_payment_row(const names::cashier::PaymentPage& page) {
    Window& w = cashier_window();
    PaymentStart p;
    p.account = shared_state().shop.account;
    p.row = w[page.bill_list].add_row({p.account, "-", "-", "-", "-", "-", "-", "-"});
    p.amount = w[page.amount].text();
    p.goods = w[page.goods].text();
    p.out_trade_no = p.account + "-" + w[page.attach].text();
    return p;
}

void write_list_cells(const names::cashier::PaymentPage& page, int row,
                      std::initializer_list<ListCellText> cells) {
    Control& list = cashier_window()[page.bill_list];
    for (const ListCellText& c : cells) list.set_cell(row, c.column, c.text);
}

void book_payment_row(BillChannel channel, const PaymentBooking& b, const std::string& date) {
    const ShopContext& shop = shared_state().shop;
    add_local_bill_row({b.kind, date.empty() ? shop.business_date : date, shop.merchant_name,
                        shop.account, b.transaction_no, b.order_no, b.amount, b.payer, b.time,
                        b.discount, b.state, b.remark, bill_api_name(channel)});
}

JournalTrace trace_payment(BillChannel channel, const char* kind, const PaymentStart& p) {
    return JournalTrace(JournalAsk{channel, kind, p.out_trade_no, p.amount, {}, p.goods});
}

JournalTrace trace_refund(BillChannel channel, const std::string& number, const std::string& amount,
                          const std::string& request_no) {
    return JournalTrace(JournalAsk{channel, kRefundEntry, number, amount, request_no, {}});
}

std::string asked_yuan(const std::string& amount) {
    return number_text(text_to_number(amount));
}

void wait_before_next_query(double ms) {
    wait_processing_events(ms);
    pump_events();
}

void show_payment_code(const names::cashier::PaymentPage& page, const char* file,
                       const std::string& text) {
    const std::string path = program_path(file);
    const std::string bitmap = draw_qr_bitmap(text);
    const bool written = !bitmap.empty() && replace_file(path, bitmap);
    const std::string shown = written ? path : std::string();
    show_code_on_page(page, true, shown);
    if (options::show_customer_window()) open_customer_qr_window(shown);
    if (written) {
        if (const auto bytes = read_whole_file(path)) print_qr_picture(*bytes);
    }
}

void show_idle_picture(const names::cashier::PaymentPage& page) {
    show_code_on_page(page, false);
}

void ready_for_next_payment(const names::cashier::PaymentPage& page, BillChannel channel,
                            ScanBox scan_box) {
    Window& w = cashier_window();
    Control& amount = w[page.amount];
    amount.set_text("");
    w.set_focus(&amount);
    if (scan_box == ScanBox::Used) {
        // Only once the focus has left it: a whole-number box rewrites the text it loses the
        // focus with, and the placeholder would read as 0 and be emptied.
        Control& scan = w[page.scan];
        scan.set_text(kScanBoxPlaceholder);
        scan.set_enabled(false);
    }
    show_bill_statistics(channel);
}

}  // namespace corvanta
