// The Alipay QR payment from Enter in the amount box to the bill book, against the simulated
// maker's Alipay proxy: the QR order and the poll's requests and when they leave, the row through
// every course of the order, the book, the receipt and the voice, the code (decoded by zbarimg) on
// the page, on the customer window and in print, and the idle picture back afterwards.
#include <functional>
#include <string>
#include <vector>

#include "names/cashier_window.h"
#include "names/customer_qr_window.h"
#include "names/message_box_window.h"
#include "platform/services/files.h"
#include "records/receipts.h"
#include "shared/exchange_guard.h"
#include "shared/shared_state.h"
#include "support/zbar_reader.h"
#include "test_alipay_fixture.h"

namespace corvanta::testing {
namespace {

const std::string kOrderNo = std::string(kAccount) + "-ZFBSM_1700000000000";
// "12.5" announced at Enter (4000 ms of voice); then the QR order and the first query leave at
// once, the later queries 1500 ms apart.
constexpr std::int64_t kSent = 4000;
// An order still open after query 10: the last query, after one more wait.
constexpr std::int64_t kTimedOut = kSent + 10 * 1500;

/// A QR order nobody scans for `unknown` queries, then waiting `waiting` queries, then settled.
AlipayScript qr_order(int unknown, int waiting = 0, AlipaySettle settles_as = AlipaySettle::Paid) {
    AlipayScript s = AlipayPageTest::paying("qrpay");
    s.unknown_queries = unknown;
    s.waiting_queries = waiting;
    s.settles_as = settles_as;
    return s;
}

class AlipayQrTest : public AlipayPageTest {
  public:
    void SetUp() override {
        AlipayPageTest::SetUp();
        ASSERT_TRUE(rt->click(box(names::cashier::kAlipayPage.customer_scans)));
        set_option(names::cashier::kQrCodeToPosDisplay, true);
        set_option(names::cashier::kPrintQrCode, true);
        rt->set_screen(1920, 1080);
        closed_at = -1;
        Control& amount = box(names::cashier::kAlipayPage.amount);
        amount.on_change = [this, &amount] {
            if (amount.text().empty() && exchange_under_way()) closed_at = rt->steady_ms();
        };
    }

    void again() {
        fresh();
        ASSERT_TRUE(rt->click(box(names::cashier::kAlipayPage.customer_scans)));
    }

    std::string picture_file() const { return folder + "/zfb_qrcode.bmp"; }

    /// The QR order, then `queries` queries: the first at once, then 1500 ms apart.
    void expect_requests(int queries) {
        std::vector<std::int64_t> expected;
        for (int i = 0; i < queries; ++i) expected.push_back(kSent + 1500 * i);
        EXPECT_EQ(call_times("f2fpay/qrpay.php"), std::vector<std::int64_t>{kSent});
        EXPECT_EQ(call_times("f2fpay/query.php"), expected);
    }

    /// The page's picture boxes: the code shown, or the idle picture back.
    void expect_code_shown(bool shown) {
        EXPECT_EQ(box(names::cashier::kAlipayPage.qr_picture).visible(), shown);
        EXPECT_EQ(box(names::cashier::kAlipayPage.idle_picture).visible(), !shown);
    }

    /// After every outcome: the customer window gone, the idle picture back (an unwatched code
    /// must not stay payable), the amount box ready.
    void expect_ready() {
        expect_code_shown(false);
        EXPECT_EQ(rt->find_window(names::customer_qr::kWindow), nullptr);
        EXPECT_EQ(box(names::cashier::kAlipayPage.amount).text(), "");
        EXPECT_TRUE(box(names::cashier::kAlipayPage.amount).has_focus());
        EXPECT_EQ(box(names::cashier::kAlipayPage.scan).text(), "手机付款码扫描区");
        EXPECT_FALSE(exchange_under_way());
    }

    /// Whether any screen shows a code: the page's QR picture box, or the customer window.
    bool code_on_a_screen() {
        return box(names::cashier::kAlipayPage.qr_picture).visible() ||
               !box(names::cashier::kAlipayPage.idle_picture).visible() ||
               rt->find_window(names::customer_qr::kWindow) != nullptr;
    }

    std::int64_t closed_at = -1;
};

// --- the requests
// ----------------------------------------------------------------------------------

TEST_F(AlipayQrTest, TheOrderAndItsQueriesCarryTheirFieldsInOrderAndTheAmountAsTyped) {
    set_scripts({qr_order(1)});
    box(names::cashier::kAlipayPage.goods).set_text("咖啡 & 蛋糕=2+1");
    // The focus stays in the amount box: its text is never rewritten as a number.
    enter_amount("12.50");

    const auto orders = calls("f2fpay/qrpay.php");
    ASSERT_EQ(orders.size(), 1u);
    const std::vector<std::pair<std::string, std::string>> order_fields = {
        {"out_trade_no", kOrderNo},
        {"subject", "咖啡 & 蛋糕=2+1"},
        {"total_amount", "12.50"},
        {"appid", kAlipayAppId},
    };
    EXPECT_EQ(orders[0].fields, order_fields);
    EXPECT_EQ(orders[0].request.header("Content-Type"), "application/x-www-form-urlencoded");
    const auto queries = calls("f2fpay/query.php");
    ASSERT_EQ(queries.size(), 2u);
    const std::vector<std::pair<std::string, std::string>> query_fields = {
        {"out_trade_no", kOrderNo}, {"appid", kAlipayAppId}};
    for (const auto& q : queries) EXPECT_EQ(q.fields, query_fields);
    EXPECT_EQ(list_row(0).at(2), "12.50元");
    EXPECT_EQ(shared_state().cashier.alipay_qr_row, 0);
}

// --- the outcomes
// ----------------------------------------------------------------------------------

struct OutcomeCase {
    const char* name;
    std::function<void(AlipayQrTest&)> arrange;
    int queries;
    std::vector<std::vector<std::string>> rows;  // the row after each query but the last
    std::vector<std::string> cells;              // at the end
    const char* state;                           // of the bill row; nullptr: paid
};

TEST_F(AlipayQrTest, EachCourseOfTheOrderShowsItsRowAndBooksItsOutcome) {
    auto row = [](const std::string& payer, const std::string& time, const std::string& state,
                  const std::string& remark) {
        return std::vector<std::string>{kAccount, kOrderNo, "12.5元", payer,
                                        "0",      time,     state,    remark};
    };
    const std::vector<std::string> scanning = row("-", "-", "扫码中", "扫码中");
    const std::vector<std::string> paying = row(kBuyer, "-", "支付中", "购物消费/" + kTrade);
    const std::vector<std::string> busy = row("-", "-", "未知", "业务出现未知错误或者系统异常");
    const std::vector<std::string> paid = row(kBuyer, kTime, "成功", "购物消费/" + kTrade);
    const std::vector<std::string> timed_out = row("-", "超时", "未知", "超时");
    auto script = [](AlipayScript s) { return [=](AlipayQrTest& t) { t.set_scripts({s}); }; };
    auto repeat = [](std::vector<std::string> r, int n) {
        return std::vector<std::vector<std::string>>(n, r);
    };
    std::vector<std::vector<std::string>> four_then_paying = repeat(scanning, 4);
    four_then_paying.push_back(paying);
    std::vector<std::vector<std::string>> paying_then_busy = {paying};
    for (int i = 0; i < 9; ++i) paying_then_busy.push_back(busy);

    const std::vector<OutcomeCase> cases = {
        {"not there four times, scanned, then paid", script(qr_order(4, 1)), 6, four_then_paying,
         paid, nullptr},
        {"paid by the tenth query: no time-out", script(qr_order(9)), 10, repeat(scanning, 9), paid,
         nullptr},
        // An order still open after ten queries has one more, the last, once its code is gone.
        {"nobody ever scans: unknown, with the amount asked for", script(qr_order(-1)), 11,
         repeat(scanning, 10), timed_out, "未知"},
        {"scanned, never confirmed", script(qr_order(0, -1)), 11, repeat(paying, 10), timed_out,
         "未知"},
        {"the provider busy once scanned: unknown, and the poll goes on",
         script(qr_order(0, 1, AlipaySettle::ServiceBusy)), 11, paying_then_busy, timed_out,
         "未知"},
        {"closed before it was paid: no query says paid",
         script(qr_order(0, 0, AlipaySettle::Closed)),
         11,
         {},
         timed_out,
         "未知"},
        {"no reply to any query",
         [](AlipayQrTest& t) {
             t.set_scripts({qr_order(0)});
             t.server->set_fault(sandbox::AlipayProxy::query_path(), FaultKind::Status500);
         },
         11,
         {},
         timed_out,
         "未知"},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        const bool unpaid = c.state != nullptr;
        if (unpaid) answer_messages();
        std::vector<std::vector<std::string>> seen;
        for (int i = 0; i + 1 < c.queries; ++i)
            rt->schedule_at(kSent + 1 + 1500 * i, [&] { seen.push_back(list_row(0)); });
        enter_amount("12.5");

        expect_requests(c.queries);
        if (!c.rows.empty()) EXPECT_EQ(seen, c.rows);
        EXPECT_EQ(list_row(0), c.cells);
        const std::vector<LocalBillRow> rows = bill_rows();
        ASSERT_EQ(rows.size(), 1u);
        const LocalBillRow& r = rows[0];
        EXPECT_EQ(r.kind, "顾客扫码");
        EXPECT_EQ(r.date, kBusinessDate);
        EXPECT_EQ(r.merchant, kMerchantName);
        EXPECT_EQ(r.shop, kAccount);
        EXPECT_EQ(r.order_no, kOrderNo);
        EXPECT_EQ(r.api, "支付宝");
        EXPECT_EQ(r.discount, "0");
        if (unpaid) {
            EXPECT_EQ(r.state, "未知");
            EXPECT_EQ(r.transaction_no, "-");
            // The customer may have paid it: the amount asked for, not 0.
            EXPECT_EQ(r.amount, "12.5");
            EXPECT_EQ(r.payer, "-");
            EXPECT_EQ(r.time, "-");
            EXPECT_EQ(r.remark, "超时，请通过订单号单独查询此笔订单是否交易成功");
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "超时，请通过订单号单独查询此笔订单是否交易成功。");
            EXPECT_EQ(messages[0].extra_width, 100);
            // The message after the last query, the page ready right after it.
            EXPECT_EQ(messages[0].at_ms, kTimedOut);
            EXPECT_EQ(closed_at, kTimedOut);
            EXPECT_EQ(shared_state().cashier.last_receipt, "");
        } else {
            EXPECT_EQ(r.state, "成功");
            EXPECT_EQ(r.transaction_no, kTrade);
            EXPECT_EQ(r.amount, "12.50");
            EXPECT_EQ(r.payer, kBuyer);
            EXPECT_EQ(r.time, kTime);
            EXPECT_EQ(r.remark, "支付成功：购物消费");
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(pieces().back(), "收费成功");
        }
        expect_ready();
        again();
    }
}

TEST_F(AlipayQrTest, AnOrderOpenAfterThePollLosesItsCodeThenALastQueryDecides) {
    struct Case {
        const char* name;
        AlipayScript script;
        const char* state;  // of the one bill row; nullptr: paid
    };
    const std::vector<Case> cases = {
        {"nobody pays: the time-out, with no code on a screen while it is told", qr_order(-1),
         "未知"},
        {"scanned and paid just as the code went: booked paid once", qr_order(9, 1), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_scripts({c.script});
        bool code_after_tenth = true, code_during_message = true;
        rt->schedule_at(kSent + 9 * 1500 + 1, [&] { code_after_tenth = code_on_a_screen(); });
        if (c.state) {
            rt->arm(names::message_box::kWindow, [&](Window& w) {
                messages.push_back(
                    {shared_state().message_box.message_text, "", 0, 0, rt->steady_ms()});
                code_during_message = code_on_a_screen();
                rt->click(w[names::message_box::kConfirmButton]);
            });
        }
        enter_amount("12.5");

        expect_requests(11);
        EXPECT_FALSE(code_after_tenth) << "the code leaves both screens once the poll has run out";
        const std::vector<LocalBillRow> rows = bill_rows();
        ASSERT_EQ(rows.size(), 1u);
        if (c.state) {
            EXPECT_EQ(rows[0].state, c.state);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].at_ms, kTimedOut);
            EXPECT_FALSE(code_during_message);
        } else {
            EXPECT_EQ(rows[0].state, "成功");
            EXPECT_EQ(rows[0].transaction_no, kTrade);
            EXPECT_EQ(list_row(0)[6], "成功");
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(pieces().back(), "收费成功");
        }
        expect_ready();
        again();
    }
}

TEST_F(AlipayQrTest, WithoutAQrTextNobodyCanPayAndNothingIsBooked) {
    struct Case {
        const char* name;
        std::function<void(AlipayQrTest&)> arrange;
        std::string remark;  // cell 7
    };
    auto script = [](AlipayScript s) { return [=](AlipayQrTest& t) { t.set_scripts({s}); }; };
    AlipayScript no_qr = qr_order(0);
    no_qr.omit_qr_code = true;
    AlipayScript refused = qr_order(0);
    refused.outcome = AlipayOutcome::Refused;
    AlipayScript empty = qr_order(0);
    empty.outcome = AlipayOutcome::EmptyPage;
    AlipayScript php_error = qr_order(0);
    php_error.reply_style = AlipayReplyStyle::PhpError;
    const std::vector<Case> cases = {
        {"10000 without qr_code: its code", script(no_qr), "10000"},
        {"refused", script(refused), "40004"},
        {"an empty page", script(empty), "网络异常"},
        {"a reset connection",
         [](AlipayQrTest& t) {
             t.server->set_fault(sandbox::AlipayProxy::qrpay_path(), FaultKind::ResetConnection);
         },
         "网络异常"},
        {"a PHP error page: no code to show either", script(php_error), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        enter_amount("12.5");

        EXPECT_TRUE(calls("f2fpay/query.php").empty());
        EXPECT_EQ(list_row(0),
                  (std::vector<std::string>{kAccount, "-", "-", "-", "-", "-", "异常", c.remark}));
        EXPECT_TRUE(bill_rows().empty());
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(rt->printing().jobs().empty());
        EXPECT_EQ(closed_at, kSent);
        expect_ready();
        again();
    }
}

// --- the code on the screens and in print
// -----------------------------------------------------------

TEST_F(AlipayQrTest, TheCodeOfTheQrTextAsTakenIsShownOnBothScreensAndPrintedThenLeaves) {
    // The QR text alone, whether the proxy ends its lines with LF or with CR LF and white space.
    for (const AlipayReplyStyle style :
         {AlipayReplyStyle::Normal, AlipayReplyStyle::SpacedValues}) {
        SCOPED_TRACE(static_cast<int>(style));
        AlipayScript script = qr_order(2);
        script.reply_style = style;
        set_scripts({script});
        // What the screens show while the poll waits for the customer.
        bool page_shows_code = false, idle_hidden = false;
        std::string page_picture, customer_picture, decoded;
        int left = -1, width = -1, height = -1;
        rt->schedule_at(kSent + 1, [&] {
            page_shows_code = box(names::cashier::kAlipayPage.qr_picture).visible();
            idle_hidden = !box(names::cashier::kAlipayPage.idle_picture).visible();
            page_picture = box(names::cashier::kAlipayPage.qr_picture).pictures().normal;
            if (Window* w = rt->find_window(names::customer_qr::kWindow)) {
                customer_picture = (*w)[names::customer_qr::kPicture].pictures().normal;
                left = w->left();
                width = w->width();
                height = w->height();
            }
            decoded = zbar_decoded_whole(picture_file());
        });
        enter_amount("12.5");

        const std::string qr_code = alipay->qr_code_of(kOrderNo);
        ASSERT_EQ(qr_code.rfind("https://qr.alipay.com/", 0), 0u) << qr_code;
        // The code carries the value alone, not the line feed that ends its entry.
        EXPECT_EQ(decoded, qr_code);
        EXPECT_TRUE(page_shows_code);
        EXPECT_TRUE(idle_hidden);
        EXPECT_EQ(page_picture, picture_file());
        EXPECT_EQ(customer_picture, picture_file());
        EXPECT_EQ(left, 1920) << "right of the primary screen";
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 600);

        // The code printed when shown, the receipt once paid.
        const auto& jobs = rt->printing().jobs();
        ASSERT_EQ(jobs.size(), 2u);
        ASSERT_EQ(jobs[0].job.pictures.size(), 1u);
        EXPECT_EQ(jobs[0].job.pictures[0].bytes, read_whole_file(picture_file()).value_or("?"));
        EXPECT_EQ(jobs[0].at_ms, kSent);
        EXPECT_TRUE(jobs[1].job.pictures.empty());
        EXPECT_EQ(jobs[1].at_ms, kSent + 2 * 1500);
        expect_ready();
        fresh();
    }
}

TEST_F(AlipayQrTest, APaidOrderGivesItsReceiptByteForByteAndTheVoice) {
    AlipayScript s = qr_order(1);
    s.discountable_amount = "2.00";
    set_scripts({s});
    box(names::cashier::kAlipayPage.goods).set_text("咖啡 & 蛋糕");
    enter_amount("12.5");

    // Its amount line has no "元"; each value ends its own line.
    const std::string body = "操 作 员：shop01\r\n支付宝交易号：\r\n" + kTrade +
                             "\r\n支付宝账户：" + kBuyer +
                             "\r\n商品名称：咖啡 & 蛋糕\r\n关联订单号：" + kOrderNo +
                             "\r\n消费金额：10.50\r\n支付时间：" + kTime +
                             "\r\n支付方式：支付宝扫码支付\r\n支付状态：成功";
    const std::string receipt = frame_receipt(body, ReceiptForm::Full);
    EXPECT_EQ(shared_state().cashier.last_receipt, receipt);
    ASSERT_EQ(rt->printing().jobs().size(), 2u);
    EXPECT_EQ(rt->printing().jobs()[1].job.lines, receipt_lines(receipt));
    const std::vector<std::string> expected_pieces = {"支付宝收费", "1", "十", "2",
                                                      "点",         "5", "元", "收费成功"};
    EXPECT_EQ(pieces(), expected_pieces);
    EXPECT_EQ(list_row(0), (std::vector<std::string>{kAccount, kOrderNo, "12.5元", kBuyer, "2.00",
                                                     kTime, "成功", "咖啡 & 蛋糕/" + kTrade}));
    ASSERT_EQ(bill_rows().size(), 1u);
    EXPECT_EQ(bill_rows()[0].amount, "10.50");
    EXPECT_EQ(bill_rows()[0].discount, "2.00");
    EXPECT_EQ(box(names::cashier::kAlipayPage.figures[2]).text(), "10.5");
}

TEST_F(AlipayQrTest, TheInputsAreTakenWhenThePaymentBegins) {
    // While the code is shown the cashier goes back to the amount box (which empties it) and
    // types the next sale: the order shown and booked stays the one the code stands for.
    set_scripts({qr_order(2)});
    rt->schedule_at(kSent + 100, [&] {
        rt->focus(box(names::cashier::kAlipayPage.amount));
        rt->type_text(cashier(), "99");
        box(names::cashier::kAlipayPage.goods).set_text("下一单");
        box(names::cashier::kAlipayPage.attach).set_text("下一单号");
    });
    enter_amount("12.5");

    EXPECT_EQ(list_row(0), (std::vector<std::string>{kAccount, kOrderNo, "12.5元", kBuyer, "0",
                                                     kTime, "成功", "购物消费/" + kTrade}));
    ASSERT_EQ(bill_rows().size(), 1u);
    EXPECT_EQ(bill_rows()[0].order_no, kOrderNo);
    EXPECT_EQ(bill_rows()[0].remark, "支付成功：购物消费");
    EXPECT_EQ(pieces().back(), "收费成功");
    for (const auto& q : calls("f2fpay/query.php")) EXPECT_EQ(q.field("out_trade_no"), kOrderNo);
}

TEST_F(AlipayQrTest, OptionsOffLeaveOnlyTheirOwnPartOut) {
    struct Case {
        const char* name;
        const char* option;
        bool customer_window, code_printed;
        std::size_t rows;
    };
    const std::vector<Case> cases = {
        {"print_ok_sp off: no customer window", names::cashier::kQrCodeToPosDisplay, false, true,
         1},
        {"print_ok_sm off: the code not printed", names::cashier::kPrintQrCode, true, false, 1},
        {"local_bill off: no bill row", names::cashier::kLocalBill, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_scripts({qr_order(1)});
        set_option(c.option, false);
        bool customer_window = false;
        rt->schedule_at(kSent + 1, [&] {
            customer_window = rt->find_window(names::customer_qr::kWindow) != nullptr;
        });
        enter_amount("12.5");

        EXPECT_EQ(customer_window, c.customer_window);
        const auto& jobs = rt->printing().jobs();
        ASSERT_EQ(jobs.size(), c.code_printed ? 2u : 1u);
        EXPECT_EQ(jobs.front().job.pictures.size(), c.code_printed ? 1u : 0u);
        EXPECT_EQ(bill_rows().size(), c.rows);
        EXPECT_EQ(list_row(0).at(6), "成功");
        EXPECT_EQ(zbar_decoded(picture_file()), alipay->qr_code_of(kOrderNo));
        expect_ready();
        again();
    }
}

}  // namespace
}  // namespace corvanta::testing
