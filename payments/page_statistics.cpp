#include "payments/page_statistics.h"

#include <string>

#include "names/cashier_window.h"
#include "platform/ui/runtime.h"
#include "shared/shop_options.h"

namespace corvanta {

// The page's first five figures hold the totals (orders, successes, paid amount, refunds, refunded
// amount), the next five the same for the business day.
void show_bill_statistics(BillChannel channel) {
    if (!options::use_local_bill()) return;
    const ChannelFigures figures = channel_figures(channel);

    // Labels are written only now, all together: a refresh that started later (from an event
    // handled during this one's read) and ended earlier is overwritten by this one. The window may
    // have gone meanwhile.
    Window* grid = runtime().find_window(names::cashier::kWindow);
    if (!grid) return;
    const names::cashier::PaymentPage& page =
        channel == BillChannel::Wechat ? names::cashier::kWechatPage : names::cashier::kAlipayPage;
    int figure = 0;
    for (const BillFigures& column : {figures.total, figures.today}) {
        for (const std::string& text :
             {std::to_string(column.orders), std::to_string(column.paid), column.paid_amount,
              std::to_string(column.refunds), column.refunded_amount})
            (*grid)[page.figures[figure++]].set_text(text);
    }
}

void attach_statistics_buttons(Window& cashier) {
    cashier[names::cashier::kWechatPage.refresh_statistics].on_click = [] {
        show_bill_statistics(BillChannel::Wechat);
    };
    cashier[names::cashier::kAlipayPage.refresh_statistics].on_click = [] {
        show_bill_statistics(BillChannel::Alipay);
    };
}

}  // namespace corvanta
