// A WeChat Pay reply: the value of an element is exactly the text between its first opening marker
// and the closing marker after it (ASCII case folded), without the blanks, tabs and line ends
// around it, and a valid UTF-8 reply gives valid UTF-8 values. The input is the element's name, a
// line break, then the reply.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "payments/wechat_pay_request.h"

using namespace corvanta;

namespace {

/// `text` without the spaces, tabs, CRs and LFs at either end.
std::string bare(std::string text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && blank(text[first])) ++first;
    return text.substr(first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::as_text(data, size);
    const std::size_t line_end = input.find('\n');
    if (line_end == std::string_view::npos) return 0;
    const std::string name(input.substr(0, line_end));
    const std::string_view reply = input.substr(line_end + 1);

    const std::string cdata = wechat_reply_value(reply, name, ReplyForm::CData);
    FUZZ_CHECK(cdata ==
               bare(fuzz::between(reply, "<" + name + "><![CDATA[", "]]></" + name + ">", false)));
    const std::string tag = wechat_reply_value(reply, name, ReplyForm::Tag);
    FUZZ_CHECK(tag == bare(fuzz::between(reply, "<" + name + ">", "</" + name + ">", false)));

    if (fuzz::is_valid_utf8(reply)) {
        FUZZ_CHECK(fuzz::is_valid_utf8(cdata));
        FUZZ_CHECK(fuzz::is_valid_utf8(tag));
    }
    return 0;
}
