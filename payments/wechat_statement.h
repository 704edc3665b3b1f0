#pragma once
// The official WeChat Pay statement of a past day ("pay/downloadbill"), laid into the hidden list
// 超级列表框_dzd and saved as a workbook the cashier names.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/form.h"

namespace corvanta {

/// A date box's day as eight digits YYYYMMDD; nothing when it holds no date.
std::optional<std::string> date_box_day(const std::string& date_box_text);

/// What WeChat Pay answered to the request for a day's statement.
struct WeChatStatementReply {
    enum class Status {
        Statement,  // `text` is a whole statement
        NoBill,     // "No Bill Exist": no transaction that day
        NotYet,     // "invalid bill_date": not made yet (today, or early on the next day)
        Refused,    // another refusal (`text` its message), an XML reply of another code, or
                    // a reply that is no whole statement
        NoAnswer,   // nothing came back
    };
    Status status = Status::NoAnswer;
    std::string text;
};

/// Asks for the statement of `day` (YYYYMMDD), the six fields signed as every statement request.
WeChatStatementReply request_wechat_statement(const std::string& day);

/// The transaction lines of a statement, each split into its fields (as many as the line has).
std::vector<std::vector<std::string>> statement_transactions(const std::string& statement);

/// The same, line by line without copying: `take` sees each line's fields as views into
/// `statement`, valid for that call.
void for_each_statement_line(std::string_view statement,
                             const std::function<void(const std::vector<std::string_view>&)>& take);

/// Binds 下载微信对账单 of the WeChat page.
void attach_statement_button(Window& cashier);

/// Click of 下载微信对账单. The day of 日期框1 must lie before the business date, else a reminder
/// and no request. Asks for the day's statement; "No Bill Exist" and "invalid bill_date" are told
/// to the cashier, any other refusal, no reply, or a reply that is no whole statement (line 1
/// ending in "费率", the totals' line present) ends it silently. A statement's transactions fill
/// the list (a missing field empty; an empty 设备号, 退款类型 or 退款状态 as "-"), then the
/// save dialog, then the list export. Holds the exchange guard and the export's turn to the end.
void download_wechat_statement();

}  // namespace corvanta
