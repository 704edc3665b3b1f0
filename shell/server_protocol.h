#pragma once
// The shell's side of the maker's server replies.
#include <string>
#include <string_view>

namespace corvanta {

/// The payload of an enveloped reply. A reply without its markers shows "数据获取失败" and ends the
/// program.
std::string unwrap_server_reply(std::string_view reply);

/// A field of the maker's server deciphered with `field_key`, as UTF-8 (the field's bytes are GBK).
std::string decipher_gbk_field(std::string_view field);

}  // namespace corvanta
