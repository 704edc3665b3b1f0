/*
 * Sends WeChat red envelopes, cash or fission, through the proxy to followers ticked in the red
 * envelope window, and handles the window's other buttons. load_follower_list fills the list from
 * the public account's user list, looking up each follower's nickname. start_red_envelope_sending
 * checks the inputs and the permission. collect_red_envelope_receivers gathers the ticked openids
 * into the shared redpack_openids. send_envelopes then posts one request per receiver, classifies
 * each reply, and reports the counts with a log. The shared g_activity records whether a load or a
 * batch is under way, so that a close asked meanwhile is deferred until that work ends.
 * permission_unlocked is cleared whenever the window is created or closed.
 */
#include "payments/red_envelopes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time_text.h"
#include "common/encoding.h"
#include "common/number_text.h"
#include "common/text_cut.h"
#include "common/url_codec.h"
#include "forms/forms.h"
#include "names/export_progress_window.h"
#include "names/red_envelope_window.h"
#include "payments/access_token.h"
#include "payments/wechat_payment_steps.h"
#include "platform/services/files.h"
#include "platform/services/http.h"
#include "platform/services/settings.h"
#include "platform/ui/runtime.h"
#include "shared/exchange_guard.h"
#include "shared/permission.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

namespace n = names::red_envelope;
namespace progress = names::export_progress;

constexpr Colour kRed = 0x0000FF;
constexpr Colour kGrey = 0xC0C0C0;
constexpr const char* kDefaultWishing = "Varnok收银助手敬祝新年快乐!";
constexpr const char* kOpenidPlaceholder = "用户openid";
constexpr const char* kCrlf2 = "\r\n\r\n";

// What the window is doing, so that closing it can wait for the right moment.
struct WindowActivity {
    bool loading = false;       // a follower load is under way
    bool stop_loading = false;  // closing was asked during it
    bool sending = false;       // a batch is under way
    bool close_after_batch = false;
};
// Reset each time the window is created; the load and the batch set their flags themselves and
// clear them through guard objects on every return path.
WindowActivity g_activity;

Window& envelope_window() {
    return open_window(n::kWindow);
}

void set_text_colour(Control& box, Colour colour) {
    box.set_colours(colour, box.back_colour());
}

// The reply as text stops at its first zero byte, as a C string of it would.
std::string up_to_zero_byte(std::string_view bytes) {
    // For example, bytes "ab\0cd" give "ab". A reply with no zero byte makes find return npos, and
    // substr then keeps the whole reply.
    return sanitize_utf8(bytes.substr(0, bytes.find('\0')));
}

// Clearing the permission means a send from a later opening of the window asks ask_permission
// again.
void finish_closing(Window& w) {
    shared_state().cashier.permission_unlocked = 0;
    w.close();
}

/// Closing now, or once the load's current follower or the batch is done. True when it may close
/// at once.
bool may_close_now() {
    // A batch is checked before a load. A deferred batch close is carried out at the end of
    // send_envelopes; a deferred load close is seen by load_follower_list after its request and
    // around each follower.
    if (g_activity.sending) {
        g_activity.close_after_batch = true;
        return false;
    }
    if (g_activity.loading) {
        g_activity.stop_loading = true;
        return false;
    }
    return true;
}

// --- sending ----------------------------------------------------------------------------------

/// How the proxy's reply reads: the first rule that matches, in the table's order.
struct EnvelopeResult {
    std::string text;
    bool sent = false;
};

// `cash` and `fission` say which kind of envelope the rule applies to; classify_reply uses the
// flag of the batch's kind.
struct ReplyRule {
    const char* sought;  // sought in the reply exactly, with case
    const char* text;
    bool cash, fission;
};

// The proxy lists the provider's reply fields, result_code directly before return_code: only both
// SUCCESS mark a sent envelope. A page that merely says "签名错误" is a failure like any other.
constexpr std::string_view kSentMark =
    "result_code</font> : SUCCESS <br/><font color='#f00;'>return_code</font> : SUCCESS <br/>";

// Rules are tried in this order and the first match wins. A text whose rule has `cash` false is
// not recognised for a cash envelope.
constexpr ReplyRule kRefusals[] = {
    {"total_num必须介于(包括)3到20之间", "裂变红包数量必须介于(包括)3到20之间", false, true},
    {"每个红包的平均金额必须在1.00元到200.00元之间", "每个红包的平均金额必须在1元到200元之间",
     false, true},
    {"wishing字段为必填,并且少于128个字符", "wishing字段为必填,并且少于128个字符", true, true},
    {"只能发放1.00块到200块钱的红包", "只能发放1.00块到200块钱的红包", true, true},
    {"帐号余额不足，请到商户平台充值后再重试", "帐号余额不足，请到商户平台充值后再重试", true,
     true},
    {"付款金额最少为一分钱", "付款金额最少为一元钱", true, true},
    {"re_openid字段为必填并且少于32个字符", "re_openid字段为必填并且少于32个字符", true, true},
    {"re_openid字段不正确,请检查是否合法", "re_openid字段不正确,请检查是否合法", true, true},
};

// SIGN_ERROR is tested first, even before the sent mark. An empty reply is a failure before any
// rule is tried. For example, a fission reply containing the total_num text yields its refusal,
// while a cash reply with the same text falls through to "接口异常或网络异常".
EnvelopeResult classify_reply(std::string_view reply, bool fission) {
    if (reply.find("SIGN_ERROR") != std::string_view::npos) return {"签名错误！", false};
    if (reply.find(kSentMark) != std::string_view::npos) return {"红包发送成功", true};
    if (reply.empty()) return {"发送失败，接口异常", false};
    for (const ReplyRule& rule : kRefusals)
        if ((fission ? rule.fission : rule.cash) && reply.find(rule.sought) != std::string::npos)
            return {rule.text, false};
    return {"接口异常或网络异常", false};
}

/// A value as the proxy reads its form: the bytes that would end or change a field ("%", "&",
/// "+", "=") and control bytes percent-encoded, every other byte as it is. The value goes through
/// the form's GBK as the shop's texts always did, so a character GBK cannot hold arrives as "?".
std::string proxy_value(std::string_view text) {
    // For example, "a&b" becomes "a%26b" and a line feed (0x0A) becomes "%0A". Bytes of 0x80 and
    // above are copied as they are, so multi-byte UTF-8 passes through unchanged.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : gbk_to_utf8(utf8_to_gbk(text))) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%' || c == '&' || c == '+' || c == '=' || byte < 0x20 || byte == 0x7F) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

/// What a batch sends, read once at its start: a click into bjk_je or wishing during the batch
/// empties the box, which must not fail the envelopes that follow.
struct BatchChoices {
    bool fission = false;
    std::string total_amount;  // fen
    std::string total_num;     // as typed (fission)
    std::string wishing;
};

// Every value goes through proxy_value except act_name, which is written literally. A cash
// envelope always sends total_num=1; a fission envelope sends the typed count with
// amt_type=ALL_RAND.
std::string envelope_body(const BatchChoices& batch, const std::string& billno,
                          const std::string& openid) {
    const ShopContext& shop = shared_state().shop;
    std::string body = "send_name=" + proxy_value(shop.redpack_sender_name) +
                       "&mch_billno=" + proxy_value(billno) + "&re_openid=" + proxy_value(openid) +
                       "&total_amount=" + proxy_value(batch.total_amount);
    if (batch.fission)
        body += "&total_num=" + proxy_value(batch.total_num) + "&amt_type=ALL_RAND";
    else
        body += "&total_num=1";
    return body + "&wishing=" + proxy_value(batch.wishing) +
           "&act_name=恭喜发财，大吉大利！&remark=" + proxy_value(shop.merchant_name);
}

// The envelope kind alone chooses the proxy page.
std::string proxy_url(bool fission) {
    return wechat_proxy_url(fission ? "redpack_lb.php" : "redpack.php");
}

// The file name comes from the current second, so two batches ending within the same second get
// the same name. The log is written in GBK, and the return value chooses which message follows.
bool write_redpack_log(const std::string& log) {
    const std::string path = runtime().program_folder() + "/redpacklogs/" +
                             unix_time_to_text(runtime().now_ms() / 1000) + "_log.txt";
    return replace_file(path, utf8_to_gbk(log));
}

// `done` counts from 1, and the bar's maximum is the receiver count, so the last envelope fills
// the bar.
void update_progress(std::size_t done, bool sent) {
    Window* shown = runtime().find_window(progress::kWindow);
    if (!shown) return;  // the person closed it
    (*shown)[progress::kLabel].set_text("第" + std::to_string(done) +
                                        (sent ? "个红包发送成功" : "个红包发送失败"));
    (*shown)[progress::kBar].set_value(static_cast<int>(done));
}

void send_envelopes(bool fission) {
    Window& w = envelope_window();
    SharedState& s = shared_state();
    BatchChoices batch;
    batch.fission = fission;
    // The typed yuan amount times 100 is sent as fen; for example, "2.5" gives 250.
    batch.total_amount = number_text(text_to_number(w[n::kAmount].text()) * 100);
    batch.total_num = w[n::kNumber].text();
    batch.wishing = w[n::kWishing].text();
    // The receivers are copied, so shared-state changes made by events handled during the batch do
    // not affect the loop.
    const std::vector<std::string> receivers = s.cashier.redpack_openids;
    const std::string url = proxy_url(fission);

    // Set before the progress window opens, so a close asked from then on is deferred. `ended`
    // clears the flag on any exit.
    g_activity.sending = true;
    struct Ended {
        ~Ended() { g_activity.sending = false; }
    } ended;

    // The progress window is modeless and may be closed by the person during the batch;
    // update_progress and the final close both look it up again instead of keeping `shown`.
    Window& shown = runtime().load_window(forms::export_progress_window(), WindowLoad::Modeless, &w,
                                          [](Window&) {});
    shown[progress::kBar].set_maximum(static_cast<int>(receivers.size()));
    shown[progress::kBar].set_value(0);

    std::string log;
    std::size_t successes = 0;
    std::int64_t previous_ms = -1;
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        // The billno carries the millisecond: two envelopes of one millisecond would share it, and
        // the provider refuses the second.
        while (runtime().now_ms() <= previous_ms) wait_processing_events(1);
        previous_ms = runtime().now_ms();
        const std::string ms = std::to_string(previous_ms);
        // The billno is mch_id, then the business date, then the last 10 digits of the
        // millisecond. For example, "1234567890123" contributes "4567890123"; a count of 10 digits
        // or fewer is used whole.
        const std::string billno = s.payment.wechat_mch_id + s.shop.business_date +
                                   ms.substr(ms.size() > 10 ? ms.size() - 10 : 0);

        // Only the body is read; an empty body is classified as "发送失败，接口异常".
        const std::string reply = web_request(url, envelope_body(batch, billno, receivers[i])).body;
        const EnvelopeResult result = classify_reply(reply, fission);
        log += "接收者：" + receivers[i] + "  发送结果：" + result.text + "\r\n";
        if (result.sent) ++successes;
        update_progress(i + 1, result.sent);
        // Handling events here lets an exit click during the batch reach may_close_now, which sets
        // close_after_batch.
        pump_events();
    }
    if (Window* still = runtime().find_window(progress::kWindow)) still->close();

    const std::size_t total = receivers.size();
    const std::string counts = "总共发送：" + std::to_string(total) + "个红包；" + kCrlf2 +
                               "发送成功：" + std::to_string(successes) + "个红包；" + kCrlf2 +
                               "发送失败：" + std::to_string(total - successes) + "个红包";
    // With more than one receiver, the log goes to a file and the message gives only the counts.
    // With one or none, the log line itself is shown; with none, all counts are 0 and the log is
    // empty.
    if (total > 1) {
        const bool written = write_redpack_log(log);
        show_message(counts + "；" + kCrlf2 +
                         (written ? "红包发送记录已生产，软件运行目录下的redpacklogs下。"
                                  : "红包发送记录保存失败。"),
                     "", 100, 80);
    } else {
        show_message(counts + "。" + kCrlf2 + "结果提示：" + log, "", 200, 80);
    }
    // Receivers are cleared after each batch, so the next send gathers them again from the ticked
    // rows.
    s.cashier.redpack_openids.clear();
    // Cleared before finish_closing runs; `ended` clears it again on return, which changes
    // nothing.
    g_activity.sending = false;
    // A close asked during the batch happens now that it has ended.
    if (g_activity.close_after_batch) finish_closing(w);
}

}  // namespace

void open_red_envelope_window() {
    // Nothing opens while an exchange is under way.
    if (exchange_under_way()) return;
    runtime().load_window(forms::red_envelope_window(), WindowLoad::Modal, nullptr,
                          attach_red_envelope_window);
}

void red_envelope_window_created() {
    g_activity = WindowActivity{};
    shared_state().cashier.permission_unlocked = 0;
}

// Sends a single user/get request with next_openid empty and lists the openids of that one reply.
// The existing rows are cleared first.
void load_follower_list() {
    ExchangeGuard exchange;
    if (!exchange) return;
    Window& w = envelope_window();
    Control& list = w[n::kFollowers];
    list.clear_rows();
    g_activity.loading = true;
    g_activity.stop_loading = false;
    struct Ended {
        ~Ended() { g_activity.loading = false; }
    } ended;

    const std::string url = setting("wechat_public_api_base") + "cgi-bin/user/get?access_token=" +
                            url_encode(shared_state().payment.wechat_access_token) +
                            "&next_openid=";
    const std::string text = up_to_zero_byte(http_get(url).body);
    // A close asked during the request ends the load before any error message, and the window
    // closes here.
    if (g_activity.stop_loading) {
        g_activity.loading = false;
        finish_closing(w);
        return;
    }
    // A reply naming errcode is reported before an empty reply is considered.
    if (text.find("errcode") != std::string::npos) {
        show_message("获取用户列表失败，请检查参数是否准确或网络");
        return;
    }
    if (text.empty()) {
        show_message(kNoAnswerMessage);
        return;
    }
    // For example, a reply containing {"openid":["a","b"]} yields listed = a","b, which splits
    // into "a" and "b". No match gives no rows.
    const std::string listed = text_between(text, "\"openid\":[\"", "\"]}");
    const std::vector<std::string> openids =
        listed.empty() ? std::vector<std::string>{} : split_text(listed, "\",\"");

    // stop_loading is checked after each nickname lookup and again after events are handled, so at
    // most the follower being looked up is still added after a close is asked.
    for (const std::string& openid : openids) {
        const std::string nickname = lookup_follower_nickname(openid, true);
        if (g_activity.stop_loading) break;
        list.add_row({openid, nickname});
        pump_events();
        if (g_activity.stop_loading) break;
    }
    g_activity.loading = false;
    if (g_activity.stop_loading) {
        finish_closing(w);
        return;
    }
    // The tick buttons are shown only after a complete load; a stopped or failed load leaves them
    // as they were.
    w[n::kTickAll].set_visible(true);
    w[n::kUntickAll].set_visible(true);
}

void show_follower_info() {
    ExchangeGuard exchange;
    if (!exchange) return;
    const std::string openid = envelope_window()[n::kOpenid].text();
    const std::string reply = fetch_follower_info(openid, true);
    if (reply.find("errcode") != std::string::npos) {
        show_message("查询失败！");
        return;
    }
    const std::string nickname = text_between(reply, "\"nickname\":\"", "\",\"");
    const std::string country = text_between(reply, "\"country\":\"", "\"");
    const std::string province = text_between(reply, "\"province\":\"", "\"");
    const std::string city = text_between(reply, "\"city\":\"", "\"");
    // sex is an unquoted number in the reply, so it is read up to the next comma rather than to a
    // quote.
    const std::string sex = text_between(reply, "\"sex\":", ",");
    show_message("openid：" + openid + kCrlf2 + "微信昵称：" + nickname + kCrlf2 + "用户性别：" +
                     sex + "（1为男性，2为女性，0为用户为设置）" + kCrlf2 + "所在地区：" + country +
                     "-" + province + "-" + city,
                 "根据openid查基本信息", 30, 60);
}

// Events are handled after each row, so the window stays responsive on a long list.
void tick_all_followers() {
    Control& list = envelope_window()[n::kFollowers];
    for (std::size_t row = 0; row < list.rows().size(); ++row) {
        list.set_row_ticked(static_cast<int>(row), true);
        pump_events();
    }
}

void untick_all_followers() {
    Control& list = envelope_window()[n::kFollowers];
    for (std::size_t row = 0; row < list.rows().size(); ++row) {
        list.set_row_ticked(static_cast<int>(row), false);
        pump_events();
    }
}

// Runs on every click of the option but acts only when it is checked; the count box matters only
// to fission envelopes.
void choose_cash_envelope() {
    Window& w = envelope_window();
    if (!w[n::kCash].checked()) return;
    w[n::kNumber].set_visible(false);
    w[n::kNumberCaption].set_visible(false);
}

void choose_fission_envelope() {
    Window& w = envelope_window();
    if (!w[n::kFission].checked()) return;
    w[n::kNumber].set_visible(true);
    w[n::kNumberCaption].set_visible(true);
}

void show_openid_help() {
    show_message("1、openid即为用户相对于商户的加密微信号；" + std::string(kCrlf2) +
                     "2、用户与商户的每一次交互都会显示openid；" + kCrlf2 +
                     "3、红包发送限额1-200元，裂变红包平均至少1-200元。",
                 "openid提示", 120, 50);
}

void close_red_envelope_window() {
    if (may_close_now()) finish_closing(envelope_window());
}

// Checks run in order: amount, wishing, then permission. When permission_unlocked is still 0 after
// ask_permission, nothing is sent.
void start_red_envelope_sending() {
    ExchangeGuard exchange;
    if (!exchange) return;
    Window& w = envelope_window();
    if (w[n::kAmount].text().empty()) {
        show_message("红包金额不能为空");
        return;
    }
    if (w[n::kWishing].text().empty()) {
        show_message("红包祝词不能为空");
        return;
    }
    if (shared_state().cashier.permission_unlocked == 0) ask_permission(nullptr);
    if (shared_state().cashier.permission_unlocked == 0) return;
    collect_red_envelope_receivers();
}

// Receivers are the first-column cells of the ticked rows. A fission batch needs the count box
// filled; a cash batch needs at least one ticked row. With neither option checked, nothing is sent
// and the gathered receivers stay.
void collect_red_envelope_receivers() {
    Window& w = envelope_window();
    std::vector<std::string>& receivers = shared_state().cashier.redpack_openids;
    receivers.clear();
    Control& list = w[n::kFollowers];
    for (std::size_t row = 0; row < list.rows().size(); ++row) {
        if (list.row_ticked(static_cast<int>(row)))
            receivers.push_back(list.cell(static_cast<int>(row), 0));
        pump_events();
    }
    if (w[n::kFission].checked()) {
        if (w[n::kNumber].text().empty()) {
            show_message("裂变红包请填写裂变个数");
            // Cleared so that a refused fission batch leaves no receivers behind.
            receivers.clear();
            return;
        }
        send_fission_envelopes();
    } else if (w[n::kCash].checked()) {
        if (receivers.empty()) {
            show_message("你还没有勾选需发送红包的用户");
            return;
        }
        send_cash_envelopes();
    }
}

void send_cash_envelopes() {
    send_envelopes(false);
}

void send_fission_envelopes() {
    send_envelopes(true);
}

void attach_red_envelope_window(Window& w) {
    w.on_created = [] { red_envelope_window_created(); };
    // A close from the window itself follows the same deferral as the exit button; when it may
    // close now, it clears the permission, as finish_closing does.
    w.on_query_close = [] {
        if (!may_close_now()) return false;
        shared_state().cashier.permission_unlocked = 0;
        return true;
    };
    w[n::kRefresh].on_click = [] { load_follower_list(); };
    w[n::kLookUp].on_click = [] { show_follower_info(); };
    w[n::kTickAll].on_click = [] { tick_all_followers(); };
    w[n::kUntickAll].on_click = [] { untick_all_followers(); };
    w[n::kCash].on_click = [] { choose_cash_envelope(); };
    w[n::kFission].on_click = [] { choose_fission_envelope(); };
    w[n::kOpenidHelp].on_click = [] { show_openid_help(); };
    w[n::kExit].on_click = [] { close_red_envelope_window(); };
    w[n::kSend].on_click = [] { start_red_envelope_sending(); };

    Control& openid = w[n::kOpenid];
    // Gaining focus empties the box even of typed text. Losing focus restores the placeholder only
    // when the box is left empty.
    openid.on_got_focus = [&openid] {
        openid.set_text("");
        set_text_colour(openid, kRed);
    };
    openid.on_lost_focus = [&openid] {
        if (!openid.text().empty()) return;
        openid.set_text(kOpenidPlaceholder);
        set_text_colour(openid, kGrey);
    };
    Control& amount = w[n::kAmount];
    // The amount box empties on focus, which is why a batch reads its choices once at its start.
    amount.on_got_focus = [&amount] { amount.set_text(""); };
    Control& wishing = w[n::kWishing];
    wishing.on_got_focus = [&wishing] {
        wishing.set_text("");
        set_text_colour(wishing, kRed);
    };
    // A wishing box left empty gets the default wishing back, so an empty wishing reaches the send
    // check only while the box still has focus.
    wishing.on_lost_focus = [&wishing] {
        if (wishing.text().empty()) wishing.set_text(kDefaultWishing);
    };
}

}  // namespace corvanta
