// Payments and refunds a crash cut short, against the simulated WeChat Pay, public platform, and
// the maker's WeChat refund and Alipay proxies: each flow's entry is in the journal before its
// request reaches the provider; each entry left open is asked about at the next start and booked as
// its provider answers (paid, not paid, refunded, no answer); one message lists what was found.
#include <sqlite3.h>
#include <stdlib.h>

#include <functional>
#include <mutex>
#include <optional>

#include "names/cashier_window.h"
#include "payments/alipay_page.h"
#include "payments/alipay_proxy.h"
#include "payments/payment_recovery.h"
#include "payments/wechat_page.h"
#include "records/bill_book.h"
#include "records/payment_journal.h"
#include "sandbox/maker_server.h"
#include "sandbox/wechat_refund_proxy.h"
#include "shared/shared_state.h"
#include "test_both_channels_fixture.h"

namespace corvanta::testing {
namespace {

namespace page = names::cashier;

// Tests that a payment or refund cut short leaves an open journal entry, and that the next start's
// recovery books that entry as the simulated provider answers. RecoveryTest plants open entries
// with left_open and seeds orders or faults at the WeChat Pay sandbox or the maker's server. It
// then runs recover() and checks three results: the bill book's rows, the journal read straight
// from the book's sqlite file through entries(), and the single message recovery shows. Most tests
// loop over case tables and call fresh() before each case. The first test routes each provider
// endpoint to a handler that snapshots the journal when the request arrives, so it can check that
// the entry was written before the request went out.
constexpr const char* kTitle = "未完成的交易";
constexpr const char* kHead = "程序上次在交易进行中退出，已向支付平台查询以下交易：\r\n";
constexpr const char* kUnknownTail = "\r\n\r\n结果未知的交易将在下次启动时再次查询。";
constexpr const char* kNoAnswer = "结果未知（支付平台未应答），请通过订单号查询";
constexpr const char* kNotSettled = "尚未支付，已记为未知，请稍后通过订单号查询";
constexpr const char* kTransactionId = "4200001234202405151234567890";
// The order number is the account followed by "-A1". The same value is seeded at the providers and
// planted in the journal, so recovery's query finds the seeded order.
const std::string kOrder = std::string(kAccount) + "-A1";

/// A row the recovery books; "*" in a field takes whatever the book holds there.
struct Row {
    // expect_row compares these fields by name; a field set to "*" is not compared at all.
    std::string kind, transaction_no, order_no, amount, payer, time, discount, state, remark, api;
};

/// An entry of the journal as another program reads it from the book's file.
struct StoredEntry {
    std::string order_no;
    // This is true when the row's closed_ms is NULL, as computed by the query in entries().
    bool open;
};

class RecoveryTest : public BothChannelsTest {
  public:
    // Both payment pages have their auto_order option on for every test, set after the base
    // fixture's own setup.
    void SetUp() override {
        BothChannelsTest::SetUp();
        set_option(page::kWechatPage.auto_order, true);
        set_option(page::kAlipayPage.auto_order, true);
    }

    /// An entry as a flow cut short leaves it.
    void left_open(BillChannel channel, const char* kind, const std::string& order_no,
                   const std::string& request_no = "") {
        // Every planted entry carries the amount "12.5". That amount is why the expected message
        // lines read 12.5 and the WeChat seed uses 1250 fen.
        JournalTrace trace({channel, kind, order_no, "12.5", request_no, "可乐"});
        // keep_open leaves the entry without a close, as a crash mid-flow would leave it.
        trace.keep_open();
    }

    // Seeds a WeChat Pay order under the given out_trade_no and trade_state. The trade states used
    // are SUCCESS, NOTPAY and CLOSED.
    void seed_wechat(const std::string& out_trade_no, const std::string& state) {
        sandbox::SeededOrder order;
        order.mch_id = kMchId;
        order.appid = kAppId;
        order.out_trade_no = out_trade_no;
        order.transaction_id = kTransactionId;
        // WeChat amounts are in fen: 1250 fen is 12.5 yuan, which matches the journal entry's
        // "12.5".
        order.total_fee = 1250;
        order.trade_state = state;
        // In the wechat_paid case, this compact time is expected back as the row's formatted time.
        order.time_end = "20240515093005";
        order.openid = kLiOpenId;
        wechat_pay->seed_order(order);
    }
    // No amount is set for the Alipay order; the paid cases still expect the row amount "12.50"
    // from the query.
    void seed_alipay(const std::string& out_trade_no, const std::string& status) {
        sandbox::AlipaySeededOrder order;
        order.appid = kAlipayAppId;
        order.out_trade_no = out_trade_no;
        order.trade_no = kTradeNo;
        order.trade_status = status;
        order.send_pay_date = kPaidAt;
        alipay->seed_order(order);
    }
    /// A refund request that reached the proxy (its reply lost on the way back).
    std::string refund_at_proxy(const std::string& amount, const std::string& request_no) {
        // The refund is posted directly to the maker's Alipay refund page, so the sandbox records
        // a refund that the cashier never heard about. The response body is returned.
        return post_alipay_proxy(kAlipayRefundPage, {{"trade_no", kTradeNo},
                                                     {"refund_amount", amount},
                                                     {"out_request_no", request_no},
                                                     {"appid", kAlipayAppId}});
    }

    /// The next start's recovery, its message answered and recorded.
    void recover() {
        // Answers are set up before recovery runs, since a message left unanswered fails the test.
        answer_messages();
        recover_open_payments();
    }

    std::vector<StoredEntry> entries() const {
        std::vector<StoredEntry> out;
        sqlite3* db = nullptr;
        // The file is opened read-only with a connection separate from the program's own. If the
        // open fails, db is passed on to the calls below.
        sqlite3_open_v2((folder + "/ldb/xx.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        // When the statement cannot be prepared (for example, no journal table in the file), the
        // loop is skipped and the list comes back empty. Finalizing or closing a null handle does
        // nothing.
        if (sqlite3_prepare_v2(db, "SELECT order_no, closed_ms IS NULL FROM payment_journal", -1,
                               &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                               sqlite3_column_int(s, 1) == 1});
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    }
    // Returns true if any row with that order number is open. A closed duplicate does not hide an
    // open one.
    bool open(const std::string& order_no) const {
        for (const StoredEntry& e : entries())
            if (e.order_no == order_no && e.open) return true;
        return false;
    }

    // Date, merchant and shop are always checked against the fixture's constants. Each other check
    // streams the field's label, so a failure names the field.
    void expect_row(const LocalBillRow& got, const Row& want) {
        auto check = [](const std::string& field, const std::string& got, const std::string& want) {
            if (want != "*") {
                EXPECT_EQ(got, want) << field;
            }
        };
        check("类型", got.kind, want.kind);
        EXPECT_EQ(got.date, kBusinessDate);
        EXPECT_EQ(got.merchant, kMerchantName);
        EXPECT_EQ(got.shop, kAccount);
        check("交易号", got.transaction_no, want.transaction_no);
        check("订单号", got.order_no, want.order_no);
        check("金额", got.amount, want.amount);
        check("账号", got.payer, want.payer);
        check("时间", got.time, want.time);
        check("优惠", got.discount, want.discount);
        check("状态", got.state, want.state);
        check("备注", got.remark, want.remark);
        check("API", got.api, want.api);
    }
};

// --- what each flow leaves in the journal before its request goes out -----------------------

struct FlowCase {
    const char* name;
    std::function<void(RecoveryTest&)> run;  // the cashier's steps (the request answered empty)
    // Returns the server that receives the flow's request: WeChat Pay's sandbox for payments, and
    // the maker's server for Alipay and WeChat refunds.
    std::function<sandbox::HttpServer&(RecoveryTest&)> peer;
    std::string path;
    BillChannel channel;
    std::string kind;
    // Refund flows reuse the number typed into the query box, so the entry's order_no must equal
    // kOrder.
    bool by_number;    // the entry names the number the cashier gave, not a new order
    bool left_open;    // the flow could not tell the outcome: the next start asks
    std::size_t rows;  // what the flow booked
};

// Types 12.5 into the page's amount box and presses Enter. For barcode flows it then types the
// payer's code followed by a carriage return; qr flows pass an empty code and type nothing more.
void pay_on(RecoveryTest& t, const page::PaymentPage& p, const std::string& code) {
    t.rt->focus(t.box(p.amount));
    t.rt->type_text(t.cashier(), "12.5");
    t.rt->press_key(t.cashier(), keys::kEnter);
    if (!code.empty()) t.rt->type_text(t.cashier(), code + "\r", 4);
}

TEST_F(RecoveryTest, EveryFlowsEntryIsInTheJournalBeforeItsRequestReachesTheProvider) {
    auto wechat = [](RecoveryTest& t) -> sandbox::HttpServer& { return *t.server; };
    auto maker = [](RecoveryTest& t) -> sandbox::HttpServer& { return t.maker->http(); };
    // With an empty reply, barcode payments end with one booked row and a closed entry, and qr
    // payments end with no row and a closed entry. Only the two refund flows leave their entry
    // open.
    const FlowCase cases[] = {
        // Nothing heard: the order is polled, and the provider does not know it.
        {"wechat_barcode", [](RecoveryTest& t) { pay_on(t, page::kWechatPage, kPaidCode); }, wechat,
         "/wechat-pay/pay/micropay", BillChannel::Wechat, "商户刷卡", false, false, 1},
        {"wechat_qr",
         [](RecoveryTest& t) {
             t.rt->click(t.box(page::kWechatPage.customer_scans));
             t.answer_messages();  // the empty order's message
             pay_on(t, page::kWechatPage, "");
         },
         wechat, "/wechat-pay/pay/unifiedorder", BillChannel::Wechat, "顾客扫码", false, false, 0},
        {"alipay_barcode",
         [](RecoveryTest& t) {
             // Index 1 of the page selector is the Alipay page, which the later steps address
             // through kAlipayPage.
             t.box(page::kPages).set_value(1);
             pay_on(t, page::kAlipayPage, kAlipayCode);
         },
         maker, "/kafalipay/f2fpay/barpay.php", BillChannel::Alipay, "商户刷卡", false, false, 1},
        {"alipay_qr",
         [](RecoveryTest& t) {
             t.box(page::kPages).set_value(1);
             t.rt->click(t.box(page::kAlipayPage.customer_scans));
             pay_on(t, page::kAlipayPage, "");
         },
         maker, "/kafalipay/f2fpay/qrpay.php", BillChannel::Alipay, "顾客扫码", false, false, 0},
        {"wechat_refund",
         [](RecoveryTest& t) {
             // Seeds a paid WeChat order, so the refund below has a payment to refund.
             t.seed_wechat(kOrder, "SUCCESS");
             // WeChat Pay cannot say either what became of it: the refund stays unknown.
             t.server->set_fault(t.wechat_pay->refundquery_path(), sandbox::FaultKind::EmptyBody);
             t.answer_messages(2);  // the question, then "退款结果未知"
             t.box(page::kWechatPage.order_query_box).set_text(kOrder);
             t.box(page::kWechatPage.amount).set_text("12.5");
             t.rt->click(t.box(page::kWechatPage.refund));
         },
         maker, sandbox::WeChatRefundProxy::path_for(kAccount), BillChannel::Wechat, kRefundEntry,
         true, true, 0},
        {"alipay_refund",
         [](RecoveryTest& t) {
             t.box(page::kPages).set_value(1);
             t.answer_messages();  // "退款结果未知", after the request was sent again
             t.box(page::kAlipayPage.order_query_box).set_text(kOrder);
             t.box(page::kAlipayPage.amount).set_text("12.5");
             // The warning question is armed before the click, because the click is what raises
             // it.
             t.rt->arm_question("警告：", true);
             t.rt->click(t.box(page::kAlipayPage.refund));
         },
         maker, "/kafalipay/f2fpay/refund.php", BillChannel::Alipay, kRefundEntry, true, true, 0},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // The mutex guards seen, because the route handler runs when the request reaches the
        // server while the test thread waits in c.run.
        std::mutex mutex;
        std::vector<std::vector<StoredEntry>> seen;  // at each arrival of the request
        // Replaces the provider's handler for this path. Every arrival records a snapshot of the
        // journal and gets an empty response back.
        c.peer(*this).route(c.path, [&](const sandbox::HttpRequest&) {
            std::lock_guard lock(mutex);
            seen.push_back(entries());
            return sandbox::HttpResponse{};
        });
        c.run(*this);

        ASSERT_FALSE(seen.empty()) << "the request never left";
        // At the first arrival the journal held exactly one entry, and it was open, so the entry
        // came before the request.
        ASSERT_EQ(seen.front().size(), 1u);
        EXPECT_TRUE(seen.front()[0].open);
        const std::vector<OpenJournalEntry> left = open_journal_entries();
        const std::vector<StoredEntry> now = entries();
        // After retries, polling or follow-up queries, the journal still holds just one entry.
        ASSERT_EQ(now.size(), 1u) << "one entry for one payment";
        EXPECT_EQ(now[0].open, c.left_open);
        EXPECT_EQ(bill_rows().size(), c.rows);
        if (c.by_number) {
            EXPECT_EQ(seen.front()[0].order_no, kOrder);
        }
        // The entry-detail checks below apply only to flows that leave their entry open.
        if (!c.left_open) continue;
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].entry.channel, bill_api_name(c.channel));
        EXPECT_EQ(left[0].entry.kind, c.kind);
        EXPECT_EQ(left[0].entry.amount, "12.5");
        // Alipay entries carry a request number and WeChat entries carry none.
        EXPECT_EQ(left[0].entry.request_no.empty(), c.channel == BillChannel::Wechat);
    }
}

// --- what the next start finds ----------------------------------------------------------------

struct RecoveryCase {
    const char* name;
    BillChannel channel;
    const char* kind;
    std::function<void(RecoveryTest&)> arrange;
    std::optional<Row> row;  // the row booked, if any
    bool stays_open;
    std::string said;  // the end of the entry's line in the message
};

TEST_F(RecoveryTest, EachEntryIsBookedAsItsProviderAnswers) {
    const BillChannel wx = BillChannel::Wechat, zfb = BillChannel::Alipay;
    // WeChat rows expect the payer as the nickname with the openid in parentheses.
    const std::string li = std::string("小李(") + kLiOpenId + ")";
    const std::string trade = kTrade, buyer = kBuyer, paid_at = kTime;
    // Builds an arrange step that sets a fault on one path, either on the WeChat Pay sandbox or on
    // the maker's server.
    auto fault = [](sandbox::FaultKind kind, bool wechat, const char* path) {
        return
            [=](RecoveryTest& t) { (wechat ? *t.server : t.maker->http()).set_fault(path, kind); };
    };
    // In the table, paid orders are booked as success, with Alipay amounts as "12.50". Unpaid
    // orders that can still be paid are booked as unknown and keep 12.5, while closed or missing
    // orders are booked as failed with amount "0". With no answer, nothing is booked and the entry
    // stays open.
    const RecoveryCase cases[] = {
        {"wechat_paid", wx, "商户刷卡", [](RecoveryTest& t) { t.seed_wechat(kOrder, "SUCCESS"); },
         Row{"商户刷卡", kTransactionId, kOrder, "12.5", li, "2024年05月15日09时30分05秒", "0",
             "成功", "SUCCESS", "微信"},
         false, "已支付"},
        {"wechat_paid_then_refunded", wx, "顾客扫码",
         [](RecoveryTest& t) {
             t.seed_wechat(kOrder, "SUCCESS");
             // Refunds 100 of the 1250 fen, i.e. 1 yuan of 12.5. The payment is still booked as
             // paid, and the message notes the later refund.
             t.wechat_pay->refund({kMchId, "", "", kOrder, "1250", "100"});
         },
         Row{"顾客扫码", kTransactionId, kOrder, "12.5", li, "2024年05月15日09时30分05秒", "0",
             "成功", "支付成功", "微信"},
         false, "已支付（之后有退款）"},
        {"wechat_not_paid_yet", wx, "顾客扫码",
         [](RecoveryTest& t) { t.seed_wechat(kOrder, "NOTPAY"); },
         Row{"顾客扫码", "-", kOrder, "12.5", "-", "-", "0", "未知",
             "程序中断后查询：NOTPAY/订单未支付", "微信"},
         false, kNotSettled},
        {"wechat_closed", wx, "商户刷卡", [](RecoveryTest& t) { t.seed_wechat(kOrder, "CLOSED"); },
         Row{"商户刷卡", "-", kOrder, "0", "-", "-", "0", "失败", "程序中断后查询：CLOSED/已关闭",
             "微信"},
         false, "未支付"},
        {"wechat_never_arrived", wx, "商户刷卡", [](RecoveryTest&) {},
         Row{"商户刷卡", "-", kOrder, "0", "-", "-", "0", "失败",
             "程序中断后查询：ORDERNOTEXIST/订单不存在", "微信"},
         false, "未支付"},
        {"wechat_no_answer", wx, "商户刷卡",
         fault(sandbox::FaultKind::Status500, true, "/wechat-pay/pay/orderquery"), std::nullopt,
         true, kNoAnswer},
        {"alipay_paid", zfb, "商户刷卡",
         [](RecoveryTest& t) { t.seed_alipay(kOrder, "TRADE_SUCCESS"); },
         Row{"商户刷卡", trade, kOrder, "12.50", buyer, paid_at, "0", "成功", "支付成功：可乐",
             "支付宝"},
         false, "已支付"},
        {"alipay_paid_then_refunded_in_full", zfb, "顾客扫码",
         [](RecoveryTest& t) {
             t.seed_alipay(kOrder, "TRADE_SUCCESS");
             // A full refund of 12.50 made through the proxy after the payment.
             t.refund_at_proxy("12.50", "ZFBTK_1");
         },
         Row{"顾客扫码", trade, kOrder, "12.50", buyer, paid_at, "0", "成功", "支付成功：可乐",
             "支付宝"},
         false, "已支付（之后已全额退款）"},
        {"alipay_waiting_for_the_buyer", zfb, "顾客扫码",
         [](RecoveryTest& t) { t.seed_alipay(kOrder, "WAIT_BUYER_PAY"); },
         Row{"顾客扫码", "-", kOrder, "12.5", "-", "-", "0", "未知",
             "程序中断后查询：WAIT_BUYER_PAY", "支付宝"},
         false, kNotSettled},
        // Nobody scanned the code yet, and a printed one still can be.
        {"alipay_qr_not_scanned", zfb, "顾客扫码", [](RecoveryTest&) {},
         Row{"顾客扫码", "-", kOrder, "12.5", "-", "-", "0", "未知",
             "程序中断后查询：ACQ.TRADE_NOT_EXIST", "支付宝"},
         false, kNotSettled},
        {"alipay_barcode_never_arrived", zfb, "商户刷卡", [](RecoveryTest&) {},
         Row{"商户刷卡", "-", kOrder, "0", "-", "-", "0", "失败", "程序中断后查询：交易不存在",
             "支付宝"},
         false, "未支付"},
        {"alipay_closed_unpaid", zfb, "顾客扫码",
         [](RecoveryTest& t) { t.seed_alipay(kOrder, "TRADE_CLOSED"); },
         Row{"顾客扫码", "-", kOrder, "0", "-", "-", "0", "失败", "程序中断后查询：TRADE_CLOSED",
             "支付宝"},
         false, "未支付"},
        {"alipay_no_answer", zfb, "商户刷卡",
         fault(sandbox::FaultKind::EmptyBody, false, "/kafalipay/f2fpay/query.php"), std::nullopt,
         true, kNoAnswer},
    };
    for (const RecoveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // The entry is planted before arrange, so fault-only cases still have one entry to ask
        // about.
        left_open(c.channel, c.kind, kOrder);
        c.arrange(*this);
        recover();

        const std::vector<LocalBillRow> rows = bill_rows();
        ASSERT_EQ(rows.size(), c.row ? 1u : 0u);
        if (c.row) expect_row(rows[0], *c.row);
        EXPECT_EQ(open(kOrder), c.stays_open);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, kTitle);
        // For example, wechat_paid expects the line made of the WeChat api name, then the kind, a
        // space, kOrder and " 12.5元：", followed by the case's said text.
        const std::string line =
            std::string(bill_api_name(c.channel)) + c.kind + " " + kOrder + " 12.5元：" + c.said;
        // The closing tail appears only when an entry stays open, since only that entry will be
        // asked about again.
        EXPECT_EQ(messages[0].text, kHead + ("\r\n" + line) + (c.stays_open ? kUnknownTail : ""));
    }
}

TEST_F(RecoveryTest, ARefundLeftOpenIsAskedAgainUnderItsNumberAndNeverMadeTwice) {
    struct Case {
        const char* name;
        std::function<void(RecoveryTest&)> arrange;
        std::size_t refunds_made;
        bool booked, stays_open;
        std::string said;
    };
    const Case cases[] = {
        // The provider made it and the answer was lost: asked again, it says so, and refunds
        // nothing more.
        {"made_before_the_crash", [](RecoveryTest& t) { t.refund_at_proxy("12.5", "ZFBTK_7"); }, 1,
         true, false, "已退款"},
        // It never arrived: sent now, it is made once.
        {"never_arrived", [](RecoveryTest&) {}, 1, true, false, "已退款"},
        {"refused",
         [](RecoveryTest& t) { t.seed_alipay(std::string(kAccount) + "-B1", "TRADE_CLOSED"); }, 0,
         false, false, "未退款：ACQ.TRADE_STATUS_ERROR交易状态不合法"},
        {"no_answer",
         [](RecoveryTest& t) {
             t.maker->http().set_fault("/kafalipay/f2fpay/refund.php",
                                       sandbox::FaultKind::ResetConnection);
         },
         0, false, true, "结果未知（支付平台未应答），请稍后重新退款，不会重复退款"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // The refused case seeds no paid order for kOrder; its own arrange seeds a closed order
        // under a different number.
        if (std::string(c.name) != "refused") seed_alipay(kOrder, "TRADE_SUCCESS");
        c.arrange(*this);
        // The refund entry is keyed by the trade number and carries ZFBTK_7. In
        // made_before_the_crash the proxy already holds that number, so sending it again leaves
        // the sandbox count at one.
        left_open(BillChannel::Alipay, kRefundEntry, kTradeNo, "ZFBTK_7");
        recover();

        // Counts the refunds the Alipay sandbox made: one when recovery asked again or sent now,
        // none when refused or unanswered.
        EXPECT_EQ(alipay->refunds().size(), c.refunds_made);
        const std::vector<LocalBillRow> rows = bill_rows();
        ASSERT_EQ(rows.size(), c.booked ? 1u : 0u);
        if (c.booked) {
            // A refund's values are booked without the line feed that ends each entry.
            expect_row(rows[0], {"顾客扫码", kTradeNo, kOrder, "12.50", kBuyer, "*", "0", "退款",
                                 "*", "支付宝"});
        }
        EXPECT_EQ(open(kTradeNo), c.stays_open);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text,
                  kHead + ("\r\n支付宝退款 " + std::string(kTradeNo) + " 12.5元：" + c.said) +
                      (c.stays_open ? kUnknownTail : ""));
        // Still unknown: a retry in this run sends the same number.
        const auto& unsettled = shared_state().cashier.unsettled_alipay_refunds;
        EXPECT_EQ(unsettled.size(), c.stays_open ? 1u : 0u);
        if (c.stays_open) {
            EXPECT_EQ(unsettled[0].out_request_no, "ZFBTK_7");
        }
    }
}

// WeChat Pay's list of the order's refunds tells what became of a refund left open; the refund
// itself is never sent again.
TEST_F(RecoveryTest, AWeChatRefundLeftOpenIsLookedUpAtWeChatPay) {
    struct Case {
        const char* name;
        std::function<void(RecoveryTest&)> arrange;
        std::size_t rows;
        bool stays_open;
        std::string said;
    };
    const Case cases[] = {
        {"made_before_the_crash",
         [](RecoveryTest& t) {
             // Refunds the full 1250 fen before the crash. The case then expects one refund row of
             // 12.5 and the entry closed.
             t.wechat_pay->refund({kMchId, "", "", kOrder, "1250", "1250"});
         },
         1, false, "已退款12.5元"},
        {"never_made", [](RecoveryTest&) {}, 0, false, "未退款（微信支付查无新的退款）"},
        {"no_answer",
         [](RecoveryTest& t) {
             t.server->set_fault(t.wechat_pay->refundquery_path(), sandbox::FaultKind::EmptyBody);
         },
         0, true, "结果未知（微信支付未应答），请登录微信商户平台查询此笔退款"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // Every case has a paid WeChat order, so only the refund's fate differs between cases.
        seed_wechat(kOrder, "SUCCESS");
        c.arrange(*this);
        // WeChat refund entries are keyed by the order number and carry no request number.
        left_open(BillChannel::Wechat, kRefundEntry, kOrder);
        recover();
        EXPECT_EQ(open(kOrder), c.stays_open);
        const std::vector<LocalBillRow> rows = bill_rows();
        ASSERT_EQ(rows.size(), c.rows);
        // Only made_before_the_crash books a row, and it is checked as a refund of 12.5.
        if (c.rows == 1) {
            EXPECT_EQ(rows[0].state, "退款");
            EXPECT_EQ(rows[0].amount, "12.5");
        }
        // In every case recovery only looks the refund up. Nothing reaches the maker's WeChat
        // refund proxy.
        EXPECT_TRUE(
            maker->http().requests_for(sandbox::WeChatRefundProxy::path_for(kAccount)).empty());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kHead + ("\r\n微信退款 " + kOrder + " 12.5元：" + c.said) +
                                        (c.stays_open ? kUnknownTail : ""));
    }
}

TEST_F(RecoveryTest, OneMessageListsTheShopsEntriesAndAnUnansweredOneIsBookedOnceLater) {
    // Nothing open: nothing asked, nothing shown (an unanswered message would fail the test).
    recover_open_payments();
    // With no open entry, WeChat Pay receives no calls.
    EXPECT_TRUE(wechat_pay->calls().empty());

    seed_wechat(kOrder, "SUCCESS");
    const std::string other = std::string(kAccount) + "-A2";
    seed_alipay(other, "TRADE_SUCCESS");
    left_open(BillChannel::Wechat, "商户刷卡", kOrder);
    left_open(BillChannel::Alipay, "顾客扫码", other);
    // Another account's entry waits for that account: only its parameters can ask about it.
    shared_state().shop.account = "shop02";
    left_open(BillChannel::Wechat, "商户刷卡", "shop02-A1");
    shared_state().shop.account = kAccount;
    // A garbage reply to the Alipay query leaves that entry unanswered, while the WeChat one is
    // answered as paid.
    maker->http().set_fault("/kafalipay/f2fpay/query.php", sandbox::FaultKind::Garbage);

    recover();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, kTitle);
    EXPECT_EQ(messages[0].extra_width, 200);
    EXPECT_EQ(messages[0].text, kHead + ("\r\n微信商户刷卡 " + kOrder + " 12.5元：已支付") +
                                    ("\r\n支付宝顾客扫码 " + other + " 12.5元：" + kNoAnswer) +
                                    kUnknownTail);
    // Only the WeChat payment is booked. The unanswered Alipay entry and shop02's entry stay open,
    // and shop02's entry is not listed.
    EXPECT_EQ(bill_rows().size(), 1u);
    EXPECT_TRUE(open(other));
    EXPECT_TRUE(open("shop02-A1"));
    // After booking, the WeChat page's second figure shows 1.
    EXPECT_EQ(box(page::kWechatPage.figures[1]).text(), "1") << "the statistics were refreshed";

    // The next start hears the provider: booked once, and never again after.
    maker->http().clear_faults();
    messages.clear();
    recover();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kHead + ("\r\n支付宝顾客扫码 " + other + " 12.5元：已支付"));
    // A further recovery with no answer armed shows nothing and leaves messages at one, so the
    // Alipay entry was closed and is not booked twice.
    recover_open_payments();
    EXPECT_EQ(messages.size(), 1u);
    const std::vector<LocalBillRow> rows = bill_rows();
    // Rows keep booking order: the WeChat payment from the first pass, then the Alipay one.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].order_no, other);
    EXPECT_EQ(rows[1].state, "成功");
    EXPECT_TRUE(open("shop02-A1"));
}

TEST_F(RecoveryTest, WithTheBookOffTheJournalFileIsAskedAboutAndLaterTakenIntoTheBook) {
    // With the local bill off, recovery still asks about entries, but books no rows.
    set_option(page::kLocalBill, false);
    seed_wechat(kOrder, "SUCCESS");
    left_open(BillChannel::Wechat, "商户刷卡", kOrder);
    const std::string other = std::string(kAccount) + "-A2";
    left_open(BillChannel::Alipay, "顾客扫码", other);
    // An empty Alipay query reply leaves that entry unanswered, so the message ends with the
    // unknown tail.
    maker->http().set_fault("/kafalipay/f2fpay/query.php", sandbox::FaultKind::EmptyBody);
    recover();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kHead + ("\r\n微信商户刷卡 " + kOrder + " 12.5元：已支付") +
                                    ("\r\n支付宝顾客扫码 " + other + " 12.5元：" + kNoAnswer) +
                                    kUnknownTail);
    EXPECT_TRUE(bill_rows().empty());
    // The book's sqlite file has no journal rows while the book is off, so entries() returns an
    // empty list.
    EXPECT_TRUE(entries().empty()) << "the book's file holds no journal while the book is off";

    // The next run keeps the book: what the file still held open is taken in and booked there;
    // the entry recovered without the book is not asked about again.
    maker->http().clear_faults();
    // The Alipay order is seeded as paid only now, so the second run's query can answer.
    seed_alipay(other, "TRADE_SUCCESS");
    set_option(page::kLocalBill, true);
    messages.clear();
    // Recovery with the book on lists only the Alipay entry. The WeChat entry, answered in the
    // earlier run, is not asked about again.
    recover();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kHead + ("\r\n支付宝顾客扫码 " + other + " 12.5元：已支付"));
    const std::vector<LocalBillRow> rows = bill_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].order_no, other);
    EXPECT_EQ(rows[0].state, "成功");
    // Once booked, the Alipay entry is closed in the book's journal.
    EXPECT_FALSE(open(other));
}

}  // namespace
}  // namespace corvanta::testing
