// The feedback lists' payload: whatever the server sends, every cell is valid UTF-8, the day is
// digits and dashes, and a payload that says there are no entries gives none.
#include <cstdint>
#include <string>

#include "common/server_reply.h"
#include "fuzz_check.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload = fuzz::as_text(data, size);
    const std::vector<GuestbookRecord> records = decode_guestbook_records(payload);
    if (says_no_guestbook_entries(payload)) FUZZ_CHECK(records.empty());
    for (const GuestbookRecord& r : records) {
        for (const std::string* cell : {&r.gid, &r.message, &r.reply, &r.day, &r.author})
            FUZZ_CHECK(fuzz::is_valid_utf8(*cell));
        FUZZ_CHECK(r.day.find_first_not_of("0123456789-") == std::string::npos);
    }
    return 0;
}
