// The version reader on any file: what it reads is a marker the file holds, and a file that is no
// program of this machine reads as a plain search of all its bytes finds, however the reader
// splits its reading.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/services/files.h"
#include "platform/services_test_support.h"

using namespace corvanta;

namespace {

// Built at run time, so that this program holds no second marker of its own making.
std::string lead_in() {
    return std::string(1, '\x01') + "CorvantaFileVersion" + ':';
}

bool is_version(std::string_view v) {
    if (v.empty() || v.size() > 64) return false;
    for (char c : v)
        if (c <= ' ' || c >= 0x7f) return false;
    return true;
}

/// The first lead-in, in the whole text, followed by a version and the closing byte.
std::string first_marker(std::string_view text) {
    const std::string lead = lead_in();
    for (std::size_t at = text.find(lead); at != std::string_view::npos;
         at = text.find(lead, at + 1)) {
        const std::size_t start = at + lead.size();
        const std::size_t closing = text.find('\x02', start);
        if (closing != std::string_view::npos && is_version(text.substr(start, closing - start)))
            return std::string(text.substr(start, closing - start));
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::as_text(data, size);
    static const test::TempFolder folder;
    const std::string path = folder / "program";
    FUZZ_CHECK(replace_file(path, bytes));

    const std::string version = read_file_version(path);
    if (!version.empty()) {
        FUZZ_CHECK(is_version(version));
        FUZZ_CHECK(bytes.find(lead_in() + version + '\x02') != std::string_view::npos);
    }
    if (!bytes.starts_with("\x7f"
                           "ELF"))
        FUZZ_CHECK(version == first_marker(bytes));
    return 0;
}
