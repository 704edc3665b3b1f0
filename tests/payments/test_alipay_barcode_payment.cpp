// The Alipay barcode payment from the cashier's keys to the bill book, against the simulated
// maker's Alipay proxy: the form the proxy receives, what each barpay reply and each course of
// the poll leaves in the list, the book, the receipt and the voice, when every request leaves on
// the virtual clock, and that the page is ready again afterwards whatever happened.
#include <functional>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "names/cashier_window.h"
#include "records/receipts.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "support/time_zone.h"
#include "test_alipay_fixture.h"

namespace corvanta::testing {
namespace {

// The first automatic number: the virtual clock reads 0 when the amount is confirmed.
const std::string kOrderNo = std::string(kAccount) + "-ZFBSK_1700000000000";
// "12.5" announced: 支付宝收费 1200 ms, 1 十 2 at 500 each, 点 500, 5 800.
constexpr std::int64_t kChargeSpoken = 4000;
// Then the scanner's burst: 18 digits and Enter, 4 ms apart. The barpay leaves at once.
constexpr std::int64_t kSent = kChargeSpoken + 18 * 4;
constexpr const char* kRefusal = "支付失败，获取顾客账户信息失败，请顾客刷新付款码后重新收款";

AlipayScript barpay(AlipayOutcome outcome) {
    AlipayScript s = AlipayPageTest::paying("barpay");
    s.auth_code_pattern = kAlipayCode;
    s.outcome = outcome;
    return s;
}

/// 10003 (or another first outcome), then `waiting` queries WAIT_BUYER_PAY, then settled.
AlipayScript polled(int waiting, AlipaySettle settles_as = AlipaySettle::Paid,
                    AlipayOutcome outcome = AlipayOutcome::InProcess) {
    AlipayScript s = barpay(outcome);
    s.waiting_queries = waiting;
    s.settles_as = settles_as;
    return s;
}

/// A bill row's columns in table order, for comparing whole rows.
std::vector<std::string> columns(const LocalBillRow& r) {
    return {r.kind,  r.date, r.merchant, r.shop,  r.transaction_no, r.order_no, r.amount,
            r.payer, r.time, r.discount, r.state, r.remark,         r.api};
}

class AlipayBarcodeTest : public AlipayPageTest {
  public:
    /// The page ready for the next payment.
    void expect_ready() {
        EXPECT_EQ(box(names::cashier::kAlipayPage.scan).text(), "手机付款码扫描区");
        EXPECT_FALSE(box(names::cashier::kAlipayPage.scan).enabled());
        EXPECT_EQ(box(names::cashier::kAlipayPage.amount).text(), "");
        EXPECT_TRUE(box(names::cashier::kAlipayPage.amount).has_focus());
        EXPECT_FALSE(exchange_under_way());
    }

    /// The one bill row of an unpaid outcome: failed books nothing but its remark, unknown the
    /// amount asked for as well (the customer may have paid it).
    void expect_unpaid_row(const std::string& state, const std::string& remark) {
        const std::vector<LocalBillRow> rows = bill_rows();
        ASSERT_EQ(rows.size(), 1u);
        const std::vector<std::string> expected = {"商户刷卡",
                                                   kBusinessDate,
                                                   kMerchantName,
                                                   kAccount,
                                                   "-",
                                                   kOrderNo,
                                                   state == "未知" ? "12.5" : "0",
                                                   "-",
                                                   "-",
                                                   "0",
                                                   state,
                                                   remark,
                                                   "支付宝"};
        EXPECT_EQ(columns(rows[0]), expected);
    }

    /// The one bill row of a paid order of 12.5 yuan with `discount` off.
    void expect_paid_row(const std::string& paid, const std::string& time,
                         const std::string& discount, const std::string& trade = kTrade) {
        const std::vector<LocalBillRow> rows = bill_rows();
        ASSERT_EQ(rows.size(), 1u);
        const std::vector<std::string> expected = {
            "商户刷卡", kBusinessDate, kMerchantName, kAccount, trade,  kOrderNo,
            paid,       kBuyer,        time,          discount, "成功", "支付成功：购物消费",
            "支付宝"};
        EXPECT_EQ(columns(rows[0]), expected);
    }

    /// One barpay, then `queries` order queries: the first at once, then one every 3000 ms.
    void expect_queries(int queries) {
        std::vector<std::int64_t> expected;
        for (int i = 0; i < queries; ++i) expected.push_back(kSent + 3000 * i);
        EXPECT_EQ(call_times("f2fpay/barpay.php"), std::vector<std::int64_t>{kSent});
        EXPECT_EQ(call_times("f2fpay/query.php"), expected);
        for (const auto& q : calls("f2fpay/query.php")) {
            const std::vector<std::pair<std::string, std::string>> fields = {
                {"out_trade_no", kOrderNo}, {"appid", kAlipayAppId}};
            EXPECT_EQ(q.fields, fields);
        }
    }
};

// --- the request
// ------------------------------------------------------------------------------------

TEST_F(AlipayBarcodeTest, TheBarpayFormCarriesTheFieldsInOrderAsTypedInUtf8) {
    struct Case {
        const char* name;
        std::string goods;
        std::string encoded;  // how the goods name stands in the body
    };
    const std::vector<Case> cases = {
        {"a plain goods name", "购物消费", "%E8%B4%AD%E7%89%A9%E6%B6%88%E8%B4%B9"},
        {"characters that would split or change the form", "a&b=c+d%e f", "a%26b%3Dc%2Bd%25e%20f"},
        {"quotes and an emoji", "\"面包\" 'x' 🍞",
         "%22%E9%9D%A2%E5%8C%85%22%20%27x%27%20%F0%9F%8D%9E"},
        {"an unreserved mark stays as it is", "A-z_0.9~", "A-z_0.9~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box(names::cashier::kAlipayPage.goods).set_text(c.goods);
        pay("12.5");

        const auto sent = calls("f2fpay/barpay.php");
        ASSERT_EQ(sent.size(), 1u);
        const std::vector<std::pair<std::string, std::string>> fields = {
            {"out_trade_no", kOrderNo}, {"subject", c.goods},    {"total_amount", "12.5"},
            {"auth_code", kAlipayCode}, {"appid", kAlipayAppId},
        };
        EXPECT_EQ(sent[0].fields, fields);
        EXPECT_EQ(sent[0].request.body,
                  "out_trade_no=shop01-ZFBSK_1700000000000&subject=" + c.encoded +
                      "&total_amount=12.5&auth_code=" + kAlipayCode + "&appid=" + kAlipayAppId);
        EXPECT_EQ(sent[0].request.method, "POST");
        EXPECT_EQ(sent[0].request.header("Accept"),
                  "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8");
        EXPECT_EQ(sent[0].request.header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(list_row(0).at(7), c.goods + "/" + kTrade);
        expect_ready();
        fresh();
    }
}

// --- the barpay reply
// -------------------------------------------------------------------------------

struct BarpayCase {
    const char* name;
    std::function<void(AlipayBarcodeTest&)> arrange;
    std::vector<std::string> cells;
    const char* state;  // of the bill row; nullptr: paid
    std::string remark;
    std::string discount;  // paid: 优惠 in the book
    std::string amount = "12.5";
};

TEST_F(AlipayBarcodeTest, EachBarpayReplyThatSettlesTheOrderEndsWithoutAnyQuery) {
    auto unpaid = [](const std::string& state, const std::string& remark) {
        return std::vector<std::string>{kAccount, kOrderNo, "12.5元", "-", "0", "-", state, remark};
    };
    auto paid = [](const std::string& discount, const std::string& amount,
                   const std::string& trade) {
        return std::vector<std::string>{kAccount, kOrderNo, amount + "元", kBuyer,
                                        discount, kTime,    "成功",        "购物消费/" + trade};
    };
    auto style = [](AlipayReplyStyle reply_style, const char* last_key = "") {
        return [=](AlipayBarcodeTest& t) {
            AlipayScript s = barpay(AlipayOutcome::Success);
            s.reply_style = reply_style;
            s.last_key = last_key;
            t.set_scripts({s});
        };
    };
    const std::vector<BarpayCase> cases = {
        {"paid at once, no discount: the book keeps the member as missing", [](auto&) {},
         paid("0", "12.50", kTrade), nullptr, "支付成功：购物消费", ""},
        {"paid at once with a discount",
         [](AlipayBarcodeTest& t) {
             AlipayScript s = barpay(AlipayOutcome::Success);
             s.discountable_amount = "2.00";
             t.set_scripts({s});
         },
         paid("2.00", "10.50", kTrade), nullptr, "支付成功：购物消费", "2.00"},
        {"paid at once, the reply without its JSON line: no discount to be found",
         style(AlipayReplyStyle::PrintROnly), paid("0", "12.50", kTrade), nullptr,
         "支付成功：购物消费", ""},
        {"paid at once, the trade number the reply's last entry: nothing ends it",
         style(AlipayReplyStyle::Normal, "trade_no"), paid("0", "12.50", ""), nullptr,
         "支付成功：购物消费", ""},
        {"a refused payment code",
         [](AlipayBarcodeTest& t) { t.set_scripts({barpay(AlipayOutcome::Refused)}); },
         unpaid("失败", std::string("(付款码错误)") + kRefusal), "失败",
         std::string("付款码错误") + kRefusal},
        {"an app id the provider does not know",
         [](auto&) { shared_state().payment.alipay_appid = "2021000000000000"; },
         // The gateway's refusal ends with its sub_msg: nothing ends that value.
         unpaid("失败", "无效的AppID参数"), "失败", "无效的AppID参数："},
    };
    for (const BarpayCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        pay(c.amount);

        ASSERT_EQ(calls("f2fpay/barpay.php").size(), 1u);
        EXPECT_TRUE(calls("f2fpay/query.php").empty());
        EXPECT_EQ(list_row(0), c.cells);
        if (!c.state) {
            // The trade number as the remark cell shows it, after the goods name and "/".
            expect_paid_row(c.cells[2].substr(0, c.cells[2].size() - 3), kTime, c.discount,
                            c.cells[7].substr(c.cells[7].find('/') + 1));
            EXPECT_EQ(rt->printing().jobs().size(), 1u);
        } else {
            expect_unpaid_row(c.state, c.remark);
        }
        if (c.state) EXPECT_EQ(shared_state().cashier.last_receipt, "");
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(shared_state().cashier.alipay_scan_row, 0);
        expect_ready();
        fresh();
    }
}

TEST_F(AlipayBarcodeTest, ABarpayReplyThatNamesNoOutcomeIsPolledAndBookedOnce) {
    // Whatever the page says, or fails to say, the provider may have taken the money: the order
    // is queried, and booked once by what the queries find. A row left at "-" would let the
    // cashier scan again.
    struct Case {
        const char* name;
        std::function<void(AlipayBarcodeTest&)> arrange;
        int queries;
        const char* state;  // of the one bill row; nullptr: paid
        std::string remark;
    };
    auto first_reply = [](AlipayReplyStyle style) {
        return [=](AlipayBarcodeTest& t) {
            AlipayScript s = barpay(AlipayOutcome::Success);
            s.first_reply_style = style;
            t.set_scripts({s});
        };
    };
    const char* kNotThere = "交易失败：交易不存在";
    const std::vector<Case> cases = {
        {"a PHP error page, the customer charged", first_reply(AlipayReplyStyle::PhpError), 1,
         nullptr, "支付成功：购物消费"},
        {"garbage, the customer charged", first_reply(AlipayReplyStyle::Garbage), 1, nullptr,
         "支付成功：购物消费"},
        {"a page cut short, the customer charged", first_reply(AlipayReplyStyle::Truncated), 1,
         nullptr, "支付成功：购物消费"},
        {"an empty page, the customer charged",
         [](AlipayBarcodeTest& t) {
             t.set_scripts({polled(0, AlipaySettle::Paid, AlipayOutcome::EmptyPage)});
         },
         1, nullptr, "支付成功：购物消费"},
        {"a code the program does not know, and no order at the provider",
         [](AlipayBarcodeTest& t) { t.set_scripts({barpay(AlipayOutcome::OtherCode)}); }, 1, "失败",
         kNotThere},
        {"the provider's own error under 40004, and the order was paid",
         [](AlipayBarcodeTest& t) {
             sandbox::AlipaySeededOrder paid;
             paid.appid = kAlipayAppId;
             paid.out_trade_no = kOrderNo;
             paid.trade_no = kTradeNo;
             paid.send_pay_date = kPaidAt;
             t.alipay->seed_order(paid);
             const std::string page =
                 "stdClass Object\n(\n    [code] => 40004\n    [msg] => Business Failed\n"
                 "    [sub_code] => ACQ.SYSTEM_ERROR\n    [sub_msg] => 系统错误\n"
                 "    [out_trade_no] => x\n)\n";
             t.server->route(
                 sandbox::AlipayProxy::barpay_path(),
                 [page](const sandbox::HttpRequest&) { return sandbox::utf8_page(page); });
         },
         1, nullptr, "支付成功：购物消费"},
        {"keys in upper case in every reply: no query names an outcome either",
         [](AlipayBarcodeTest& t) {
             AlipayScript s = barpay(AlipayOutcome::Success);
             s.reply_style = AlipayReplyStyle::UpperCaseKeys;
             t.set_scripts({s});
         },
         10, "未知", "网络异常或其他原因："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        if (c.queries == 10) answer_messages();
        pay("12.5");

        expect_queries(c.queries);
        const std::vector<std::string> row = list_row(0);
        ASSERT_EQ(row.size(), 8u);
        if (c.state) {
            expect_unpaid_row(c.state, c.remark);
            EXPECT_EQ(row[6], c.state);
            EXPECT_TRUE(rt->printing().jobs().empty());
        } else {
            expect_paid_row("12.50", kTime, "0");
            EXPECT_EQ(row[6], "成功");
            EXPECT_EQ(rt->printing().jobs().size(), 1u);
            EXPECT_EQ(pieces().back(), "收费成功");
        }
        EXPECT_EQ(messages.size(), c.queries == 10 ? 1u : 0u);
        expect_ready();
        fresh();
    }
}

TEST_F(AlipayBarcodeTest, AReplyMeetingTwoTestsBooksOnlyTheRowOfTheLastOne) {
    // A refusal whose text names the app id: the list and the book say the same thing, once.
    struct Case {
        const char* name;
        std::string entries;
        std::string cell, remark;
    };
    const std::vector<Case> cases = {
        {"40004 whose sub_msg names the app id",
         "    [code] => 40004\n    [msg] => Business Failed\n    [sub_code] => X\n"
         "    [sub_msg] => 无效的AppID参数\n    [out_trade_no] => x\n",
         "无效的AppID参数", "无效的AppID参数：无效的AppID参数"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = "stdClass Object\n(\n" + c.entries + ")\n";
        server->route(sandbox::AlipayProxy::barpay_path(),
                      [page](const sandbox::HttpRequest&) { return sandbox::utf8_page(page); });
        pay("12.5");

        EXPECT_TRUE(calls("f2fpay/query.php").empty());
        EXPECT_EQ(list_row(0).at(6), "失败");
        EXPECT_EQ(list_row(0).at(7), c.cell);
        expect_unpaid_row("失败", c.remark);
        expect_ready();
        fresh();
    }
}

// --- the poll
// ---------------------------------------------------------------------------------------

struct PollCase {
    const char* name;
    std::function<void(AlipayBarcodeTest&)> arrange;
    int queries;
    std::vector<std::string> cells;
    const char* state;  // of the bill row; nullptr: paid
    std::string remark;
};

TEST_F(AlipayBarcodeTest, AnOrderUnderWayOrOfUnknownOutcomeIsPolledUntilItSettles) {
    auto fault = [](FaultKind barpay_fault, std::function<void(AlipayBarcodeTest&)> more) {
        return [=](AlipayBarcodeTest& t) {
            t.server->set_fault(sandbox::AlipayProxy::barpay_path(), barpay_fault, 2500);
            more(t);
        };
    };
    auto script = [](AlipayScript s) { return [=](AlipayBarcodeTest& t) { t.set_scripts({s}); }; };
    auto unpaid = [](const std::string& payer, const std::string& time, const std::string& state,
                     const std::string& remark) {
        return std::vector<std::string>{kAccount, kOrderNo, "12.5元", payer,
                                        "0",      time,     state,    remark};
    };
    const std::vector<std::string> paid_cells = {
        kAccount, kOrderNo, "12.50元", kBuyer, "0", kTime, "成功", "购物消费/" + kTrade};
    AlipayScript refused = polled(2, AlipaySettle::Refused);
    refused.sub_msg = "买家余额不足";
    const std::vector<PollCase> cases = {
        {"10003, paid at the first query", script(polled(0)), 1, paid_cells, nullptr,
         "支付成功：购物消费"},
        {"10003, waiting nine times, paid at the tenth: no time-out", script(polled(9)), 10,
         paid_cells, nullptr, "支付成功：购物消费"},
        {"10003, waiting for ever: unknown, with the amount asked for", script(polled(-1)), 10,
         unpaid(kBuyer, "超时", "未知", "超时"), "未知", "超时，请进入支付宝商户平台后台查询"},
        {"10003, then refused at the third query", script(refused), 3,
         unpaid("-", "-", "失败", "交易失败"), "失败", "交易失败：买家余额不足"},
        {"10003, then closed: no query says paid or refused",
         script(polled(1, AlipaySettle::Closed)), 10, unpaid(kBuyer, "超时", "未知", "超时"),
         "未知", "超时，请进入支付宝商户平台后台查询"},
        {"20000 is no refusal: the order is queried and found paid",
         script(polled(0, AlipaySettle::Paid, AlipayOutcome::ServiceBusy)), 1, paid_cells, nullptr,
         "支付成功：购物消费"},
        {"20000, and every query busy too: unknown, the busy texts kept",
         script(polled(0, AlipaySettle::ServiceBusy, AlipayOutcome::ServiceBusy)), 10,
         unpaid("", "超时", "未知", "业务出现未知错误或系统异常"), "未知",
         "业务出现未知错误或系统异常：系统繁忙"},
        {"an empty page, then waiting, then paid",
         script(polled(1, AlipaySettle::Paid, AlipayOutcome::EmptyPage)), 2, paid_cells, nullptr,
         "支付成功：购物消费"},
        {"the reply came after the time-out: the order was paid",
         fault(FaultKind::Delay,
               [](AlipayBarcodeTest& t) { t.set_scripts({barpay(AlipayOutcome::Success)}); }),
         1, paid_cells, nullptr, "支付成功：购物消费"},
        {"the proxy reset the connection: the provider knows no such order",
         fault(FaultKind::ResetConnection, [](auto&) {}), 1, unpaid("-", "-", "失败", "交易失败"),
         "失败", "交易失败：交易不存在"},
        {"an error page, then no reply to any query: unknown, the network texts kept",
         fault(FaultKind::Status500,
               [](AlipayBarcodeTest& t) {
                   t.server->set_fault(sandbox::AlipayProxy::query_path(),
                                       FaultKind::ResetConnection);
               }),
         10, unpaid("", "超时", "未知", "网络异常或其他原因"), "未知", "网络异常或其他原因："},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        const bool timed_out = c.queries == 10 && c.state;
        if (timed_out) answer_messages();
        std::int64_t closed_at = -1;
        Control& amount = box(names::cashier::kAlipayPage.amount);
        amount.on_change = [&] {
            if (amount.text().empty() && exchange_under_way()) closed_at = rt->steady_ms();
        };
        pay("12.5");

        expect_queries(c.queries);
        EXPECT_EQ(list_row(0), c.cells);
        if (c.state) {
            expect_unpaid_row(c.state, c.remark);
        } else {
            expect_paid_row("12.50", kTime, "0");
        }
        if (timed_out) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "超时，请通过订单号单独查询此笔订单是否交易成功。");
            EXPECT_EQ(messages[0].extra_width, 100);
            EXPECT_EQ(messages[0].at_ms, kSent + 9 * 3000);
            // One more wait after the tenth query, then the closing steps.
            EXPECT_EQ(closed_at, kSent + 10 * 3000);
        } else {
            EXPECT_TRUE(messages.empty());
            // A settled order closes without another wait: a refused one at its last query, a
            // paid one once its receipt (a copy, then 1000 ms) and the success phrase (800 ms) are
            // out.
            const std::int64_t settled = kSent + 3000 * (c.queries - 1);
            EXPECT_EQ(closed_at, c.state ? settled : settled + 1800);
        }
        expect_ready();
        fresh();
    }
}

TEST_F(AlipayBarcodeTest, WhileTheBuyerConfirmsTheRowSaysSo) {
    set_scripts({polled(2)});
    std::vector<std::vector<std::string>> seen;
    for (std::int64_t at : {kSent + 1, kSent + 3001})
        rt->schedule_at(at, [&] { seen.push_back(list_row(0)); });
    pay("12.5");

    const std::vector<std::string> waiting = {kAccount, kOrderNo, "12.5元", kBuyer,
                                              "0",      "-",      "进行中", "顾客正在付款中"};
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{waiting, waiting}));
    EXPECT_EQ(list_row(0).at(6), "成功");
}

// --- a paid order
// ---------------------------------------------------------------------------------

TEST_F(AlipayBarcodeTest, APaidOrderGivesItsReceiptByteForByteTheVoiceAndTheStatistics) {
    struct Case {
        const char* name;
        AlipayScript script;
        std::string body;
        std::int64_t paid_at;
    };
    // Paid at once or in the poll, each value ends its own line and none holds a line feed.
    const std::string body = "操 作 员：shop01\r\n支付宝交易号：\r\n" + kTrade +
                             "\r\n支付宝账户：" + kBuyer +
                             "\r\n商品名称：咖啡 & 蛋糕\r\n关联订单号：" + kOrderNo +
                             "\r\n消费金额：10.50元\r\n支付时间：" + kTime +
                             "\r\n支付方式：支付宝刷卡支付\r\n支付状态：成功";
    // A proxy that ends its lines with CR LF and leaves tabs and blanks after the values changes
    // nothing the cashier, the book or the printer sees.
    auto spaced = [](AlipayScript s) {
        s.reply_style = AlipayReplyStyle::SpacedValues;
        return s;
    };
    const std::vector<Case> cases = {
        {"paid at once", barpay(AlipayOutcome::Success), body, kSent},
        {"paid in the poll", polled(1), body, kSent + 3000},
        {"paid at once, white space after the values", spaced(barpay(AlipayOutcome::Success)), body,
         kSent},
        {"paid in the poll, white space after the values", spaced(polled(1)), body, kSent + 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlipayScript s = c.script;
        s.discountable_amount = "2.00";
        set_scripts({s});
        box(names::cashier::kCopies).set_text("2");
        box(names::cashier::kAlipayPage.goods).set_text("咖啡 & 蛋糕");
        pay("12.5");

        const std::string receipt = frame_receipt(c.body, ReceiptForm::Full);
        EXPECT_EQ(shared_state().cashier.last_receipt, receipt);
        const auto& jobs = rt->printing().jobs();
        ASSERT_EQ(jobs.size(), 2u);
        for (const auto& job : jobs) {
            EXPECT_EQ(job.printer, kPrinter);
            EXPECT_EQ(job.job.lines, receipt_lines(receipt));
        }
        EXPECT_EQ(jobs[0].at_ms, c.paid_at);
        EXPECT_EQ(jobs[1].at_ms, c.paid_at + 1000);
        // The charge when the amount was confirmed, the success once the receipts are out.
        const std::vector<std::string> expected_pieces = {"支付宝收费", "1", "十", "2",
                                                          "点",         "5", "元", "收费成功"};
        EXPECT_EQ(pieces(), expected_pieces);
        EXPECT_EQ(rt->sound().played().back().at_ms, c.paid_at + 2000);
        EXPECT_EQ(list_row(0),
                  (std::vector<std::string>{kAccount, kOrderNo, "10.50元", kBuyer, "2.00", kTime,
                                            "成功", "咖啡 & 蛋糕/" + kTrade}));
        ASSERT_EQ(bill_rows().size(), 1u);
        EXPECT_EQ(columns(bill_rows()[0]),
                  (std::vector<std::string>{"商户刷卡", kBusinessDate, kMerchantName, kAccount,
                                            kTrade, kOrderNo, "10.50", kBuyer, kTime, "2.00",
                                            "成功", "支付成功：咖啡 & 蛋糕", "支付宝"}));

        // Orders, successes and the paid sum, in total and for the day.
        const auto& figures = names::cashier::kAlipayPage.figures;
        for (const char* label : {figures[0], figures[1], figures[5], figures[6]})
            EXPECT_EQ(box(label).text(), "1") << label;
        EXPECT_EQ(box(figures[2]).text(), "10.5");
        EXPECT_EQ(box(figures[7]).text(), "10.5");
        expect_ready();
        fresh();
    }
}

TEST_F(AlipayBarcodeTest, ThePayTimeShowsOnTheMachinesClockAndIsBookedAsAlipayGaveIt) {
    // Alipay's times are Beijing time, paid at once (gmt_payment) or in the poll (send_pay_date):
    // the list and the receipt show them on the machine's clock, in the provider's layout; the
    // book keeps Alipay's own, as its statements give it.
    for (const AlipayScript& script : {barpay(AlipayOutcome::Success), polled(1)}) {
        const ScopedTimeZone in("UTC");
        set_scripts({script});
        pay("12.5");
        EXPECT_EQ(list_row(0)[5], "2024-05-15 01:30:05");
        EXPECT_NE(shared_state().cashier.last_receipt.find("支付时间：2024-05-15 01:30:05"),
                  std::string::npos);
        ASSERT_EQ(bill_rows().size(), 1u);
        EXPECT_EQ(bill_rows()[0].time, kTime);
        fresh();
    }
}

TEST_F(AlipayBarcodeTest, TheInputsAreTakenWhenThePaymentBegins) {
    // The cashier goes back to the amount box during the poll (which empties it) and types the
    // next sale's goods name: the order, its row, receipt and voice stay those of the scan.
    set_scripts({polled(2)});
    rt->schedule_at(kSent + 100, [&] {
        rt->focus(box(names::cashier::kAlipayPage.amount));
        rt->type_text(cashier(), "99");
        box(names::cashier::kAlipayPage.goods).set_text("下一单");
    });
    pay("12.5");

    const std::vector<std::string> cells = {kAccount, kOrderNo, "12.50元", kBuyer,
                                            "0",      kTime,    "成功",    "购物消费/" + kTrade};
    EXPECT_EQ(list_row(0), cells);
    expect_paid_row("12.50", kTime, "0");
    EXPECT_NE(shared_state().cashier.last_receipt.find("商品名称：购物消费"), std::string::npos);
    EXPECT_EQ(pieces().back(), "收费成功");
    expect_ready();
}

// What the cashier typed, through Enter and through the collect key: a plain amount the provider
// takes goes to the proxy exactly as typed; anything else is refused on screen before a request
// leaves, and the box still shows what was typed.
TEST_F(AlipayBarcodeTest, ATypedAmountGoesAsTypedOrIsRefusedBeforeAnythingIsSent) {
    const std::string refused =
        "收款金额须是0.01至100000000元之间的数字，最多两位小数，请重新输入！";
    const std::string negative = "收款金额输入错误！";
    struct Case {
        std::string typed;
        std::string message;  // empty: sent as typed
    };
    const Case cases[] = {
        {"1e9", refused},
        {"1.2.3", refused},
        {"0.001", refused},
        {"12.345", refused},
        {"0", refused},
        {"0.00", refused},
        {"999999999", refused},
        {"12.", refused},
        {".5", refused},
        {"-1", negative},
        {"1-2", negative},
        {"12.5", ""},
        {"12.50", ""},
        {"0.01", ""},
        {"00.5", ""},
        // The most one face-to-face payment may be, and a cent above it (a program's or a
        // pasted text, past the box's nine characters).
        {"100000000", ""},
        {"100000000.01", refused},
        {"100000001", refused},
    };
    const names::cashier::PaymentPage& page = names::cashier::kAlipayPage;
    for (const char* key : {static_cast<const char*>(nullptr), page.collect_key}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed + (key ? " / the collect key" : " / Enter"));
            if (!c.message.empty()) answer_messages(2);
            confirm_amount(c.typed, key);
            // A charge moves the focus to the scan box: the amount is then written in its
            // shortest form, the same number, and sent so. A refusal's message takes the focus
            // from the amount box and gives it back, and the box empties when it gets the focus.
            const std::string shown = c.message.empty() ? number_text(std::stod(c.typed)) : "";
            EXPECT_EQ(box(page.amount).text(), shown);
            if (c.message.empty()) {
                EXPECT_TRUE(messages.empty());
                ASSERT_TRUE(box(page.scan).has_focus());
                scan(kAlipayCode);
                const auto barpays = calls("f2fpay/barpay.php");
                ASSERT_EQ(barpays.size(), 1u);
                EXPECT_EQ(barpays[0].field("total_amount"), shown);
                EXPECT_EQ(list_row(0).at(6), "成功");
                fresh();
                continue;
            }
            // Refused alike where the start itself asks for a QR order.
            EXPECT_FALSE(box(page.scan).enabled());
            ASSERT_TRUE(rt->click(box(page.customer_scans)));
            confirm_amount(c.typed, key);
            EXPECT_EQ(box(page.amount).text(), "");
            ASSERT_EQ(messages.size(), 2u);
            for (const ShownMessage& m : messages) EXPECT_EQ(m.text, c.message);
            EXPECT_TRUE(rt->sound().played().empty()) << "no charge is announced";
            EXPECT_TRUE(server->requests().empty());
            EXPECT_TRUE(box(page.bill_list).rows().empty());
            fresh();
        }
    }
}

TEST_F(AlipayBarcodeTest, OptionsOffLeaveOnlyTheirOwnPartOut) {
    struct Case {
        const char* name;
        const char* option;
        std::size_t rows, jobs;
        bool voice;
    };
    const std::vector<Case> cases = {
        {"local_bill off: no bill row", names::cashier::kLocalBill, 0, 1, true},
        {"print_ok off: nothing printed, the receipt still kept", names::cashier::kPrintReceipts, 1,
         0, true},
        {"sys_sound off: silent", names::cashier::kAnnounceAmounts, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_option(c.option, false);
        pay("12.5");

        EXPECT_EQ(list_row(0).at(6), "成功");
        EXPECT_EQ(bill_rows().size(), c.rows);
        EXPECT_EQ(rt->printing().jobs().size(), c.jobs);
        EXPECT_NE(shared_state().cashier.last_receipt, "");
        EXPECT_EQ(pieces().empty(), !c.voice);
        expect_ready();
        fresh();
    }
}

TEST_F(AlipayBarcodeTest, AnEndAskedWhileTheOutcomeIsUnknownWaitsForItToBeBooked) {
    // No reply to the payment: the customer may have paid. Ending now would lose the order the
    // second query finds paid.
    set_scripts({polled(1, AlipaySettle::Paid, AlipayOutcome::EmptyPage)});
    bool ended_while_polling = true;
    rt->schedule_at(kSent + 1000, [&] {
        request_program_end();
        ended_while_polling = rt->ended();
    });
    std::int64_t ended_at = -1;
    try {
        pay("12.5");
        rt->advance(1);
    } catch (const ProgramEnded& end) {
        ended_at = end.at_ms;
    }
    EXPECT_FALSE(ended_while_polling);
    ASSERT_EQ(bill_rows().size(), 1u);
    EXPECT_EQ(bill_rows()[0].state, "成功");
    EXPECT_TRUE(rt->ended());
    EXPECT_GE(ended_at, kSent + 3000) << "after the second query found it paid";
}

}  // namespace
}  // namespace corvanta::testing
