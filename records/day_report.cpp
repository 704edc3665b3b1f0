/*
 * Builds the end-of-day report. day_report reads the day's rows of the signed-in shop from the
 * bill book, handling events while it reads, adds the print time and the shop's last
 * reconciliation, and hands both to day_report_body. The body tallies amounts in fen per channel
 * and kind, then joins the labelled lines. The result is framed as a full receipt.
 */
#include "records/day_report.h"

#include <memory>

#include "common/date_time_text.h"
#include "platform/ui/runtime.h"
#include "records/bill_book.h"
#include "records/bill_stats.h"
#include "records/receipts.h"
#include "records/reconciliation.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

using reconciliation::fen_to_yuan_text;

constexpr const char* kLineEnd = "\r\n";

// Counts every row it is given but sums only amounts yuan_to_fen can read; for "12.50" and "abc"
// it holds count 2, fen 1250, unreadable 1.
struct Tally {
    int count = 0;
    std::int64_t fen = 0;
    int unreadable = 0;  // rows whose amount is no number: counted, not summed

    void add(const std::string& amount) {
        ++count;
        if (const auto f = reconciliation::yuan_to_fen(amount))
            fen += *f;
        else
            ++unreadable;
    }
    std::string text() const {
        std::string t = std::to_string(count) + "笔 " + fen_to_yuan_text(fen) + "元";
        if (unreadable) t += "（" + std::to_string(unreadable) + "笔金额无法读取）";
        return t;
    }
};

struct ChannelTally {
    Tally barcode, qr, refunds;
    // Net in fen is barcode plus QR payments minus refunds, so 1000 + 500 - 300 gives 1200; 未知
    // rows never enter it.
    std::int64_t net() const { return barcode.fen + qr.fen - refunds.fen; }
};

}  // namespace

std::string day_report_body(const std::vector<LocalBillRow>& rows, const DayReportContext& c) {
    ChannelTally wechat, alipay;
    Tally open;
    std::vector<const LocalBillRow*> open_rows;
    for (const LocalBillRow& r : rows) {
        // The body filters by day and shop again, so it may be given rows of any day or shop.
        if (r.date != c.day || r.shop != c.shop) continue;
        // A row whose API matches neither channel name is dropped entirely, even from the 未知 list.
        ChannelTally* channel = r.api == bill_api_name(BillChannel::Wechat)   ? &wechat
                                : r.api == bill_api_name(BillChannel::Alipay) ? &alipay
                                                                              : nullptr;
        if (!channel) continue;
        // A 成功 row of kind 商户刷卡 counts as barcode; a 成功 row of any other kind counts as QR.
        if (r.state == "成功")
            (r.kind == "商户刷卡" ? channel->barcode : channel->qr).add(r.amount);
        if (r.state == "退款") channel->refunds.add(r.amount);
        // 未知 rows of both channels share one tally, and each is also listed below the totals.
        if (r.state == "未知") {
            open.add(r.amount);
            open_rows.push_back(&r);
        }
    }
    std::vector<std::string> lines = {
        "日 结 报 表",
        "操 作 员：" + c.shop,
        "营业日期：" + c.day,
    };
    for (const auto& [name, t] :
         {std::pair<const char*, const ChannelTally&>{"微信", wechat}, {"支付宝", alipay}}) {
        lines.push_back(std::string(name) + "刷卡：" + t.barcode.text());
        lines.push_back(std::string(name) + "扫码：" + t.qr.text());
        lines.push_back(std::string(name) + "退款：" + t.refunds.text());
        lines.push_back(std::string(name) + "净额：" + fen_to_yuan_text(t.net()) + "元");
    }
    lines.push_back("合计净额：" + fen_to_yuan_text(wechat.net() + alipay.net()) + "元");
    lines.push_back("未知订单：" + open.text());
    for (const LocalBillRow* r : open_rows)
        lines.push_back("  " + r->api + " " + r->order_no + " " + r->amount + "元");
    lines.push_back("最后对账：" + (c.last_reconciled.empty() ? "未对账" : c.last_reconciled));
    lines.push_back("打印时间：" + c.printed_at);

    std::string body;
    for (const std::string& line : lines) body += (body.empty() ? "" : kLineEnd) + line;
    return body;
}

std::string day_report(const std::string& day) {
    const std::shared_ptr<BillStore> store = local_bill_store();
    if (!store) return {};
    const std::string& shop = shared_state().shop.account;
    std::vector<LocalBillRow> rows;
    // Only five columns are read; date and shop come from the filter, which fixes them.
    const bool read = store->scan(
        {{BillColumn::Date, day}, {BillColumn::Shop, shop}},
        {BillColumn::Kind, BillColumn::OrderNo, BillColumn::Amount, BillColumn::State,
         BillColumn::Api},
        [&](const BillCells& cells) {
            LocalBillRow r;
            r.date = day;
            r.shop = shop;
            r.kind = cells[0].value_or("");
            r.order_no = cells[1].value_or("");
            r.amount = cells[2].value_or("");
            r.state = cells[3].value_or("");
            r.api = cells[4].value_or("");
            rows.push_back(std::move(r));
        },
        pump_events);
    // A failed read returns empty, like a closed book, rather than a partial report.
    if (!read) return {};
    DayReportContext c{day, shop, "",
                       local_time_format(runtime().now_ms() / 1000, "%Y-%m-%d %H:%M:%S")};
    // With no reconciliation yet, last_reconciled stays empty and the body prints 未对账.
    if (const std::optional<ReconciledDay> last = store->last_reconciled(shop))
        c.last_reconciled = last->at + "（" + last->api + " " + last->day + "）";
    return frame_receipt(day_report_body(rows, c), ReceiptForm::Full);
}

}  // namespace corvanta
