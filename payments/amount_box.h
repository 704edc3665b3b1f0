#pragma once
// The amount a cashier typed, looked at before a payment or a refund goes out. The amount box
// keeps what was typed, as it was typed; only a plain amount that the channel's provider takes for
// one payment ever leaves, and anything else is refused on screen with the reason.
#include <cstdint>
#include <optional>
#include <string_view>

#include "records/bill_stats.h"

namespace corvanta {

/// The most one payment may ask, in fen: WeChat Pay takes total_fee as a 32-bit whole number of
/// fen; Alipay's face-to-face payment takes at most 100000000 yuan.
inline constexpr std::int64_t kWechatMostFen = 2147483647;
inline constexpr std::int64_t kAlipayMostFen = 10000000000;

/// The fen of a plain amount: digits, then at most a point and one or two digits ("12", "12.5",
/// "12.50", "0.01", "00.5"). None for any other text, however a number reader would take it
/// ("1e9", "1.2.3", "0.001", "12.", ".5", " 12", "-1", "").
std::optional<std::int64_t> plain_amount_fen(std::string_view text);

enum class AmountUse { Payment, Refund };

/// Whether the typed amount may go out on `channel`: a plain amount from 0.01 yuan up to what its
/// provider takes for one payment. Otherwise shows why and returns false: "收款金额输入错误！" for
/// a payment's amount holding "-", one message naming the range for everything else.
bool amount_may_go_out(std::string_view text, BillChannel channel, AmountUse use);

}  // namespace corvanta
