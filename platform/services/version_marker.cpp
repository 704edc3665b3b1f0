// The FileVersion of a program lives in its file as a marker: a fixed lead-in, the version text and
// a closing byte. Both programs link this file, and the updater reads the main program's version
// from its file without running it.
#include <string_view>

#include "platform/services/files.h"

#ifndef CORVANTA_FILE_VERSION
#error "CORVANTA_FILE_VERSION must be defined by the build"
#endif

namespace {

constexpr std::string_view kLeadIn =
    "\x01"
    "CorvantaFileVersion:";
constexpr char kClosing = '\x02';
constexpr std::size_t kMaxVersionLength = 64;

constexpr bool is_version_character(char c) {
    return c > ' ' && c < 0x7f;
}

constexpr bool is_valid_version(std::string_view version) {
    if (version.empty() || version.size() > kMaxVersionLength) return false;
    for (char c : version)
        if (!is_version_character(c)) return false;
    return true;
}

static_assert(is_valid_version(CORVANTA_FILE_VERSION),
              "the FileVersion must be 1 to 64 printable ASCII characters without spaces");

}  // namespace

// External and marked used so that it stays in every program that links the platform layer. The
// reader takes its lead-in from this very array, so no second copy of the lead-in exists to be
// found.
extern "C" [[gnu::used]] const char corvanta_file_version_marker[] =
    "\x01"
    "CorvantaFileVersion:" CORVANTA_FILE_VERSION "\x02";

namespace corvanta {

std::string_view own_file_version() {
    return std::string_view(corvanta_file_version_marker + kLeadIn.size(),
                            std::string_view(CORVANTA_FILE_VERSION).size());
}

std::string read_file_version(const std::string& program_file) {
    auto bytes = read_whole_file(program_file);
    if (!bytes) return {};
    const std::string_view lead_in(corvanta_file_version_marker, kLeadIn.size());
    const std::string_view file(*bytes);
    for (auto at = file.find(lead_in); at != std::string_view::npos;
         at = file.find(lead_in, at + 1)) {
        std::size_t start = at + lead_in.size();
        std::size_t end = start;
        while (end < file.size() && end - start <= kMaxVersionLength &&
               is_version_character(file[end]))
            ++end;
        if (end < file.size() && file[end] == kClosing &&
            is_valid_version(file.substr(start, end - start)))
            return std::string(file.substr(start, end - start));
    }
    return {};
}

}  // namespace corvanta
