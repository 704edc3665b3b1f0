// The FileVersion of a program lives in its file as a marker: a fixed lead-in, the version text and
// a closing byte. Both programs link this file, and the updater reads the main program's version
// from its file without running it.
//
// The marker sits in a section of its own, so a reader finds it through the file's section table
// and reads a few kilobytes, however large the program (a build with debugging information runs to
// tens of megabytes). A file without that section (a program built before the marker had one, or
// not a program of this machine at all) is scanned from its start a piece at a time, up to the
// first marker.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// External and marked used so that it stays in every program that links the platform layer, in the
// section the reader looks for (kSectionName). The reader takes its lead-in from this very array,
// so no second copy of the lead-in exists to be found.
extern "C" {
[[gnu::used, gnu::section(".corvanta_version")]] extern const char corvanta_file_version_marker[] =
    "\x01"
    "CorvantaFileVersion:" CORVANTA_FILE_VERSION "\x02";
}

namespace corvanta {
namespace {

constexpr const char* kSectionName = ".corvanta_version";
// Bounds on what a section table may make the reader allocate; a program's tables are far smaller.
constexpr std::size_t kMaxSectionNames = 1 << 16;
constexpr std::size_t kMaxSectionSize = 4096;
constexpr std::size_t kScanPiece = 1 << 16;

std::string_view lead_in() {
    return {corvanta_file_version_marker, kLeadIn.size()};
}

/// The first whole marker in `bytes`, searched from `from`. When `more_follows`, `bytes` is a piece
/// of a longer file: a marker that might run on past its end is left undecided, `from` names where
/// the search takes up again once more bytes have come, and the result is empty.
std::string first_marker(std::string_view bytes, bool more_follows, std::size_t& from) {
    const std::string_view lead = lead_in();
    for (auto at = bytes.find(lead, from); at != std::string_view::npos;
         at = bytes.find(lead, at + 1)) {
        const std::size_t start = at + lead.size();
        // Undecided until the longest version and its closing byte could be in.
        if (more_follows && start + kMaxVersionLength >= bytes.size()) {
            from = at;
            return {};
        }
        std::size_t end = start;
        while (end < bytes.size() && end - start <= kMaxVersionLength &&
               is_version_character(bytes[end]))
            ++end;
        if (end < bytes.size() && bytes[end] == kClosing &&
            is_valid_version(bytes.substr(start, end - start)))
            return std::string(bytes.substr(start, end - start));
    }
    // A lead-in may begin in the last bytes and go on in the next piece.
    from = bytes.size() >= lead.size() ? bytes.size() - (lead.size() - 1) : 0;
    return {};
}

/// Exactly `size` bytes at `offset`; false when the file ends before them or cannot be read.
bool read_at(int fd, void* into, std::size_t size, std::uint64_t offset) {
    auto* out = static_cast<char*>(into);
    while (size > 0) {
        if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
        const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

/// The bytes of the version section, when the file is a program of this machine's kind whose
/// section table names one.
std::optional<std::string> version_section(int fd) {
    ElfW(Ehdr) header;
    if (!read_at(fd, &header, sizeof header, 0)) return std::nullopt;
    const bool native =
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
        header.e_ident[EI_DATA] ==
            (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB);
    // A count of 0 with a table present, or a names index past the table, means the counts are
    // kept elsewhere (more sections than the header can count); no program of ours has that many.
    if (!native || header.e_shentsize != sizeof(ElfW(Shdr)) || header.e_shnum == 0 ||
        header.e_shstrndx >= header.e_shnum)
        return std::nullopt;

    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    if (!read_at(fd, sections.data(), sections.size() * sizeof(ElfW(Shdr)), header.e_shoff))
        return std::nullopt;
    const ElfW(Shdr)& names_section = sections[header.e_shstrndx];
    if (names_section.sh_type != SHT_STRTAB || names_section.sh_size > kMaxSectionNames)
        return std::nullopt;
    std::string names(names_section.sh_size, '\0');
    if (!read_at(fd, names.data(), names.size(), names_section.sh_offset)) return std::nullopt;

    for (const ElfW(Shdr) & section : sections) {
        // c_str(): a name that runs to the table's end still ends there.
        if (section.sh_name >= names.size() ||
            std::strcmp(names.c_str() + section.sh_name, kSectionName) != 0)
            continue;
        if (section.sh_type != SHT_PROGBITS || section.sh_size > kMaxSectionSize)
            return std::nullopt;
        std::string bytes(section.sh_size, '\0');
        if (!read_at(fd, bytes.data(), bytes.size(), section.sh_offset)) return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

/// The first marker of the whole file, read a piece at a time; the pieces already searched are
/// dropped.
std::string scan_for_marker(int fd) {
    std::string window;
    std::size_t from = 0;
    std::uint64_t offset = 0;
    for (;;) {
        const std::size_t kept = window.size();
        window.resize(kept + kScanPiece);
        ssize_t n;
        do {
            n = ::pread(fd, window.data() + kept, kScanPiece, static_cast<off_t>(offset));
        } while (n < 0 && errno == EINTR);
        if (n < 0) return {};
        window.resize(kept + static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
        const bool more_follows = n > 0;
        std::string version = first_marker(window, more_follows, from);
        if (!version.empty() || !more_follows) return version;
        window.erase(0, from);
        from = 0;
    }
}

}  // namespace

std::string_view own_file_version() {
    return std::string_view(corvanta_file_version_marker + kLeadIn.size(),
                            std::string_view(CORVANTA_FILE_VERSION).size());
}

std::string read_file_version(const std::string& program_file) {
    const int fd = ::open(program_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string version;
    if (std::optional<std::string> section = version_section(fd)) {
        std::size_t from = 0;
        version = first_marker(*section, false, from);
    }
    // A section without a whole marker in it tells nothing; the file as a whole may.
    if (version.empty()) version = scan_for_marker(fd);
    ::close(fd);
    return version;
}

}  // namespace corvanta
