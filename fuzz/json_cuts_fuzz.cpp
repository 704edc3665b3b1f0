// The public platform's JSON replies, cut the way the access-token renewal and the follower look-up
// cut them (payments/access_token.cpp keeps those cuts inside its exchanges, so they are repeated
// here with the same markers, flags and preparation of the reply): each cut is the text between the
// markers, never holds the closing marker, and the nickname, cut from the sanitized reply, is valid
// UTF-8.
#include <cstdint>
#include <string>

#include "common/encoding.h"
#include "common/text_cut.h"
#include "fuzz_check.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = fuzz::as_text(data, size);

    const std::string_view token_open = "{\"access_token\":\"", token_close = "\",\"expires_in";
    const std::string_view up_to_zero = body.substr(0, body.find('\0'));
    const std::string token = text_between(up_to_zero, token_open, token_close);
    FUZZ_CHECK(token == fuzz::between(up_to_zero, token_open, token_close, false));
    FUZZ_CHECK(token.find('\0') == std::string::npos);
    FUZZ_CHECK(fuzz::find_folded(token, token_close, 0, false) == std::string::npos);

    const std::string_view nickname_open = "\"nickname\":\"", nickname_close = "\",\"";
    const std::string info = sanitize_utf8(body);
    const std::string nickname = text_between(info, nickname_open, nickname_close, true);
    FUZZ_CHECK(nickname == fuzz::between(info, nickname_open, nickname_close, true));
    FUZZ_CHECK(nickname.find(nickname_close) == std::string::npos);
    FUZZ_CHECK(fuzz::is_valid_utf8(nickname));
    return 0;
}
