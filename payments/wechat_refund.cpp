#include "payments/wechat_refund.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "common/date_time_text.h"
#include "common/encoding.h"
#include "common/number_text.h"
#include "common/text_cut.h"
#include "common/url_codec.h"
#include "names/cashier_window.h"
#include "payments/amount_box.h"
#include "payments/page_statistics.h"
#include "payments/wechat_order_query.h"
#include "payments/wechat_payment_steps.h"
#include "platform/services/http.h"
#include "platform/ui/runtime.h"
#include "records/bill_book.h"
#include "records/receipts.h"
#include "records/voice.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

constexpr const char* kHint = "提示：";
constexpr const char* kConfirmation =
    "1：微信退款功能已开通，测试账号可以直接测试使用；\r\n\r\n"
    "2：正式商户如要求开通微信支付，请联系我们开通；\r\n\r\n"
    "3：开通需提供微信ssl安全证书，可在商户平台下载；\r\n\r\n"
    "4：特约商户暂无法在软件内退款，请登录商户平台退款；\r\n\r\n"
    "5：微信退款后退款金额将在一定时间内退回顾客的账户；\r\n\r\n"
    "6：如果继续退款请点确认按钮，如果取消退款请点叉叉。";
constexpr const char* kFailureMarker =
    "result_code</font> : FAIL <br/><font color='#f00;'>return_code</font> : SUCCESS <br/>";
constexpr const char* kSuccessMarker =
    "result_code</font> : SUCCESS <br/><font color='#f00;'>return_code</font> : SUCCESS <br/>";

// What the cashier is told when WeChat Pay could not say what became of a refund. A refund that
// may have been made must never read as failed: the cashier would refund again.
constexpr const char* kUnknownTitle = "退款结果未知";
constexpr const char* kUnknownText =
    "退款结果未知：没有收到退款结果，向微信支付查询也没有得到答复。\r\n\r\n"
    "这笔退款可能已经办成，请勿用其他方式重复退款。\r\n\r\n"
    "稍后在此订单上再按退款（F7），系统会先向微信支付查询结果，不会重复退款；"
    "也可以查询此订单，或登录微信支付商户平台查看它的退款记录。";
constexpr const char* kStillUnknownTitle = "暂不能退款";
constexpr const char* kStillUnknownText =
    "此订单上一笔退款的结果仍然未知，向微信支付查询也没有得到答复，为免重复退款，暂不能再次退款。"
    "\r\n\r\n请稍后再试；也可以查询此订单，或登录微信支付商户平台查看它的退款记录。";
constexpr const char* kNotMadeTitle = "未退款";
constexpr const char* kNotMadeText =
    "微信支付没有办理这笔退款，款项没有退出。\r\n\r\n如仍需退款，请重新操作。";
constexpr int kRefundQueryTries = 3;

bool holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

/// A value of the result page. Each field opens with its coloured name, so the cut starts there:
/// cut by the bare name, "refund_fee" would also find the end of "cash_refund_fee" standing
/// earlier on the page.
std::string page_value(std::string_view page, const std::string& name) {
    return trimmed(text_between(page, "<font color='#f00;'>" + name + "</font> : ", " "));
}

/// A reason of the result page, up to the end of its line.
std::string page_reason(std::string_view page, std::string_view field) {
    return trimmed(text_between(page, std::string(field), "<br/>"));
}

/// The date-time text of the clock's now.
std::string local_time_text() {
    return unix_time_to_text(runtime().now_ms() / 1000);
}

/// The date-time text, on the machine's clock as the refunds this program makes are booked, of the
/// provider's "yyyy-MM-dd HH:mm:ss" (Beijing time); the local time now when it is not such a time.
std::string refund_time_text(const std::string& provider_time) {
    DateTime t;
    char end = 0;
    if (std::sscanf(provider_time_in_local_zone(provider_time).c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c",
                    &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, &end) != 6 ||
        t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
        t.second > 59)
        return local_time_text();
    return date_time_text(t);
}

/// Empties allcash and refreshes the statistics.
void close_refund() {
    show_bill_statistics(BillChannel::Wechat);
    cashier_window()[names::cashier::kWechatPage.amount].set_text("");
}

// --- what the proxy's page says -----------------------------------------------------------------

struct RefundPage {
    bool done = false;            // the success marker and the refund's numbers
    bool refused = false;         // the failure marker with a reason that is final
    bool invalid_fee = false;     // the proxy's warning about the amount
    bool amount_refused = false;  // that warning alone: the proxy sent nothing to WeChat Pay
    WeChatRefundMade refund;      // of a done one
    std::string err_code_des, err_code;

    /// Neither done nor refused: the refund may or may not have been made.
    bool unknown() const { return !done && !refused && !amount_refused; }
};

RefundPage read_refund_page(std::string_view page) {
    RefundPage r;
    r.err_code_des = page_reason(page, "err_code_des</font> : ");
    r.err_code = page_reason(page, "err_code</font> :");
    const bool failure = holds(page, kFailureMarker);
    const bool success = holds(page, kSuccessMarker);
    // SYSTEMERROR: WeChat Pay itself does not know yet whether it refunded.
    r.refused = failure && !wechat_outcome_pending(r.err_code);
    r.invalid_fee = holds(page, "invalid refund_fee");
    r.amount_refused = r.invalid_fee && !failure && !success;
    WeChatRefundMade& m = r.refund;
    m.total_fee = page_value(page, "total_fee");
    m.refund_fee = page_value(page, "refund_fee");
    m.out_trade_no = page_value(page, "out_trade_no");
    m.transaction_id = page_value(page, "transaction_id");
    m.refund_id = page_value(page, "refund_id");
    m.out_refund_no = page_value(page, "out_refund_no");
    m.refund_channel = page_value(page, "refund_channel");
    m.status = "SUCCESS";
    // A page cut short after its marker lost the numbers the book needs: the refund query has them.
    r.done = success && !m.refund_id.empty() && !m.out_refund_no.empty() && !m.refund_fee.empty();
    return r;
}

// --- what WeChat Pay says of the order's refunds ------------------------------------------------

/// A value of the refund query's reply: text values stand in CDATA, whole numbers bare.
std::string reply_value(std::string_view reply, const std::string& name) {
    const std::string text = wechat_cdata(reply, name);
    return text.empty() ? wechat_reply_value(reply, name, ReplyForm::Tag) : text;
}

struct RefundList {
    bool answered = false;
    std::vector<WeChatRefundMade> refunds;
};

/// The refunds a "pay/refundquery" reply lists. A reply that is not a whole answer (no reply,
/// return_code FAIL, SYSTEMERROR, a list cut short) answers nothing: a missing refund must never
/// read as one that was not made.
RefundList read_refund_list(std::string_view reply) {
    RefundList list;
    if (wechat_cdata(reply, "return_code") != "SUCCESS") return list;
    const std::string result = wechat_cdata(reply, "result_code");
    if (result == "FAIL") {
        list.answered = wechat_cdata(reply, "err_code") == "REFUNDNOTEXIST";
        return list;
    }
    if (result != "SUCCESS") return list;
    const std::string count_text = reply_value(reply, "refund_count");
    const long long count = text_to_integer(count_text);
    // An order takes at most 50 refunds; a count beyond that is not a count.
    if (count_text.empty() || count < 0 || count > 50) return list;
    for (long long n = 0; n < count; ++n) {
        const std::string i = "_" + std::to_string(n);
        WeChatRefundMade m;
        m.out_trade_no = reply_value(reply, "out_trade_no");
        m.transaction_id = reply_value(reply, "transaction_id");
        m.total_fee = reply_value(reply, "total_fee");
        m.out_refund_no = reply_value(reply, "out_refund_no" + i);
        m.refund_id = reply_value(reply, "refund_id" + i);
        m.refund_fee = reply_value(reply, "refund_fee" + i);
        m.refund_channel = reply_value(reply, "refund_channel" + i);
        m.status = reply_value(reply, "refund_status" + i);
        m.time = refund_time_text(reply_value(reply, "refund_success_time" + i));
        if (m.out_refund_no.empty() || m.refund_id.empty() || m.refund_fee.empty() ||
            m.status.empty())
            return {};
        list.refunds.push_back(std::move(m));
    }
    list.answered = true;
    return list;
}

/// The refund numbers the book and this run know: out_refund_no and refund_id of every WeChat
/// refund row, and the refunds this run told the cashier of.
std::set<std::string> known_refund_numbers() {
    std::set<std::string> known(shared_state().cashier.told_wechat_refunds.begin(),
                                shared_state().cashier.told_wechat_refunds.end());
    if (const std::shared_ptr<BillStore> store = local_bill_store())
        store->scan(
            {{BillColumn::Api, "微信"}, {BillColumn::State, "退款"}},
            {BillColumn::OrderNo, BillColumn::TransactionNo},
            [&](const BillCells& cells) {
                for (const auto& cell : cells)
                    if (cell && !cell->empty()) known.emplace(*cell);
            },
            pump_events);
    return known;
}

/// What the bill row's remark and the receipt's first line say of a refund in each state.
std::string state_note(const WeChatRefundMade& m) {
    if (m.status == "PROCESSING") return "（退款处理中）";
    if (m.status == "CHANGE") return "（退款异常）";
    return "";
}

void book_refund(const WeChatRefundMade& m) {
    PaymentBooking row;
    row.kind = "交易退款";
    row.order_no = m.out_refund_no;
    row.state = "退款";
    row.remark = "退款渠道：" + m.refund_channel + state_note(m);
    row.transaction_no = m.refund_id;
    row.amount = fen_to_yuan(m.refund_fee);
    row.time = m.time;
    book_wechat_row(row);
    shared_state().cashier.told_wechat_refunds.push_back(m.refund_id);
}

using UnknownRefunds = std::vector<CashierRuntime::UnknownWeChatRefund>;

UnknownRefunds& unknown_refunds() {
    return shared_state().cashier.unknown_wechat_refunds;
}

UnknownRefunds::iterator unknown_refund_of(const std::string& number) {
    return std::find_if(unknown_refunds().begin(), unknown_refunds().end(), [&](const auto& u) {
        return (!u.out_trade_no.empty() && u.out_trade_no == number) ||
               (!u.transaction_id.empty() && u.transaction_id == number);
    });
}

void forget_unknown_refund(const std::string& number) {
    for (auto u = unknown_refund_of(number); u != unknown_refunds().end();
         u = unknown_refund_of(number))
        unknown_refunds().erase(u);
}

// --- telling the cashier ------------------------------------------------------------------------

/// The receipt, the message and the voice of a refund the provider made.
void tell_refund(const WeChatRefundMade& m) {
    const std::string total = fen_to_yuan(m.total_fee);
    const std::string refund = fen_to_yuan(m.refund_fee);
    const std::string lines = "原始订单金额：" + total + "\r\n\r\n本次退款金额：" + refund +
                              "\r\n\r\n关联订单号：" + m.out_trade_no + "\r\n\r\n微信交易号：" +
                              m.transaction_id + "\r\n\r\n微信退款单号：" + m.refund_id +
                              "\r\n\r\n商户退款单号：" + m.out_refund_no + "\r\n\r\n退款渠道：" +
                              m.refund_channel;
    std::string state = "退款成功", opening = "退款成功：";
    int extra_height = 170;
    if (m.status == "PROCESSING") {
        state = "退款处理中";
        opening = "退款已受理，款项正在退回顾客的账户：";
    } else if (m.status == "CHANGE") {
        state = "退款异常";
        opening =
            "退款异常：款项已从商户账户退出，但未能退回顾客的账户，请登录微信支付商户平台处理：";
        extra_height = 210;
    }
    const std::string body = "退款状态：" + state + "：\r\n原始订单金额：" + total +
                             "\r\n本次退款金额：" + refund + "\r\n关联订单号：\r\n" +
                             m.out_trade_no + "\r\n微信交易号：\r\n" + m.transaction_id +
                             "\r\n微信退款单号：\r\n" + m.refund_id + "\r\n商户退款单号：\r\n" +
                             m.out_refund_no + "\r\n退款渠道：" + m.refund_channel;
    shared_state().cashier.last_receipt = frame_receipt(body, ReceiptForm::Full);
    print_receipt(shared_state().cashier.last_receipt);
    show_message(opening + "\r\n\r\n" + lines, state, m.status == "SUCCESS" ? 80 : 160,
                 extra_height);
    // A refund stuck at the payer's side has not reached the customer: nothing to announce.
    if (m.status != "CHANGE") announce_amount(refund, "", refund);
}

/// Tells what WeChat Pay answered about an unknown refund: each refund it made, or that it made
/// none. True when a refund was told.
bool tell_resolution(const WeChatRefundResolution& resolution) {
    if (resolution.booked.empty()) {
        show_message(kNotMadeText, kNotMadeTitle, 60, 20);
        return false;
    }
    for (const WeChatRefundMade& m : resolution.booked) tell_refund(m);
    return true;
}

}  // namespace

WeChatRefundResolution resolve_wechat_refunds(const std::string& number) {
    WeChatRefundResolution resolution;
    for (int attempt = 0; attempt < kRefundQueryTries; ++attempt) {
        // A refund made moments ago may not be listed yet.
        if (attempt > 0) wait_before_next_query(kWeChatQueryIntervalMs);
        const RefundList list =
            read_refund_list(send_wechat_request("pay/refundquery", wechat_order_fields(number)));
        if (!list.answered) continue;
        resolution.answered = true;
        const std::set<std::string> known = known_refund_numbers();
        for (const WeChatRefundMade& m : list.refunds) {
            // A closed refund gave nothing back; one already booked is not booked again.
            if (m.status == "REFUNDCLOSE" || known.count(m.out_refund_no) ||
                known.count(m.refund_id))
                continue;
            book_refund(m);
            resolution.booked.push_back(m);
        }
        if (!resolution.booked.empty()) break;
    }
    if (resolution.answered) forget_unknown_refund(number);
    return resolution;
}

void refund_wechat_payment() {
    ExchangeGuard exchange;
    if (!exchange) return;
    Window& w = cashier_window();
    Control& order_box = w[names::cashier::kWechatPage.order_query_box];
    Control& amount_box = w[names::cashier::kWechatPage.amount];
    const std::string number = order_box.text();
    const std::string amount = amount_box.text();

    // The order's last refund is still unknown: WeChat Pay is asked about it, and nothing new is
    // sent until it has answered.
    if (unknown_refund_of(number) != unknown_refunds().end()) {
        const WeChatRefundResolution resolution = resolve_wechat_refunds(number);
        if (!resolution.answered) {
            show_message(kStillUnknownText, kStillUnknownTitle, 60, 40);
            return;
        }
        if (!tell_resolution(resolution)) {
            show_bill_statistics(BillChannel::Wechat);
            return;
        }
        order_box.set_text(kOrderBoxPlaceholder);
        close_refund();
        return;
    }

    if (show_message(kConfirmation, "退款操作提示", 70, 130) != 1) {
        show_message("退款操作取消");
        close_refund();
        return;
    }
    if (amount.empty()) {
        show_message("请先输入需退款的金额", kHint);
        w.set_focus(&amount_box);
        return;
    }
    if (!amount_may_go_out(amount, BillChannel::Wechat, AmountUse::Refund)) return;
    if (number.empty() || number == kOrderBoxPlaceholder) {
        show_message("请先输入需退款的关联订单号或者微信交易号", kHint);
        w.set_focus(&order_box);
        return;
    }

    const std::string reply = query_wechat_order(number);
    if (reply.empty()) {
        show_message("订单提取失败,请联系管理员", kHint);
        return;
    }
    if (holds(reply, "![CDATA[FAIL]]")) {
        show_message(
            "1：订单拉取失败,请先确认是否有订单号输入错误；\r\n\r\n"
            "2：如系统弹出微信证书提示，请按步骤安装好证书后重试；\r\n\r\n" +
                wechat_cdata(reply, "err_code_des") + "\r\n\r\n" +
                wechat_cdata(reply, "return_msg"),
            kHint, 100, 40);
        return;
    }
    if (!holds(reply, "<result_code><![CDATA[SUCCESS]]>") || !holds(reply, "total_fee")) {
        close_refund();
        return;
    }
    const std::string total_fee = wechat_reply_value(reply, "total_fee", ReplyForm::Tag);
    if (text_to_number(amount) * 100 - text_to_number(total_fee) > 0.0000001) {
        show_message("退款的金额不能大于交易的金额，请重新输入退款金额", kHint);
        amount_box.set_text("");
        w.set_focus(&amount_box);
        return;
    }

    const bool by_order_no = number.find('-') != std::string::npos;
    const std::string body = "transaction_id=" + (by_order_no ? "" : gbk_query_value(number)) +
                             "&out_trade_no=" + (by_order_no ? gbk_query_value(number) : "") +
                             "&total_fee=" + gbk_query_value(total_fee) + "&refund_fee=" +
                             gbk_query_value(number_text(text_to_number(amount) * 100));
    // Marked before it leaves: whatever becomes of its page, the order takes no second refund
    // until WeChat Pay has said what became of this one.
    unknown_refunds().push_back({by_order_no ? number : wechat_cdata(reply, "out_trade_no"),
                                 by_order_no ? wechat_cdata(reply, "transaction_id") : number});
    JournalTrace trace = trace_refund(BillChannel::Wechat, number, amount);
    const RefundPage page =
        read_refund_page(web_request(wechat_proxy_url("refund.php"), body).body);

    // The tests do not exclude each other: a page may call for several messages.
    if (page.invalid_fee) show_message("退款的金额出错或网络错误");
    if (page.refused)
        show_message("退款失败\r\n\r\nerr_code_des:" + page.err_code_des +
                         "\r\n\r\nerr_code:" + page.err_code,
                     "", 50, 30);
    if (page.done) {
        WeChatRefundMade made = page.refund;
        made.time = local_time_text();
        book_refund(made);
        tell_refund(made);
        order_box.set_text(kOrderBoxPlaceholder);
    }
    if (!page.unknown()) {
        forget_unknown_refund(number);
    } else {
        const WeChatRefundResolution resolution = resolve_wechat_refunds(number);
        // Unanswered, the journal keeps the refund for the next start to ask again.
        if (!resolution.answered) trace.keep_open();
        if (!resolution.answered)
            show_message(kUnknownText, kUnknownTitle, 60, 60);
        else if (tell_resolution(resolution))
            order_box.set_text(kOrderBoxPlaceholder);
    }
    close_refund();
}

}  // namespace corvanta
