#include "records/bill_stats.h"

#include <string>
#include <vector>

#include "records/bill_book.h"
#include "records/shared_book.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

BillFigures figures_of(const BillSummary& all, const BillSummary& paid,
                       const BillSummary& refunded) {
    auto amount = [](const BillSummary& s) { return s.amount_sum.empty() ? "0" : s.amount_sum; };
    return {all.count, paid.count, amount(paid), refunded.count, amount(refunded)};
}

}  // namespace

const char* bill_api_name(BillChannel channel) {
    return channel == BillChannel::Wechat ? "微信" : "支付宝";
}

// Channel C of the signed-in shop A, business day D. Six summaries, all from one read of the
// shop's rows of that channel: all rows, 成功 rows, 退款 rows, then the same three for day D. They
// are kept for the next refresh, which after a payment reads only the payment's own row.
ChannelFigures channel_figures(BillChannel channel, FiguresScope scope,
                               const std::function<void()>* fresher) {
    static KeptBillSummaries kept[2];
    static KeptSharedSummaries shop_kept[2];
    const std::string account = shared_state().shop.account;
    const std::string day = shared_state().shop.business_date;

    const BillCondition api{BillColumn::Api, bill_api_name(channel)};
    const BillCondition paid{BillColumn::State, "成功"};
    const BillCondition refunded{BillColumn::State, "退款"};
    const BillCondition today{BillColumn::Date, day};
    const BillFilter criteria = {api, {BillColumn::Shop, account}};
    const std::vector<BillFilter> narrower = {{},      {paid},        {refunded},
                                              {today}, {today, paid}, {today, refunded}};
    const int k = channel == BillChannel::Wechat ? 0 : 1;
    const std::vector<BillSummary> s = kept[k].summarise(criteria, narrower);
    if (scope == FiguresScope::Shop) {
        const auto shop = fresher ? shop_kept[k].at_once(criteria, narrower, s, *fresher)
                                  : shop_kept[k].summarise(criteria, narrower, s);
        if (shop)
            return {figures_of((*shop)[0], (*shop)[1], (*shop)[2]),
                    figures_of((*shop)[3], (*shop)[4], (*shop)[5]), true};
    }
    return {figures_of(s[0], s[1], s[2]), figures_of(s[3], s[4], s[5]), false};
}

}  // namespace corvanta
