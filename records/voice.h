#pragma once
// The voice at the counter: amounts, the payment-received phrase and refunds spoken from recorded
// pieces under the program folder's sound/feman/, paced on the runtime's clock.
#include <string>

namespace corvanta {

/// Speaks, while the option `sys_sound` is on, by which texts are empty:
/// `amount` alone: the charge (the page's prefix, then `amount` in yuan);
/// `amount` and `paid`: "收费成功";
/// `amount` and `refunded`: the refund (the page's prefix, then `refunded` in yuan);
/// anything else: nothing. Events are handled during the pauses between pieces; a charge or refund
/// returns as its closing word starts, a success 800 ms after its phrase starts.
void announce_amount(const std::string& amount, const std::string& paid = {},
                     const std::string& refunded = {});

}  // namespace corvanta
