#pragma once
// The shell's side of the maker's server replies.
#include <string>
#include <string_view>

namespace corvanta {

/// The payload of the sign-in's enveloped reply. A reply without its markers shows "数据获取失败"
/// and ends the program: without it nobody is signed in. Pages of a signed-in shop never end the
/// program for a reply; they say so and stay.
std::string unwrap_server_reply(std::string_view reply);

}  // namespace corvanta
