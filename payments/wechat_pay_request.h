#pragma once
// One way to build, sign, send and read every request to the WeChat Pay merchant API.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanta {

/// A request's fields in ascending ASCII order of their names (UTF-8 values); `sign` is not among
/// them.
using WeChatPayFields = std::vector<std::pair<std::string, std::string>>;

/// A random text of `length` characters from 0-9, A-Z and a-z (the class drawn first, then the
/// character); pending window events are handled after each character.
std::string random_nonce(int length = 32);

/// The signature: MD5 of "name=value&...&key=" + api_key over the UTF-8 bytes of the raw values,
/// as 32 upper-case hexadecimal characters. A field with an empty value takes no part, by the
/// provider's rule.
std::string sign_wechat_request(const WeChatPayFields& fields, std::string_view api_key);

/// The XML body: "<xml>" CRLF, one line per field that has a value and one for `sign` (element
/// text XML-escaped), "</xml>". Element lines are indented by three spaces unless `indented` is
/// false (the statement download).
std::string wechat_request_body(const WeChatPayFields& fields, std::string_view sign,
                                bool indented = true);

/// Adds sub_appid / sub_mch_id to `fields` by the sub-merchant rule of the shop's PaymentParameters
/// (flag "1": sub_mch_id, and sub_appid unless it is "0"), each at its place in the order.
void add_sub_merchant_fields(WeChatPayFields& fields);

/// One exchange with the merchant API at wechat_pay_api_base + path: the preliminary GET, then the
/// POST of the body as UTF-8 XML ("Accept: */*", "Content-Type: text/xml; charset=utf-8"). The
/// reply text (UTF-8; invalid bytes become U+FFFD), empty when nothing came back or the status was
/// no success.
std::string post_wechat_xml(std::string_view path, std::string_view body);

enum class ReplyForm { CData, Tag };

/// The value of one element of a reply (markers matched without regard to ASCII case), without
/// white space at either end; empty when missing. CData: the text of <name><![CDATA[...]]></name>;
/// Tag: all between "<name>" and "</name>" (a text element keeps its CDATA wrapper).
std::string wechat_reply_value(std::string_view reply, std::string_view name, ReplyForm form);

}  // namespace corvanta
