#pragma once
// The public platform's access token, renewed by CashierWindow's token timer, and the one
// user-information request by which an openid becomes a follower's nickname. All of it runs on the
// UI thread and waits for each reply.
#include <string>
#include <string_view>

#include "platform/ui/form.h"

namespace corvanta {

/// Tick of CashierWindow.时钟_access_token: renews the token and does nothing else.
void access_token_timer();

/// Binds access_token_timer to the tick of `cashier`'s token timer; the window's set-up sets the
/// interval and fetches the first token itself.
void attach_access_token_timer(Window& cashier);

/// Replaces PaymentParameters.wechat_access_token by a freshly fetched one (empty when the fetch
/// fails) and tells the cashier when there are no parameters or no token came.
void fetch_access_token();

/// The user-information reply for one openid, as UTF-8 text; empty when no reply came.
std::string fetch_follower_info(std::string_view openid, bool with_language);

/// The follower's nickname exactly as the reply spells it (JSON escapes are kept); empty when the
/// reply holds none.
std::string lookup_follower_nickname(std::string_view openid, bool with_language);

}  // namespace corvanta
