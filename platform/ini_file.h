#pragma once
// INI files as the shop's files have them: GBK on disk, UTF-8 in memory; sections and keys compared
// without regard to ASCII case; a value's surrounding quotes dropped on read.
#include <string>
#include <string_view>

namespace corvanta {

/// The value of `key` in `section`; empty when the file, the section or the key is missing or unreadable.
std::string ini_read(const std::string& path, std::string_view section, std::string_view key);

/// Sets `key` in `section`, keeping every other line; creates the file or section when missing.
/// Written to a temporary file in the same folder and renamed into place. False on failure
/// (the old file is then untouched).
bool ini_write(const std::string& path, std::string_view section, std::string_view key,
               std::string_view value);

}  // namespace corvanta
