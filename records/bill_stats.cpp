#include "records/bill_stats.h"

#include <string>

#include "names/cashier_window.h"
#include "platform/ui/runtime.h"
#include "records/bill_book.h"
#include "shared/shared_state.h"
#include "shared/shop_options.h"

namespace corvanta {
namespace {

// One grid: channel C of the signed-in shop A, business day D. Six summaries, all from one read of
// the shop's rows of that channel:
//   all rows, 成功 rows, 退款 rows, then the same three for day D.
// The page's first five figures hold the totals (orders, successes, paid amount, refunds, refunded
// amount), the next five the same for the day.
void refresh_bill_stats(const std::string& channel, const names::cashier::PaymentPage& page) {
    if (!options::use_local_bill()) return;
    const std::string account = shared_state().shop.account;
    const std::string day = shared_state().shop.business_date;

    const BillCondition paid{BillColumn::State, "成功"};
    const BillCondition refunded{BillColumn::State, "退款"};
    const BillCondition today{BillColumn::Date, day};
    const std::vector<BillSummary> figures =
        summarise_bills({{BillColumn::Api, channel}, {BillColumn::Shop, account}},
                        {{}, {paid}, {refunded}, {today}, {today, paid}, {today, refunded}});

    // Labels are written only now, all together: a refresh that started later (from an event
    // handled during this one's read) and ended earlier is overwritten by this one. The window may
    // have gone meanwhile.
    Window* grid = runtime().find_window(names::cashier::kWindow);
    if (!grid) return;
    auto amount = [](const BillSummary& s) { return s.amount_sum.empty() ? "0" : s.amount_sum; };
    for (int column = 0; column < 2; ++column) {
        const BillSummary& all = figures[3 * column];
        const BillSummary& paid_rows = figures[3 * column + 1];
        const BillSummary& refund_rows = figures[3 * column + 2];
        const std::string texts[5] = {
            std::to_string(all.count), std::to_string(paid_rows.count),
            amount(paid_rows),         std::to_string(refund_rows.count),
            amount(refund_rows),
        };
        for (int row = 0; row < 5; ++row)
            (*grid)[page.figures[5 * column + row]].set_text(texts[row]);
    }
}

}  // namespace

void refresh_wechat_bill_stats() {
    refresh_bill_stats("微信", names::cashier::kWechatPage);
}

void refresh_alipay_bill_stats() {
    refresh_bill_stats("支付宝", names::cashier::kAlipayPage);
}

void attach_bill_handlers(Window& cashier) {
    cashier[names::cashier::kWechatPage.refresh_statistics].on_click = refresh_wechat_bill_stats;
    cashier[names::cashier::kAlipayPage.refresh_statistics].on_click = refresh_alipay_bill_stats;
}

}  // namespace corvanta
