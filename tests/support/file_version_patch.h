#pragma once
// A program file whose FileVersion marker says another version: the marker the reader finds is
// rewritten in place (same length, so nothing else in the file moves), and the result is read back
// through read_file_version. Test packages hold real programs of a newer version this way.
#include <optional>
#include <string>

#include "platform/services/files.h"

namespace corvanta::testing {

/// `program`'s bytes with its marker's version replaced by `version`; nothing when the file has
/// no marker, the lengths differ, or the reader does not read `version` back from the result.
inline std::optional<std::string> with_file_version(const std::string& program,
                                                    const std::string& version,
                                                    const std::string& scratch_file) {
    auto bytes = read_whole_file(program);
    const std::string old_version = read_file_version(program);
    if (!bytes || old_version.empty() || old_version.size() != version.size()) return std::nullopt;
    // Put together here so that this helper holds no marker of its own.
    std::string marker(1, '\x01');
    marker += "CorvantaFileVersion";
    marker += ':';
    const std::string old_marker = marker + old_version + '\x02';
    bool patched = false;
    for (auto at = bytes->find(old_marker); at != std::string::npos;
         at = bytes->find(old_marker, at + 1)) {
        bytes->replace(at + marker.size(), version.size(), version);
        patched = true;
    }
    if (!patched || !replace_file(scratch_file, *bytes, 0755) ||
        read_file_version(scratch_file) != version)
        return std::nullopt;
    return bytes;
}

}  // namespace corvanta::testing
