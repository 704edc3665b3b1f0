/*
 * Fetches a past day's WeChat Pay statement, lays its transactions into the cashier window's
 * statement list and hands that list to the workbook export. The button handler turns the date box
 * into YYYYMMDD and requires it to lie before the business date. It then calls
 * request_wechat_statement, which signs six fields, posts them to "pay/downloadbill" and sorts the
 * reply into a status. A reply counts as a statement only when its first line ends in the last
 * title and the totals' title follows later; for_each_statement_line cuts the text between those
 * two markers into lines and fields. The exchange guard and the export turn are taken first, so a
 * click while either is held does nothing.
 */
#include "payments/wechat_statement.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_cut.h"
#include "forms/forms.h"
#include "names/cashier_window.h"
#include "names/export_progress_window.h"
#include "payments/wechat_pay_request.h"
#include "payments/workbook_exports.h"
#include "platform/ui/runtime.h"
#include "records/bill_exports.h"
#include "shared/exchange_guard.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

// The list's column count: each transaction row is padded or cut to exactly this many fields
// before it is added.
constexpr int kColumns = 24;
// Where the return code of a reply document stands.
constexpr const char* kReturnCodeOpen = "<xml><return_code><![CDATA[";
constexpr const char* kReturnCodeClose = "]]></return_code>";
// The cells that show "-" for an empty field: 设备号, 退款类型, 退款状态.
constexpr int kDashedCells[] = {4, 18, 19};

}  // namespace

// Reads three integers separated by '-' and writes them back with month and day zero-padded to two
// digits, so a four-digit year gives eight digits. Text after the day is ignored. A missing part
// gives nothing, and no range is checked.
std::optional<std::string> date_box_day(const std::string& date_box_text) {
    int year = 0, month = 0, day = 0;
    if (std::sscanf(date_box_text.c_str(), "%d-%d-%d", &year, &month, &day) != 3)
        return std::nullopt;
    // Three ints of any value take at most 33 characters here, so the output always fits.
    char text[40];
    std::snprintf(text, sizeof text, "%d%02d%02d", year, month, day);
    return text;
}

namespace {

// Takes the leading decimal digits and gives 0 for a text without them. Two YYYYMMDD numbers
// compare in calendar order.
long long whole_number(const std::string& digits) {
    return std::strtoll(digits.c_str(), nullptr, 10);
}

// A statement's first line ends in the last title, and its transactions end where the totals'
// titles begin. Anything else (an HTML page, a statement cut short) is no statement.
bool is_statement(const std::string& reply) {
    // Without a CRLF there is no first line to check, so a reply of a single line is never a
    // statement.
    const std::size_t first_end = reply.find("\r\n");
    if (first_end == std::string::npos) return false;
    const std::string_view first = std::string_view(reply).substr(0, first_end);
    const std::string_view last_title = "费率";
    return first.size() >= last_title.size() &&
           first.substr(first.size() - last_title.size()) == last_title &&
           reply.find("\r\n总交易单数") != std::string::npos;
}

// Clears the list first, so a second download replaces the rows instead of appending to them.
// Events are handled after each row, so the progress window keeps updating while a long statement
// loads.
void fill_statement_list(Control& list, const std::string& reply) {
    list.clear_rows();
    for (std::vector<std::string>& fields : statement_transactions(reply)) {
        fields.resize(kColumns);  // a short line leaves its last cells empty; extra fields go
        // This has to follow the resize: the dashed indices reach 19, beyond the fields of a short
        // line.
        for (int cell : kDashedCells)
            if (fields[cell].empty()) fields[cell].push_back('-');
        list.add_row(std::move(fields));
        pump_events();
    }
}

}  // namespace

WeChatStatementReply request_wechat_statement(const std::string& day) {
    const SharedState& s = shared_state();
    const WeChatPayFields fields = {
        {"appid", s.payment.wechat_appid},
        {"bill_date", day},
        {"bill_type", "ALL"},
        {"device_info", s.shop.device_info},
        {"mch_id", s.payment.wechat_mch_id},
        {"nonce_str", random_nonce(32)},
    };
    const std::string sign = sign_wechat_request(fields, s.payment.wechat_api_key);
    std::string reply =
        post_wechat_xml("pay/downloadbill", wechat_request_body(fields, sign, false));

    using Status = WeChatStatementReply::Status;
    // A FAIL reply is told apart from a statement by the text between these two markers.
    const std::string return_code = text_between(reply, kReturnCodeOpen, kReturnCodeClose);
    // FAIL is checked before emptiness and before the statement test. The two known messages
    // become NoBill and NotYet, and any other message becomes Refused carrying that message.
    if (return_code == "FAIL") {
        std::string message = wechat_reply_value(reply, "return_msg", ReplyForm::CData);
        if (message == "No Bill Exist") return {Status::NoBill, {}};
        if (message == "invalid bill_date") return {Status::NotYet, {}};
        return {Status::Refused, std::move(message)};
    }
    if (reply.empty()) return {Status::NoAnswer, {}};
    // Any other return code in an XML reply, or a text failing is_statement, is Refused with no
    // message.
    if (!return_code.empty() || !is_statement(reply)) return {Status::Refused, {}};
    return {Status::Statement, std::move(reply)};
}

// The table starts after "费率", a CRLF and the first backtick, and ends at the CRLF before the
// totals' title. No start, no end, or nothing between them gives no call. Lines split on CRLF plus
// backtick and fields split on comma plus backtick, so each field loses its leading backtick. For
// example, the table "a,`b\r\n`c" gives ["a","b"] and then ["c"].
void for_each_statement_line(
    std::string_view statement,
    const std::function<void(const std::vector<std::string_view>&)>& take) {
    constexpr std::string_view kStart = "费率\r\n`", kEnd = "\r\n总交易单数";
    constexpr std::string_view kLineBreak = "\r\n`", kFieldBreak = ",`";
    const std::size_t open = statement.find(kStart);
    if (open == std::string_view::npos) return;
    const std::size_t from = open + kStart.size();
    const std::size_t close = statement.find(kEnd, from);
    // close == from means an empty table (no transaction), which gives no call rather than one
    // empty line.
    if (close == std::string_view::npos || close == from) return;
    const std::string_view table = statement.substr(from, close - from);
    std::vector<std::string_view> fields;
    // at <= size lets a final empty piece be reached, so the check below drops it instead of the
    // loop skipping it.
    for (std::size_t at = 0; at <= table.size();) {
        std::size_t end = table.find(kLineBreak, at);
        const bool last = end == std::string_view::npos;
        if (last) end = table.size();
        const std::string_view line = table.substr(at, end - at);
        // A trailing empty piece is no transaction.
        if (last && line.empty()) break;
        fields.clear();
        for (std::size_t f = 0;;) {
            const std::size_t next = line.find(kFieldBreak, f);
            // substr with npos takes the rest of the line, so the last field runs to the line's
            // end.
            fields.push_back(line.substr(f, next == std::string_view::npos ? next : next - f));
            if (next == std::string_view::npos) break;
            f = next + kFieldBreak.size();
        }
        take(fields);
        if (last) break;
        at = end + kLineBreak.size();
    }
}

// Each viewed field is copied into an owned string, because the views are only valid during the
// callback.
std::vector<std::vector<std::string>> statement_transactions(const std::string& statement) {
    std::vector<std::vector<std::string>> rows;
    for_each_statement_line(statement, [&rows](const std::vector<std::string_view>& fields) {
        rows.emplace_back(fields.begin(), fields.end());
    });
    return rows;
}

void attach_statement_button(Window& cashier) {
    cashier[names::cashier::kDownloadStatement].on_click = [] { download_wechat_statement(); };
}

void download_wechat_statement() {
    ExchangeGuard exchange;
    // Returns at once while another exchange holds the guard.
    if (!exchange) return;
    const ExportTurn turn;
    if (!turn) return;
    const SharedState& s = shared_state();
    Window& w = cashier_window();

    const std::optional<std::string> day = date_box_day(w[names::cashier::kStatementDate].text());
    if (!day) return;
    // Compares both texts as whole numbers. An equal day counts as too late, so the business date
    // itself is refused.
    if (whole_number(*day) >= whole_number(s.shop.business_date)) {
        show_message(
            "1:当天的对账单当天不能查询，需等当天晚上9点后查询；\r\n\r\n2:"
            "选择的日期不能大于当前的日期。",
            "提醒", 60, 20);
        return;
    }

    const WeChatStatementReply reply = request_wechat_statement(*day);
    using Status = WeChatStatementReply::Status;
    if (reply.status == Status::NoBill) show_message("该日期没有账单信息", "提示：");
    if (reply.status == Status::NotYet) show_message("该日期的账单还未生成", "提示：");
    // Refused and NoAnswer end here without any message.
    if (reply.status != Status::Statement) return;

    Control& list = w[names::cashier::kStatementList];
    // The progress window is loaded before the list fills. write_list_to_workbook reuses it while
    // it is open, and it is closed here when the save dialog is cancelled.
    runtime().load_window(forms::export_progress_window(), WindowLoad::Modeless, &w, {});
    fill_statement_list(list, reply.text);
    const std::optional<std::string> path = choose_workbook_path();
    if (!path) {
        if (Window* progress = runtime().find_window(names::export_progress::kWindow))
            progress->close();
        return;
    }
    write_list_to_workbook(list, list.items(), *path);
}

}  // namespace corvanta
