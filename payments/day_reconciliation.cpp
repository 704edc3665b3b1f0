/*
 * Reconciles one day of one channel's local bill book against its provider. reconcile_day
 * downloads WeChat's statement for days before the business date, and read_statement turns it into
 * a ProviderDay of payments and refunds. reconcile_with gathers the book's rows for the day,
 * queries orders the provider leaves open, and compares both through reconciliation::reconcile. It
 * writes settled and booked rows back in one store call and exports the day's differences to a
 * workbook. Differences are kept per day and channel for the run, so a day's workbook holds every
 * channel reconciled so far.
 */
#include "payments/day_reconciliation.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_set>

#include "common/date_time_text.h"
#include "common/number_text.h"
#include "payments/order_answers.h"
#include "payments/page_statistics.h"
#include "payments/wechat_payment_steps.h"
#include "payments/wechat_statement.h"
#include "platform/services/files.h"
#include "platform/services/workbook.h"
#include "platform/ui/runtime.h"
#include "records/bill_book.h"
#include "records/shared_book.h"
#include "shared/program_files.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "shared/shop_options.h"

namespace corvanta {
namespace {

using reconciliation::BookRow;
using reconciliation::Difference;
using reconciliation::ProviderDay;

// A statement line with fewer fields than this is kept as unreadable instead of being read.
constexpr std::size_t kStatementFields = 24;

// The statement's fields the reconciliation reads.
enum Field {
    kTime = 0,
    kDevice = 4,
    kTransaction = 5,
    kOrder = 6,
    kOpenid = 7,
    kTradeType = 8,
    kTradeState = 9,
    kTotal = 12,
    kCoupon = 13,
    kRefundId = 14,
    kRefundNo = 15,
    kRefunded = 16,
};

// "2024-05-14 09:15:02" as the book writes a payment's time.
std::string statement_time(std::string_view text) {
    // Takes the first fourteen digits and drops every other character, so "2024-05-14 09:15:02"
    // becomes "2024年05月14日09时15分02秒".
    char digits[14];
    std::size_t n = 0;
    for (char c : text)
        if (c >= '0' && c <= '9' && n++ < sizeof digits) digits[n - 1] = c;
    // n counts every digit, so text with fewer or more than fourteen digits is returned as it
    // came.
    if (n != sizeof digits) return std::string(text);
    // As pay_time_text writes fourteen digits, without its pass over characters of any width.
    const std::string_view d(digits, sizeof digits);
    std::string time;
    time.reserve(32);
    for (const auto& [from, count, unit] :
         {std::tuple<std::size_t, std::size_t, const char*>{0, 4, "年"},
          {4, 2, "月"},
          {6, 2, "日"},
          {8, 2, "时"},
          {10, 2, "分"},
          {12, 2, "秒"}})
        (time += d.substr(from, count)) += unit;
    return time;
}

// The order and refund numbers a statement names. Most rows of a book asked about are named by
// none: a bit table of their hashes, small enough to stay in the processor's cache, turns nearly
// all of those away before the set itself (its nodes scattered over the heap) is looked at.
class NamedNumbers {
  public:
    // The table has at least 16 bits per expected number, rounded up to a power of two so a mask
    // picks a bit. For example, 100 expected numbers give 2048 bits in 32 words and mask 2047.
    // None expected still gives one word.
    explicit NamedNumbers(std::size_t expected) : set_(expected) {
        std::size_t bits = 64;
        while (bits < 16 * expected) bits *= 2;
        bits_.assign(bits / 64, 0);
        mask_ = bits - 1;
    }

    void insert(std::string_view number) {
        // Each number sets two bits: one from the hash's low half, one from the hash with its
        // halves swapped. The set holds views, so the strings behind them must outlive this
        // object.
        const std::uint64_t h = std::hash<std::string_view>()(number);
        for (std::uint64_t bit : {h & mask_, (h >> 32 | h << 32) & mask_})
            bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
        set_.insert(number);
    }

    // A clear bit at either place proves the number was never inserted. Two set bits may come from
    // other numbers, so the set decides.
    bool contains(std::string_view number) const {
        const std::uint64_t h = std::hash<std::string_view>()(number);
        for (std::uint64_t bit : {h & mask_, (h >> 32 | h << 32) & mask_})
            if (!(bits_[bit / 64] >> (bit % 64) & 1)) return false;
        return set_.count(number) != 0;
    }

  private:
    std::unordered_set<std::string_view> set_;
    std::vector<std::uint64_t> bits_;
    std::uint64_t mask_ = 0;
};

}  // namespace

// Those of other days are a payment booked on the day it was asked for and paid after midnight.
std::optional<std::vector<BookRow>> day_book_rows(BillStore& store, BillChannel channel,
                                                  const std::string& day,
                                                  const ProviderDay& provider) {
    // Each refund can add two numbers, hence twice the refunds in the expected count. The views
    // point into `provider`, which outlives the scan.
    NamedNumbers named(provider.payments.size() + 2 * provider.refunds.size());
    for (const auto& p : provider.payments) named.insert(p.order_no);
    for (const auto& r : provider.refunds) {
        if (!r.refund_no.empty()) named.insert(r.refund_no);
        if (!r.refund_id.empty()) named.insert(r.refund_id);
    }
    std::vector<BookRow> rows;
    // A day's book holds about what its statement lists.
    rows.reserve(provider.payments.size() + provider.refunds.size());
    // The scan is limited to this shop's account and the channel's API name. Cells arrive in the
    // order of the column list, so cell(0) is Number, cell(2) OrderNo and cell(8) Remark.
    const bool read = store.scan(
        {{BillColumn::Shop, shared_state().shop.account},
         {BillColumn::Api, bill_api_name(channel)}},
        // The payer and the time play no part in the comparison.
        {BillColumn::Number, BillColumn::Date, BillColumn::OrderNo, BillColumn::TransactionNo,
         BillColumn::Kind, BillColumn::Amount, BillColumn::Discount, BillColumn::State,
         BillColumn::Remark},
        [&](const BillCells& c) {
            auto cell = [&c](std::size_t i) { return c[i].value_or(std::string_view()); };
            // A row is kept when it is dated on the day, or when the statement names its order or
            // transaction number.
            if (cell(1) != day && !named.contains(cell(2)) && !named.contains(cell(3))) return;
            // Filled where it stays: no row of strings moved after it.
            BookRow& b = rows.emplace_back();
            b.number = text_to_integer(cell(0));
            LocalBillRow& r = b.row;
            r.date = cell(1);
            r.order_no = cell(2);
            r.transaction_no = cell(3);
            r.kind = cell(4);
            r.amount = cell(5);
            r.discount = cell(6);
            r.state = cell(7);
            r.remark = cell(8);
        },
        pump_events);
    if (!read) return std::nullopt;
    return rows;
}

namespace {

// Each 未知 order the provider's statement leaves open, asked about at its provider.
void ask_open_orders(BillChannel channel, const std::vector<BookRow>& rows, const std::string& day,
                     ProviderDay& provider) {
    // Each order's kind comes from the last book row with that order number. A 商户刷卡 row is asked
    // as barcode on WeChat, while Alipay gets the opposite flag. Events are handled after each
    // query.
    for (const std::string& order : reconciliation::orders_to_query(rows, provider, day)) {
        std::string kind;
        for (const BookRow& b : rows)
            if (b.row.order_no == order) kind = b.row.kind;
        const bool barcode = kind == "商户刷卡";
        provider.answers.push_back({order, channel == BillChannel::Wechat
                                               ? ask_wechat_order(order, barcode)
                                               : ask_alipay_order(order, !barcode)});
        pump_events();
    }
}

// The lines of each channel reconciled in this run, by day: the day's workbook lists both.
std::map<std::string, std::map<BillChannel, std::vector<Difference>>>& lines_of_days() {
    // Kept for the whole run; reconciling a day again replaces only that channel's lines.
    static std::map<std::string, std::map<BillChannel, std::vector<Difference>>> lines;
    return lines;
}

bool export_lines(const std::string& day) {
    WorkbookWriter book(reconciliation_titles(), CellFormat::Text);
    for (const auto& [channel, differences] : lines_of_days()[day]) {
        for (const Difference& d : differences) {
            for (const std::string& cell : reconciliation_cells(channel, d))
                book.text(cell, CellFormat::Text);
            book.end_row();
        }
    }
    const std::string path = reconciliation_export_path(day);
    // The folder is made first; when that fails, nothing is saved, false comes back and
    // export_path stays empty.
    return make_folders(program_path("logs/recon")) && book.save(path, pump_events);
}

}  // namespace

int DayReconciliation::changes() const {
    int n = 0;
    for (const Difference& d : differences) n += d.changes_book();
    return n;
}

ProviderDay read_statement(const std::string& statement, const std::string& device_info) {
    ProviderDay day;
    day.statement = true;
    using reconciliation::yuan_to_fen;
    for_each_statement_line(statement, [&](const std::vector<std::string_view>& f) {
        // A line that cannot be read is joined again with commas and kept in unreadable, not
        // dropped.
        auto unreadable = [&] {
            std::string line;
            for (std::string_view field : f) (line += line.empty() ? "" : ",") += field;
            day.unreadable.push_back(std::move(line));
        };
        if (f.size() < kStatementFields) return unreadable();
        // A line carrying another device_info is skipped, while a line with none is taken.
        if (!f[kDevice].empty() && f[kDevice] != device_info) return;  // another counter's
        const std::string_view state = f[kTradeState];
        if (state == "SUCCESS") {
            const auto total = yuan_to_fen(f[kTotal]);
            // An empty coupon field counts as 0 fen. A missing amount or order, a negative amount,
            // or a coupon above the total makes the line unreadable.
            const auto coupon =
                f[kCoupon].empty() ? std::optional<std::int64_t>(0) : yuan_to_fen(f[kCoupon]);
            if (!total || !coupon || f[kOrder].empty() || *total < 0 || *coupon < 0 ||
                *coupon > *total)
                return unreadable();
            // Only the trade type MICROPAY becomes 商户刷卡; every other one becomes 顾客扫码.
            day.payments.push_back(
                {std::string(f[kOrder]), std::string(f[kTransaction]),
                 WeChatPayer{std::string(f[kOpenid]), ""}.text(), statement_time(f[kTime]),
                 f[kTradeType] == "MICROPAY" ? "商户刷卡" : "顾客扫码", *total, *coupon, "", ""});
        } else if (state == "REFUND") {
            const auto refunded = yuan_to_fen(f[kRefunded]);
            // A refund needs a readable, non-negative amount and at least one of its refund number
            // and refund id, the numbers day_book_rows looks for.
            if (!refunded || *refunded < 0 || (f[kRefundNo].empty() && f[kRefundId].empty()))
                return unreadable();
            day.refunds.push_back({std::string(f[kRefundNo]), std::string(f[kRefundId]),
                                   std::string(f[kOrder]), statement_time(f[kTime]), *refunded});
        }
        // Other states (a payment revoked the same day) took no money.
    });
    return day;
}

std::string day_before(const std::string& day) {
    std::tm t{};
    // Expects the day as eight digits, YYYYMMDD. The day before comes from normalisation:
    // "20240301" sets tm_mday to 0, which timegm turns into 29 February, printed as "20240229".
    t.tm_year = static_cast<int>(text_to_integer(day.substr(0, 4))) - 1900;
    t.tm_mon = static_cast<int>(text_to_integer(day.substr(4, 2))) - 1;
    t.tm_mday = static_cast<int>(text_to_integer(day.substr(6, 2))) - 1;
    t.tm_hour = 12;
    // timegm and gmtime_r both work in UTC, so the machine's time zone cannot shift the date.
    const std::time_t at = timegm(&t);
    std::tm back{};
    gmtime_r(&at, &back);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &back);
    return text;
}

std::string reconciliation_export_path(const std::string& day) {
    return program_path("logs/recon/对账_" + day + ".xls");
}

const std::vector<std::string>& reconciliation_titles() {
    static const std::vector<std::string> titles = {"渠道",     "差异",     "订单号",   "交易号",
                                                    "账本金额", "平台金额", "账本状态", "平台状态",
                                                    "账本编号", "说明"};
    return titles;
}

std::vector<std::string> reconciliation_cells(BillChannel channel, const Difference& d) {
    // A missing amount leaves its cell empty, and so does a book number of 0 below.
    auto yuan = [](const std::optional<std::int64_t>& fen) {
        return fen ? reconciliation::fen_to_yuan_text(*fen) : std::string();
    };
    return {bill_api_name(channel),
            reconciliation::kind_caption(d.kind),
            d.order_no,
            d.transaction_no,
            yuan(d.book_fen),
            yuan(d.provider_fen),
            d.book_state,
            d.provider_state,
            d.number ? std::to_string(d.number) : std::string(),
            d.note};
}

DayReconciliation reconcile_day(BillChannel channel, const std::string& day) {
    DayReconciliation done;
    done.channel = channel;
    done.day = day;
    const std::shared_ptr<BillStore> store = local_bill_store();
    // Both the local bill option and a store are needed here, while reconcile_with checks only the
    // store.
    if (!options::use_local_bill() || !store) {
        done.failure = "未开启本地账单，无法对账";
        return done;
    }
    const SharedState& s = shared_state();
    ProviderDay provider;
    // Only WeChat days before the business date download a statement. An Alipay day, or the
    // business day itself, goes on with an empty ProviderDay whose statement flag stays false.
    if (channel == BillChannel::Wechat && day < s.shop.business_date) {
        const WeChatStatementReply reply = request_wechat_statement(day);
        using Status = WeChatStatementReply::Status;
        switch (reply.status) {
            case Status::Statement:
                provider = read_statement(reply.text, s.shop.device_info);
                break;
            case Status::NoBill:
                provider.statement = true;  // the provider took no money that day
                break;
            case Status::NotYet:
                break;  // each 未知 row is queried instead
            case Status::Refused:
            case Status::NoAnswer:
                // Refused and NoAnswer end the reconciliation here, with the reply's text appended
                // if there is any; nothing is read or written.
                done.failure = "微信对账单下载失败，请稍后重试" +
                               (reply.text.empty() ? std::string() : "：" + reply.text);
                return done;
        }
    }
    return reconcile_with(channel, day, std::move(provider));
}

DayReconciliation reconcile_with(BillChannel channel, const std::string& day,
                                 ProviderDay provider) {
    DayReconciliation done;
    done.channel = channel;
    done.day = day;
    done.statement = provider.statement;
    const std::shared_ptr<BillStore> store = local_bill_store();
    if (!store) {
        done.failure = "未开启本地账单，无法对账";
        return done;
    }
    const SharedState& s = shared_state();
    std::optional<std::vector<BookRow>> rows = day_book_rows(*store, channel, day, provider);
    if (!rows) {
        done.failure = "数据库连接失败";
        return done;
    }
    // Open orders are queried before the comparison, so their answers in provider.answers take
    // part in it.
    ask_open_orders(channel, *rows, day, provider);

    // One clock reading serves both the context's day, as %Y%m%d, and the time stamp the store
    // records with the reconciliation.
    const std::int64_t now = runtime().now_ms();
    const reconciliation::Context context{bill_api_name(channel), day, s.shop.merchant_name,
                                          s.shop.account, local_time_format(now / 1000, "%Y%m%d")};
    reconciliation::Outcome outcome = reconciliation::reconcile(*rows, provider, context);
    // Settled and booked rows are written in one call. On failure, nothing is announced, exported
    // or kept in the map.
    if (!store->reconcile(outcome.settled, outcome.booked,
                          {s.shop.account, context.api, day,
                           local_time_format(now / 1000, "%Y-%m-%d %H:%M:%S")})) {
        done.failure = "对账结果写入本地账单失败，账单未作任何更改";
        return done;
    }
    // A shop's shared book gets the booked rows and the settled ones' next versions.
    if (!outcome.booked.empty()) shared_book_rows_added();
    if (!outcome.settled.empty()) shared_book_rows_changed();
    done.differences = std::move(outcome.differences);
    // This channel's lines replace any earlier ones for the day, then the day's workbook is
    // rewritten with every channel held for it.
    lines_of_days()[day][channel] = done.differences;
    if (export_lines(day)) done.export_path = reconciliation_export_path(day);
    show_bill_statistics(channel);
    return done;
}

}  // namespace corvanta
