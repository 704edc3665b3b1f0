// The reconciliation of a day against the simulated providers, in the headless runtime: WeChat
// Pay's statement of a past day, the queries of today's 未知 rows on both channels, the book and
// the workbook afterwards, a second run that changes nothing, the once-a-day run at the first
// sign-in on the virtual clock, and the end-of-day report as it prints.
#include <map>
#include <memory>

#include "common/date_time_text.h"
#include "names/cashier_window.h"
#include "names/reconciliation_window.h"
#include "payments/day_reconciliation.h"
#include "records/bill_book.h"
#include "records/day_report.h"
#include "records/receipts.h"
#include "shared/shared_state.h"
#include "shell/cashier_window.h"
#include "shell/reconciliation_windows.h"
#include "support/time_zone.h"
#include "support/workbook_reader.h"
#include "test_both_channels_fixture.h"

namespace corvanta::testing {
namespace {

using reconciliation::Kind;
namespace n = names::cashier;

// The past day that the statement tests use. A full statement is served for it, unlike the
// business day, which only gets per-order queries.
constexpr const char* kYesterday = "20240514";
// Every order number starts with the account and a dash, so kOrder + "4" prints as "shop01-4" in
// the day report.
const std::string kOrder = std::string(kAccount) + "-";

// Helpers that write book rows, shape statement lines, seed simulated orders and flatten results
// for comparison. attach_page also wires the reconciliation buttons.
class ReconcileTest : public BothChannelsTest {
  public:
    /// A row of the signed-in shop in the book.
    void book(const std::string& day, const std::string& api, const std::string& kind,
              const std::string& state, const std::string& order, const std::string& amount,
              const std::string& transaction = "-") {
        // Each row carries the shop's name and account, remark "原备注" and the channel last.
        // Reconciliation appends its own remarks to that remark after "；". A rejected insert stops
        // the test at once.
        ASSERT_TRUE(
            local_bill_store()->insert({kind, day, kMerchantName, kAccount, transaction, order,
                                        amount, "-", "-", "0", state, "原备注", api}));
    }

    /// A statement line of a paid order (or, with a refund number, of its refund) on `day`.
    static std::vector<std::string> line(const std::string& day, const std::string& order,
                                         const std::string& yuan,
                                         const std::string& refund_no = "") {
        // Starts from the first sample row so every other column stays well formed. Then it sets
        // the account (4), transaction "T"+order (5), order (6) and amount (12). A refund line
        // zeroes the payment amount and sets type REFUND, the provider refund number "R"+no (14),
        // the refund number (15) and the refunded amount (16). For example, ("agrees", "2.00",
        // "REF-1") becomes the booked row "交易退款 REF-1 RREF-1 2".
        std::vector<std::string> l = sandbox::sample_statement_rows(kAppId, kMchId, day)[0];
        l[4] = kAccount;
        l[5] = "T" + order;
        l[6] = order;
        l[12] = yuan;
        if (!refund_no.empty()) {
            l[9] = "REFUND";
            l[12] = "0.00";
            l[14] = "R" + refund_no;
            l[15] = refund_no;
            l[16] = yuan;
        }
        return l;
    }

    // Works on a copy of the whole config so its other settings survive set_config. Only the named
    // day gains a statement.
    void statement(const std::string& day, const std::vector<std::vector<std::string>>& lines) {
        sandbox::WeChatPayConfig config = wechat_pay->config();
        config.statements[day] = sandbox::wechat_statement(lines);
        wechat_pay->set_config(config);
    }

    // Every seeded order shares one transaction id and time_end, so rows settled by query take
    // that transaction number. The amount is in fen: 400 becomes "原金额4" in the remark.
    void seed_wechat(const std::string& order, const std::string& state, std::int64_t fen) {
        sandbox::SeededOrder o;
        o.mch_id = kMchId;
        o.appid = kAppId;
        o.out_trade_no = order;
        o.transaction_id = "4200001234202405150000000077";
        o.total_fee = fen;
        o.trade_state = state;
        o.time_end = "20240515093005";
        o.openid = kLiOpenId;
        wechat_pay->seed_order(o);
    }

    /// Kind and order number of each line.
    static std::vector<std::pair<Kind, std::string>> lines_of(const DayReconciliation& d) {
        // Keeps only kind and order number, in the order the reconciliation listed them, so
        // comparisons also check that order.
        std::vector<std::pair<Kind, std::string>> out;
        for (const auto& difference : d.differences)
            out.emplace_back(difference.kind, difference.order_no);
        return out;
    }

    /// State, amount and remark of each row of the book, by order number and state.
    std::vector<std::string> book_now() const {
        // One string per row in book order. Rows the reconciliation adds appear after the rows
        // that were already there.
        std::vector<std::string> out;
        for (const LocalBillRow& r : bill_rows())
            out.push_back(r.date + " " + r.api + " " + r.kind + " " + r.order_no + " " +
                          r.transaction_no + " " + r.amount + " " + r.state + " " + r.remark);
        return out;
    }

  protected:
    void attach_page(Window& cashier) override {
        // The base wiring comes first. The reconciliation buttons come next, so clicks on
        // kWechatReconcile and kWechatDayReport reach their handlers.
        BothChannelsTest::attach_page(cashier);
        attach_reconciliation_buttons(cashier);
    }
};

TEST_F(ReconcileTest, APastDayAgainstTheStatementBringsTheBookInLineOnce) {
    const ScopedTimeZone utc("UTC");  // the virtual clock's day, 20231114, marks the changes
    // One case per row. "agrees" matches its line. "unknown" is listed and paid. "failed" is paid
    // on the statement at 6. "dearer" is 5 against 5.01. "unheard" is absent from the statement.
    // "closed" is unknown and absent, so it must be queried.
    book(kYesterday, "微信", "商户刷卡", "成功", kOrder + "agrees", "12.5", "Tagrees");
    book(kYesterday, "微信", "商户刷卡", "未知", kOrder + "unknown", "3");
    book(kYesterday, "微信", "商户刷卡", "失败", kOrder + "failed", "0");
    book(kYesterday, "微信", "商户刷卡", "成功", kOrder + "dearer", "5", "Tdearer");
    book(kYesterday, "微信", "商户刷卡", "成功", kOrder + "unheard", "1", "Tunheard");
    book(kYesterday, "微信", "商户刷卡", "未知", kOrder + "closed", "4");
    // The Alipay row and the row of 20240513 must come through untouched.
    book(kYesterday, "支付宝", "商户刷卡", "成功", kOrder + "alipay", "9");  // another channel
    book("20240513", "微信", "商户刷卡", "成功", kOrder + "old", "2");       // another day
    // Only "closed" is seeded, because it is the one unknown row the statement does not name.
    seed_wechat(kOrder + "closed", "CLOSED", 400);

    // A three-column line yields the single Unreadable difference, with an empty order number. A
    // line of account "counter2" yields nothing at all, neither a line nor a row.
    std::vector<std::string> short_line = {"2024-05-14 10:00:00", kAppId, kMchId};
    std::vector<std::string> other_counter = line(kYesterday, kOrder + "elsewhere", "7.00");
    other_counter[4] = "counter2";
    statement(
        kYesterday,
        {line(kYesterday, kOrder + "agrees", "12.50"), line(kYesterday, kOrder + "unknown", "3.00"),
         line(kYesterday, kOrder + "failed", "6.00"), line(kYesterday, kOrder + "missing", "8.80"),
         line(kYesterday, kOrder + "dearer", "5.01"),
         line(kYesterday, kOrder + "agrees", "2.00", "REF-1"), other_counter, short_line});

    // Corrections are listed before the lines that are only shown: amount differences, rows the
    // provider never heard of, and unreadable lines.
    const DayReconciliation first = reconcile_day(BillChannel::Wechat, kYesterday);
    ASSERT_EQ(first.failure, "");
    EXPECT_TRUE(first.statement);
    EXPECT_EQ(lines_of(first), (std::vector<std::pair<Kind, std::string>>{
                                   {Kind::Settled, kOrder + "unknown"},
                                   {Kind::BookedPayment, kOrder + "failed"},
                                   {Kind::BookedPayment, kOrder + "missing"},
                                   {Kind::BookedRefund, "REF-1"},
                                   {Kind::Settled, kOrder + "closed"},
                                   {Kind::AmountDiffers, kOrder + "dearer"},
                                   {Kind::NotAtProvider, kOrder + "unheard"},
                                   {Kind::Unreadable, ""},
                               }));
    // The five changes: "unknown" and "closed" settled, plus "failed", "missing" and REF-1 booked.
    // AmountDiffers, NotAtProvider and Unreadable change nothing.
    EXPECT_EQ(first.changes(), 5);
    // "unknown" was settled from its statement line, so no query was sent for it.
    EXPECT_EQ(posts("pay/orderquery").size(), 1u) << "only the order not listed";

    const std::string k = kOrder;
    // Existing rows keep their places. "unknown" takes its transaction number and "；对账更新" plus the
    // clock day. "closed" becomes 失败 with amount 0 and keeps 4 in its remark. "failed" stays as it
    // was, and a new 成功 row of 6 is appended. The provider's "8.80" is booked as "8.8". "dearer"
    // keeps 5.
    const std::vector<std::string> expected = {
        "20240514 微信 商户刷卡 " + k + "agrees Tagrees 12.5 成功 原备注",
        "20240514 微信 商户刷卡 " + k + "unknown T" + k + "unknown 3 成功 原备注；对账更新" +
            "20231114",
        "20240514 微信 商户刷卡 " + k + "failed - 0 失败 原备注",
        "20240514 微信 商户刷卡 " + k + "dearer Tdearer 5 成功 原备注",
        "20240514 微信 商户刷卡 " + k + "unheard Tunheard 1 成功 原备注",
        "20240514 微信 商户刷卡 " + k +
            "closed - 0 失败 原备注；CLOSED/已关闭 对账更新20231114（原金额4）",
        "20240514 支付宝 商户刷卡 " + k + "alipay - 9 成功 原备注",
        "20240513 微信 商户刷卡 " + k + "old - 2 成功 原备注",
        "20240514 微信 商户刷卡 " + k + "failed T" + k + "failed 6 成功 对账补录20231114",
        "20240514 微信 商户刷卡 " + k + "missing T" + k + "missing 8.8 成功 对账补录20231114",
        "20240514 微信 交易退款 REF-1 RREF-1 2 退款 对账补录20231114",
    };
    EXPECT_EQ(book_now(), expected);

    // The list in its workbook, every cell text.
    const test::ReadWorkbook workbook =
        test::read_workbook(folder + "/logs/recon/对账_20240514.xls");
    ASSERT_EQ(workbook.error, "");
    EXPECT_EQ(first.export_path, folder + "/logs/recon/对账_20240514.xls");
    const test::ReadSheet& sheet = workbook.sheets.at(0);
    // A title row plus the eight lines of the first run.
    EXPECT_EQ(sheet.rows, 9);
    EXPECT_EQ(sheet.row_texts(0), reconciliation_titles());
    // Row 6 is the sixth line, "dearer": the book's 5 is written as 5.00 beside the provider's
    // 5.01.
    EXPECT_EQ(sheet.row_texts(6),
              (std::vector<std::string>{"微信", "金额不符", k + "dearer", "T" + k + "dearer",
                                        "5.00", "5.01", "成功", "SUCCESS", "4", ""}));

    // Again: nothing left to change, and what is only shown is shown again.
    const DayReconciliation second = reconcile_day(BillChannel::Wechat, kYesterday);
    // The book already agrees everywhere it can, so only the three display lines remain, in the
    // same order, and no row changes.
    EXPECT_EQ(second.changes(), 0);
    EXPECT_EQ(lines_of(second), (std::vector<std::pair<Kind, std::string>>{
                                    {Kind::AmountDiffers, kOrder + "dearer"},
                                    {Kind::NotAtProvider, kOrder + "unheard"},
                                    {Kind::Unreadable, ""},
                                }));
    EXPECT_EQ(book_now(), expected);
}

// Rows of other days come in only when the statement names them (paid after midnight, refunded
// later), by order, refund number or the provider's refund number; among many named numbers and
// many rows of other days, some of which share bits of the quick look's table, none is missed and
// none let in.
TEST_F(ReconcileTest, RowsOfOtherDaysAreReadOnlyWhenTheStatementNamesThem) {
    // 400 payments plus "late". REF-9 is a refund against paid1, and REF-8 against paid2 with
    // provider number RREF-8.
    constexpr int kMany = 400;
    reconciliation::ProviderDay provider;
    provider.statement = true;
    for (int i = 0; i < kMany; ++i)
        provider.payments.push_back(
            {kOrder + "paid" + std::to_string(i), "T", "-", "-", "商户刷卡", 100, 0, "", ""});
    provider.payments.push_back({kOrder + "late", "T", "-", "-", "商户刷卡", 100, 0, "", ""});
    provider.refunds.push_back({"REF-9", "RREF-9", kOrder + "paid1", "-", 100});
    provider.refunds.push_back({"REF-8", "RREF-8", kOrder + "paid2", "-", 100});

    auto row = [](const std::string& day, const std::string& api, const std::string& kind,
                  const std::string& order, const std::string& transaction) {
        return LocalBillRow{kind, day, kMerchantName, kAccount, transaction, order, "1",
                            "-",  "-", "0",           "成功",   "原备注",    api};
    };
    // Expected outcome of each row. The day's own row is read. "late" (13th) is read because the
    // statement lists it. REF-9 is read by its refund number. "another-number" is read by RREF-8
    // in its transaction column. paid3 is left out, being Alipay. The 400 stale rows are left out.
    std::vector<LocalBillRow> rows = {
        row(kYesterday, "微信", "商户刷卡", kOrder + "today", "-"),
        row("20240513", "微信", "商户刷卡", kOrder + "late", "-"),
        row("20240513", "微信", "交易退款", "REF-9", "-"),
        row("20240513", "微信", "交易退款", "another-number", "RREF-8"),
        row("20240513", "支付宝", "商户刷卡", kOrder + "paid3", "-"),
    };
    for (int i = 0; i < kMany; ++i)
        rows.push_back(row("20240513", "微信", "商户刷卡", kOrder + "stale" + std::to_string(i),
                           "Tstale" + std::to_string(i)));
    // Stores all rows in one call, with an empty first list.
    ASSERT_TRUE(local_bill_store()->reconcile({}, rows, {kAccount, "微信", "19990101", "-"}));

    // The day's own row comes first, then the named rows of other days in book order.
    const auto read = day_book_rows(*local_bill_store(), BillChannel::Wechat, kYesterday, provider);
    ASSERT_TRUE(read);
    std::vector<std::string> orders;
    for (const reconciliation::BookRow& b : *read) orders.push_back(b.row.order_no);
    EXPECT_EQ(orders, (std::vector<std::string>{kOrder + "today", kOrder + "late", "REF-9",
                                                "another-number"}));
}

// A row of the business day is not matched against a statement. Each unknown row of the channel is
// queried on its own.
TEST_F(ReconcileTest, TodayHasNoStatementSoEachUnknownRowIsAskedAbout) {
    const std::string today = kBusinessDate;
    book(today, "微信", "商户刷卡", "未知", kOrder + "w-paid", "12.5");
    book(today, "微信", "商户刷卡", "未知", kOrder + "w-open", "1");
    book(today, "支付宝", "商户刷卡", "未知", kOrder + "a-paid", "12.5");
    book(today, "支付宝", "顾客扫码", "未知", kOrder + "a-waits", "2");
    book(today, "支付宝", "商户刷卡", "未知", kOrder + "a-closed", "3");
    seed_wechat(kOrder + "w-paid", "SUCCESS", 1250);
    seed_wechat(kOrder + "w-open", "NOTPAY", 100);
    auto seed_alipay = [this](const std::string& order, const std::string& status) {
        sandbox::AlipaySeededOrder o;
        o.appid = kAlipayAppId;
        o.out_trade_no = order;
        o.trade_no = kTradeNo;
        o.trade_status = status;
        // Only a paid order carries a payment time.
        o.send_pay_date = status == "TRADE_SUCCESS" ? kPaidAt : "";
        alipay->seed_order(o);
    };
    seed_alipay(kOrder + "a-paid", "TRADE_SUCCESS");
    seed_alipay(kOrder + "a-waits", "WAIT_BUYER_PAY");
    seed_alipay(kOrder + "a-closed", "TRADE_CLOSED");

    const DayReconciliation wechat = reconcile_day(BillChannel::Wechat, today);
    EXPECT_FALSE(wechat.statement);
    EXPECT_TRUE(posts("pay/downloadbill").empty()) << "today has no statement";
    // NOTPAY leaves "w-open" unknown and listed as StillOpen. SUCCESS with 1250 fen settles
    // "w-paid" at 12.5.
    EXPECT_EQ(lines_of(wechat), (std::vector<std::pair<Kind, std::string>>{
                                    {Kind::Settled, kOrder + "w-paid"},
                                    {Kind::StillOpen, kOrder + "w-open"},
                                }));
    const DayReconciliation paid_by_alipay = reconcile_day(BillChannel::Alipay, today);
    // Both settled orders come before the still-open one, though "a-waits" was booked before
    // "a-closed". A TRADE_CLOSED order settles to 失败 with amount 0.
    EXPECT_EQ(lines_of(paid_by_alipay), (std::vector<std::pair<Kind, std::string>>{
                                            {Kind::Settled, kOrder + "a-paid"},
                                            {Kind::Settled, kOrder + "a-closed"},
                                            {Kind::StillOpen, kOrder + "a-waits"},
                                        }));
    std::map<std::string, std::string> states;
    for (const LocalBillRow& r : bill_rows())
        states[r.order_no] = r.state + " " + r.amount + " " + r.transaction_no;
    // The amount text follows each provider: "12.5" on WeChat, "12.50" on Alipay.
    EXPECT_EQ(states, (std::map<std::string, std::string>{
                          {kOrder + "w-paid", "成功 12.5 4200001234202405150000000077"},
                          {kOrder + "w-open", "未知 1 -"},
                          {kOrder + "a-paid", "成功 12.50 " + std::string(kTradeNo)},
                          {kOrder + "a-waits", "未知 2 -"},
                          {kOrder + "a-closed", "失败 0 -"},
                      }));
    EXPECT_EQ(bill_rows().size(), 5u) << "settled where they stand, nothing added";
    // Both channels' lines of the day in the one workbook.
    const test::ReadWorkbook workbook =
        test::read_workbook(folder + "/logs/recon/对账_" + today + ".xls");
    ASSERT_EQ(workbook.error, "");
    // A title row plus two WeChat lines and three Alipay lines.
    EXPECT_EQ(workbook.sheets.at(0).rows, 6);
}

TEST_F(ReconcileTest, TheSandboxsReconciliationModeHasEachKindForTheBookToFind) {
    const ScopedTimeZone utc("UTC");
    sandbox::WeChatPayConfig config = wechat_pay->config();
    // In this mode the day's statement is built from the seeded orders plus the provider's own
    // "recon-paid-" and "recon-refund-" lines.
    config.statement_of_takings = true;
    wechat_pay->set_config(config);
    seed_wechat(kOrder + "paid", "SUCCESS", 1250);   // paid on 20240515 (its time_end)
    seed_wechat(kOrder + "waiting", "NOTPAY", 300);  // paid when the day's statement is made
    book(kBusinessDate, "微信", "商户刷卡", "成功", kOrder + "paid", "12.5",
         "4200001234202405150000000077");
    book(kBusinessDate, "微信", "顾客扫码", "未知", kOrder + "waiting", "3");
    config.today = "20240516";  // the provider has made the statement of the 15th
    wechat_pay->set_config(config);
    // The business day moves past kBusinessDate, so that day is reconciled against a statement and
    // not by queries.
    shared_state().shop.business_date = "20240516";

    const std::string day = kBusinessDate;
    const DayReconciliation d = reconcile_day(BillChannel::Wechat, day);
    ASSERT_EQ(d.failure, "");
    // "waiting" is settled because the statement shows it paid. The provider-only lines are
    // booked. "paid" is only shown, as its amounts disagree.
    EXPECT_EQ(lines_of(d), (std::vector<std::pair<Kind, std::string>>{
                               {Kind::Settled, kOrder + "waiting"},
                               {Kind::BookedPayment, "recon-paid-" + day},
                               {Kind::BookedRefund, "recon-refund-" + day},
                               {Kind::AmountDiffers, kOrder + "paid"},
                           }));
    // Row 1 is "waiting", now 成功.
    EXPECT_EQ(bill_rows().at(1).state, "成功");
    // A second run finds nothing left to correct.
    EXPECT_EQ(reconcile_day(BillChannel::Wechat, day).changes(), 0);
}

TEST_F(ReconcileTest, AStatementThatCannotBeHadChangesNothing) {
    book(kYesterday, "微信", "商户刷卡", "未知", kOrder + "unknown", "3");
    sandbox::WeChatPayConfig config = wechat_pay->config();
    // A page that is not a statement counts as a failed download.
    config.statements[kYesterday] = "<html>维护中</html>";
    wechat_pay->set_config(config);
    // The date box takes the dashed form. The message and the book use the compact 20240514.
    box(n::kStatementDate).set_text("2024-05-14");
    answer_messages();
    rt->click(box(n::kWechatReconcile));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "微信 20240514：微信对账单下载失败，请稍后重试");
    // Nothing changes on failure: the row stays unknown, the day is not marked reconciled, and no
    // list window opens.
    EXPECT_EQ(bill_rows().at(0).state, "未知");
    EXPECT_FALSE(local_bill_store()->was_reconciled(kAccount, "微信", kYesterday));
    EXPECT_EQ(rt->find_window(names::reconciliation::kWindow), nullptr);
}

TEST_F(ReconcileTest, TheDayBeforeIsReconciledAtTheFirstSignInOfEachDayOnce) {
    const ScopedTimeZone utc("UTC");
    auto sign_in = [this] {
        // Each sign-in sets the business day from the virtual clock before asking whether a run is
        // due.
        shared_state().shop.business_date = today_yyyymmdd();
        reconcile_day_before_if_due();
    };
    // The virtual clock starts on 2023-11-14; the provider took an order the book lacks the day
    // before.
    statement("20231113", {line("20231113", kOrder + "night", "1.00")});
    // With the auto-reconcile option off, a sign-in downloads nothing.
    sign_in();
    EXPECT_TRUE(posts("pay/downloadbill").empty()) << "switched off";

    set_option(n::kAutoReconcile, true);
    sign_in();
    ASSERT_EQ(posts("pay/downloadbill").size(), 1u);
    EXPECT_EQ(posts("pay/downloadbill")[0].field("bill_date"), "20231113");
    Window* list = rt->find_window(names::reconciliation::kWindow);
    ASSERT_NE(list, nullptr);
    // WeChat reports one difference, the order "night" booked from the statement. Alipay, with no
    // unknown rows, reports none.
    EXPECT_EQ(
        (*list)[names::reconciliation::kSummary].text(),
        "微信 20231113（对账单）：差异1条，其中更正账本1条；支付宝 20231113（逐笔查询未知订单）："
        "差异0条，其中更正账本0条");
    EXPECT_EQ((*list)[names::reconciliation::kList].rows().size(), 1u);
    const std::optional<ReconciledDay> last = local_bill_store()->last_reconciled(kAccount);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->day, "20231113");

    rt->advance(3600 * 1000);
    // 22:13 plus one hour is still the 14th, so no second download.
    sign_in();  // later the same day (the clock started at 22:13)
    EXPECT_EQ(posts("pay/downloadbill").size(), 1u);

    rt->advance(24 * 3600 * 1000);
    // The clock is now on the 15th, so the 14th is reconciled.
    sign_in();
    ASSERT_EQ(posts("pay/downloadbill").size(), 2u);
    EXPECT_EQ(posts("pay/downloadbill")[1].field("bill_date"), "20231114");
}

TEST_F(ReconcileTest, TheDaysReportPrintsAsItIsShown) {
    const ScopedTimeZone utc("UTC");
    const std::string today = kBusinessDate;
    // Trace: WeChat net 12.5 + 3 − 2 = 13.50. Alipay's 扫码 row is a refund, so that channel shows
    // 扫码 0笔 and net 0.10 − 0.05 = 0.05. The total is 13.55. The unknown row is listed once with
    // its channel, order and booked amount. The failed row and the row of the 14th are not
    // counted.
    book(today, "微信", "商户刷卡", "成功", kOrder + "1", "12.5");
    book(today, "微信", "顾客扫码", "成功", kOrder + "2", "3");
    book(today, "微信", "交易退款", "退款", "REF-1", "2");
    book(today, "支付宝", "商户刷卡", "成功", kOrder + "3", "0.1");
    book(today, "支付宝", "顾客扫码", "退款", kOrder + "3", "0.05");
    book(today, "支付宝", "顾客扫码", "未知", kOrder + "4", "8");
    book(today, "微信", "商户刷卡", "失败", kOrder + "5", "0");
    book("20240514", "微信", "商户刷卡", "成功", kOrder + "6", "100");
    // Records a WeChat reconciliation of the 14th, which the report prints as its "最后对账" line.
    ASSERT_TRUE(local_bill_store()->reconcile(
        {}, {}, {kAccount, "微信", "20240514", "2024-05-15 08:00:00"}));
    box(n::kReceiptHeading).set_text("老王便利店");
    box(n::kReceiptTitle).set_text("日结");
    // An empty slogan still leaves its blank line after the title.
    box(n::kReceiptSlogan).set_text("");
    box(n::kReceiptFooter).set_text("谢谢");
    box(n::kAfterSales).set_text("");

    box(n::kStatementDate).set_text("2024-05-15");
    rt->click(box(n::kWechatDayReport));
    Window* shown = rt->find_window(names::day_report::kWindow);
    ASSERT_NE(shown, nullptr);
    const std::string rule(34, '='), dash(34, '-');
    const std::string expected =
        "老王便利店\r\n" + rule + "\r\n日结\r\n\r\n" + rule +
        "\r\n日 结 报 表\r\n操 作 员：shop01\r\n营业日期：20240515\r\n"
        "微信刷卡：1笔 12.50元\r\n微信扫码：1笔 3.00元\r\n微信退款：1笔 2.00元\r\n"
        "微信净额：13.50元\r\n支付宝刷卡：1笔 0.10元\r\n支付宝扫码：0笔 0.00元\r\n"
        "支付宝退款：1笔 0.05元\r\n支付宝净额：0.05元\r\n合计净额：13.55元\r\n"
        "未知订单：1笔 8.00元\r\n  支付宝 shop01-4 8元\r\n"
        "最后对账：2024-05-15 08:00:00（微信 20240514）\r\n"
        "打印时间：" +
        local_time_format(rt->now_ms() / 1000, "%Y-%m-%d %H:%M:%S") + "\r\n" + rule +
        "\r\n谢谢\r\n\r\n" + dash +
        "\r\nKaf互联网收款利器（微信/支付宝等）\r\n软件24小时商务热线：";
    const std::string text = (*shown)[names::day_report::kText].text();
    // Only this prefix is compared, as the text goes on after the hotline label.
    ASSERT_EQ(text.substr(0, expected.size()), expected);

    rt->click((*shown)[names::day_report::kPrint]);
    ASSERT_EQ(rt->printing().jobs().size(), 1u);
    EXPECT_EQ(rt->printing().jobs()[0].printer, kPrinter);
    // The printer gets exactly the shown text, split by receipt_lines.
    EXPECT_EQ(rt->printing().jobs()[0].job.lines, receipt_lines(text));
}

}  // namespace
}  // namespace corvanta::testing
