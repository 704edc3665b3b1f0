#include "payments/wechat_refund.h"

#include <ctime>
#include <string>
#include <string_view>

#include "common/date_time_text.h"
#include "common/encoding.h"
#include "common/number_text.h"
#include "common/text_cut.h"
#include "common/url_codec.h"
#include "names/cashier_window.h"
#include "payments/page_statistics.h"
#include "payments/wechat_order_query.h"
#include "payments/wechat_payment_steps.h"
#include "platform/services/http.h"
#include "platform/ui/runtime.h"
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

bool holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

/// A value of the result page. Each field opens with its coloured name, so the cut starts there:
/// cut by the bare name, "refund_fee" would also find the end of "cash_refund_fee" standing
/// earlier on the page.
std::string page_value(std::string_view page, const std::string& name) {
    return text_between(page, "<font color='#f00;'>" + name + "</font> : ", " ");
}

/// The platform's date-time text of the local time now.
std::string local_time_text() {
    const std::time_t now = static_cast<std::time_t>(runtime().now_ms() / 1000);
    std::tm local{};
    localtime_r(&now, &local);
    return date_time_text({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec});
}

/// Empties allcash and refreshes the statistics.
void close_refund() {
    show_bill_statistics(BillChannel::Wechat);
    cashier_window()[names::cashier::kWechatPage.amount].set_text("");
}

void settle_refund(std::string_view page, const std::string& amount) {
    const std::string total = fen_to_yuan(page_value(page, "total_fee"));
    const std::string refund = fen_to_yuan(page_value(page, "refund_fee"));
    const std::string out_trade_no = page_value(page, "out_trade_no");
    const std::string transaction_id = page_value(page, "transaction_id");
    const std::string refund_id = page_value(page, "refund_id");
    const std::string out_refund_no = page_value(page, "out_refund_no");
    const std::string channel = page_value(page, "refund_channel");

    PaymentBooking row;
    row.kind = "交易退款";
    row.order_no = out_refund_no;
    row.state = "退款";
    row.remark = "退款渠道：" + channel;
    row.transaction_no = refund_id;
    row.amount = refund;
    row.time = local_time_text();
    book_wechat_row(row);

    const std::string body = "退款状态：退款成功：\r\n原始订单金额：" + total +
                             "\r\n本次退款金额：" + refund + "\r\n关联订单号：\r\n" + out_trade_no +
                             "\r\n微信交易号：\r\n" + transaction_id + "\r\n微信退款单号：\r\n" +
                             refund_id + "\r\n商户退款单号：\r\n" + out_refund_no +
                             "\r\n退款渠道：" + channel;
    shared_state().cashier.last_receipt = frame_receipt(body, ReceiptForm::Full);
    print_receipt(shared_state().cashier.last_receipt);
    show_message("退款成功：\r\n\r\n原始订单金额：" + total + "\r\n\r\n本次退款金额：" + refund +
                     "\r\n\r\n关联订单号：" + out_trade_no + "\r\n\r\n微信交易号：" +
                     transaction_id + "\r\n\r\n微信退款单号：" + refund_id +
                     "\r\n\r\n商户退款单号：" + out_refund_no + "\r\n\r\n退款渠道：" + channel,
                 "退款成功", 80, 170);
    announce_amount(amount, "", refund);
}

}  // namespace

void refund_wechat_payment() {
    ExchangeGuard exchange;
    if (!exchange) return;
    Window& w = cashier_window();
    Control& order_box = w[names::cashier::kWechatPage.order_query_box];
    Control& amount_box = w[names::cashier::kWechatPage.amount];
    const std::string number = order_box.text();
    const std::string amount = amount_box.text();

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
    JournalTrace trace = trace_refund(BillChannel::Wechat, number, amount);
    const std::string page = web_request(wechat_proxy_url("refund.php"), body).body;
    // A page that says neither done nor refused leaves the refund unknown: the next start asks.
    if (!holds(page, kSuccessMarker) && !holds(page, kFailureMarker) &&
        !holds(page, "invalid refund_fee"))
        trace.keep_open();

    // The tests do not exclude each other: a page may call for several messages.
    if (page.empty()) show_message("网络错误！");
    if (holds(page, "invalid refund_fee")) show_message("退款的金额出错或网络错误");
    if (holds(page, kFailureMarker))
        show_message("退款失败\r\n\r\nerr_code_des:" +
                         text_between(page, "err_code_des</font> : ", "<br/>") +
                         "\r\n\r\nerr_code:" + text_between(page, "err_code</font> :", "<br/>"),
                     "", 50, 30);
    if (!holds(page, kSuccessMarker)) {
        close_refund();
        return;
    }
    settle_refund(page, amount);
    order_box.set_text(kOrderBoxPlaceholder);
    close_refund();
}

}  // namespace corvanta
