#pragma once
// INI files as the shop's files have them: GBK on disk, UTF-8 in memory; sections and keys compared
// without regard to ASCII case; a value's surrounding quotes dropped on read. CR LF and LF files
// are both read and keep their style; a file that starts with a UTF-8 mark is read and kept as
// UTF-8.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanta {

/// The value of `key` in `section`; empty when the file, the section or the key is missing or
/// unreadable.
std::string ini_read(const std::string& path, std::string_view section, std::string_view key);

/// The value of `key` in `section` as its bytes stand in the file, not decoded (a value that is
/// no text in the file's encoding, like the account an older version stored scrambled); spaces
/// around it and quotes around all of it dropped as by ini_read. Empty when missing or unreadable.
std::string ini_read_bytes(const std::string& path, std::string_view section, std::string_view key);

/// Sets `key` in `section`, keeping every other line; creates the file or section when missing.
/// A value with spaces at either end, or quotes around it, is written in quotes so it reads back
/// as given. Written to a temporary file in the same folder and renamed into place. False on
/// failure, for a read-only file (no write bit, or not writable by this user), and for a line
/// break or NUL in any part, "=" in the key, a key that starts with ";" or "[", or "]" in the
/// section (the old file is then untouched).
bool ini_write(const std::string& path, std::string_view section, std::string_view key,
               std::string_view value);

/// Sets several keys of one section in one replacement of the file (all or nothing).
bool ini_write_all(const std::string& path, std::string_view section,
                   const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace corvanta
