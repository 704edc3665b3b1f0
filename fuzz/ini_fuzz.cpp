// The INI reader and writer on any file: a write that is refused leaves the file as it was; one
// that is done reads back as written and changes nothing when repeated (for text the file's
// encoding can hold), and changes no other key.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "common/encoding.h"
#include "fuzz_check.h"
#include "platform/services/files.h"
#include "platform/services/ini_file.h"
#include "platform/services_test_support.h"

using namespace corvanta;

namespace {

// The text as a read gives it back after a write: UTF-8 files hold any valid text, GBK files what
// GBK can hold (anything else reads back with "?").
std::string as_read_back(const std::string& text, bool utf8_file) {
    return utf8_file ? sanitize_utf8(text) : gbk_to_utf8(utf8_to_gbk(text));
}

bool same_name(std::string_view a, std::string_view b) {
    return fuzz::ascii_lower(a) == fuzz::ascii_lower(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(24);
    const std::string key = in.ConsumeRandomLengthString(24);
    const std::string value = in.ConsumeRandomLengthString(48);
    const std::string other_section = in.ConsumeRandomLengthString(24);
    const std::string other_key = in.ConsumeRandomLengthString(24);
    const std::string content = in.ConsumeRemainingBytesAsString();

    // Every write syncs the file and its folder: the folder belongs in memory (scripts/fuzz.sh
    // points TMPDIR there), or the fuzzer gets through a hundred runs a second.
    static const test::TempFolder folder;
    const std::string path = folder / "config_p.ini";
    FUZZ_CHECK(replace_file(path, content));
    const std::string other_before = ini_read(path, other_section, other_key);

    if (!ini_write(path, section, key, value)) {
        FUZZ_CHECK(read_whole_file(path) == content);
        return 0;
    }
    const bool utf8_file = content.starts_with("\xEF\xBB\xBF");
    const std::string stored_section = as_read_back(section, utf8_file);
    const std::string stored_key = as_read_back(key, utf8_file);
    if (stored_section == section && stored_key == key && as_read_back(value, utf8_file) == value) {
        FUZZ_CHECK(ini_read(path, section, key) == value);
        // Setting it again finds the line it wrote and leaves the file as it is.
        const auto written = read_whole_file(path);
        FUZZ_CHECK(ini_write(path, section, key, value) && read_whole_file(path) == written);
    }
    if (!same_name(stored_section, other_section) || !same_name(stored_key, other_key)) {
        FUZZ_CHECK(ini_read(path, other_section, other_key) == other_before);
    }
    return 0;
}
