#include "payments/page_statistics.h"

#include <functional>
#include <string>

#include "names/cashier_window.h"
#include "platform/ui/runtime.h"
#include "records/shared_book.h"
#include "shared/shop_options.h"

namespace corvanta {
namespace {

// Whose figures the grids show while the shop shares a book: the whole shop unless the cashier
// asked for this counter's own.
FiguresScope g_scope = FiguresScope::Shop;

// The first line of a grid says whose rows it counts, once the shop shares a book: 全店 when the
// figures come from the shared book, 本机 when they are this counter's own (asked for, or the
// shared book cannot be reached just now). Without a shared book the line stays as the form has it.
constexpr const char* kShopCaption = "全店订单：       笔 全店当日：       笔";
constexpr const char* kCounterCaption = "本机订单：       笔 本机当日：       笔";

// The page's first five figures hold the totals (orders, successes, paid amount, refunds, refunded
// amount), the next five the same for the business day. The whole shop's figures never hold up
// the cashier: the other counters' sums as last read are shown at once, and the grid is written
// again when a read in the background (`ask`) has brought newer ones.
void show_figures(BillChannel channel, bool ask) {
    if (!options::use_local_bill()) return;
    const bool shared = shared_book_sender() != nullptr;
    const std::function<void()> fresher =
        ask ? std::function<void()>([channel] { show_figures(channel, false); }) : nullptr;
    const ChannelFigures figures =
        channel_figures(channel, shared ? g_scope : FiguresScope::Counter, &fresher);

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
    if (shared)
        (*grid)[page.statistics_captions[0]].set_text(figures.shop_wide ? kShopCaption
                                                                        : kCounterCaption);
}

}  // namespace

void show_bill_statistics(BillChannel channel) {
    show_figures(channel, true);
}

void attach_statistics_buttons(Window& cashier) {
    cashier[names::cashier::kWechatPage.refresh_statistics].on_click = [] {
        show_bill_statistics(BillChannel::Wechat);
    };
    cashier[names::cashier::kAlipayPage.refresh_statistics].on_click = [] {
        show_bill_statistics(BillChannel::Alipay);
    };
    // A click on a grid's first line switches both grids between 全店 and 本机.
    for (const names::cashier::PaymentPage* page :
         {&names::cashier::kWechatPage, &names::cashier::kAlipayPage}) {
        cashier[page->statistics_captions[0]].on_click = [] {
            if (!shared_book_sender()) return;
            g_scope = g_scope == FiguresScope::Shop ? FiguresScope::Counter : FiguresScope::Shop;
            show_bill_statistics(BillChannel::Wechat);
            show_bill_statistics(BillChannel::Alipay);
        };
    }
}

}  // namespace corvanta
