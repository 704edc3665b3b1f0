#pragma once
// The shell's side of the maker's server replies.
#include <string>
#include <string_view>

namespace corvanta {

/// The payload of an enveloped reply. A reply without its markers shows "数据获取失败" and ends the
/// program.
std::string unwrap_server_reply(std::string_view reply);

}  // namespace corvanta
