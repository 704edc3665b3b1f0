/*
 * Turns a typed amount into whole fen and checks it against the channel's limit before anything
 * goes out. plain_amount_fen reads only digits with an optional point and one or two decimals.
 * amount_may_go_out accepts 1 fen up to the channel's most and shows a message otherwise.
 */
#include "payments/amount_box.h"

#include <algorithm>
#include <limits>
#include <string>

#include "common/number_text.h"
#include "shared/shared_routines.h"

namespace corvanta {
namespace {

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::int64_t most_fen(BillChannel channel) {
    return channel == BillChannel::Wechat ? kWechatMostFen : kAlipayMostFen;
}

}  // namespace

// Splits at the first point. "12.5" gives whole "12" and cents "5", so 12 * 100 + 5 * 10 = 1250
// fen. "1.2.3" fails because its cents "2.3" are not all digits.
std::optional<std::int64_t> plain_amount_fen(std::string_view text) {
    const std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    const std::string_view cents =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (!all_digits(whole)) return std::nullopt;
    if (point != std::string_view::npos && (!all_digits(cents) || cents.size() > 2))
        return std::nullopt;
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    // Far beyond what any provider takes; counted no further.
    if (whole.size() > 15) return std::numeric_limits<std::int64_t>::max();
    // At most fifteen digits get here, so fen stays below 10^17 and cannot overflow. A longer
    // amount has already returned int64's maximum, which both limits refuse.
    std::int64_t fen = 0;
    for (const char c : whole) fen = fen * 10 + (c - '0');
    fen *= 100;
    if (!cents.empty()) fen += (cents[0] - '0') * 10 + (cents.size() > 1 ? cents[1] - '0' : 0);
    return fen;
}

bool amount_may_go_out(std::string_view text, BillChannel channel, AmountUse use) {
    const std::optional<std::int64_t> fen = plain_amount_fen(text);
    if (fen && *fen >= 1 && *fen <= most_fen(channel)) return true;
    if (use == AmountUse::Payment && text.find('-') != std::string_view::npos) {
        show_message("收款金额输入错误！");
        return false;
    }
    const std::string most = number_text(static_cast<double>(most_fen(channel)) / 100);
    show_message(std::string(use == AmountUse::Payment ? "收款金额" : "退款金额") + "须是0.01至" +
                 most + "元之间的数字，最多两位小数，请重新输入！");
    return false;
}

}  // namespace corvanta
