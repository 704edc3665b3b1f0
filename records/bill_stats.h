#pragma once
// The statistics of the local bill book for one payment channel: orders, successful payments and
// refunds of the signed-in shop on that channel, in total and for the business day.
#include <cstdint>
#include <functional>
#include <string>

namespace corvanta {

/// The payment channels the bill book tells apart (its API column).
enum class BillChannel { Wechat, Alipay };

/// What a channel's rows carry in the book's API column: "微信", "支付宝".
const char* bill_api_name(BillChannel channel);

/// One column of a channel's statistics. Counts are -1 when the book is not open or could not be
/// read; amounts are the sums the book gives, "0" when no row was read.
struct BillFigures {
    std::int64_t orders = -1;
    std::int64_t paid = -1;
    std::string paid_amount = "0";
    std::int64_t refunds = -1;
    std::string refunded_amount = "0";
};

/// Whose rows the figures count: this counter's local book (本机), or every counter of the shop in
/// the shared book (全店).
enum class FiguresScope { Counter, Shop };

/// A channel's figures for the signed-in shop.
struct ChannelFigures {
    BillFigures total;
    BillFigures today;       // the business day
    bool shop_wide = false;  // counted over the shared book; false: this counter's own book
};

/// Sums up the channel's rows of the signed-in shop. Only the rows booked since the last time are
/// read when nothing else changed (another shop or business day, a write from elsewhere); else the
/// whole book, handling pending events while it reads. Asked for the whole shop, the other
/// counters' rows are read from the shared book the same way, waiting for it off the UI thread;
/// or, given `fresher`, without waiting: their sums as the last read left them, a read started in
/// the background, and `fresher` run on the UI thread once it has brought newer ones (an empty
/// `fresher`: no read). When no shared book is set, it cannot be reached or nothing was read yet,
/// the local figures come back, with shop_wide false.
ChannelFigures channel_figures(BillChannel channel, FiguresScope scope = FiguresScope::Counter,
                               const std::function<void()>* fresher = nullptr);

}  // namespace corvanta
