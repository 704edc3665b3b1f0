// The file is kept as raw lines: only the line that changes is rebuilt, every other byte (comments,
// other sections, odd spacing, line ends) is written back as it was. Lines are decoded before they
// are parsed because a GBK character's second byte can be "[" or "]" or an ASCII letter.
#include "platform/services/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "common/encoding.h"
#include "platform/services/files.h"

namespace corvanta {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

struct Line {
    std::string_view raw;  // without its line end
    std::string_view end;  // "\r\n", "\n", or "" for a last line without one
};

struct IniText {
    std::string_view bom;  // a UTF-8 mark at the start: the file is UTF-8, not GBK
    std::vector<Line> lines;

    std::string decode(std::string_view raw) const {
        return bom.empty() ? gbk_to_utf8(raw) : sanitize_utf8(raw);
    }
    std::string encode(std::string_view text) const {
        return bom.empty() ? utf8_to_gbk(text) : std::string(text);
    }
};

IniText split_lines(std::string_view content) {
    IniText ini;
    if (content.starts_with(kUtf8Bom)) {
        ini.bom = content.substr(0, kUtf8Bom.size());
        content.remove_prefix(kUtf8Bom.size());
    }
    while (!content.empty()) {
        auto newline = content.find('\n');
        if (newline == std::string_view::npos) {
            ini.lines.push_back({content, {}});
            break;
        }
        std::size_t raw_end = (newline > 0 && content[newline - 1] == '\r') ? newline - 1 : newline;
        ini.lines.push_back(
            {content.substr(0, raw_end), content.substr(raw_end, newline + 1 - raw_end)});
        content.remove_prefix(newline + 1);
    }
    return ini;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return false;
    }
    return true;
}

std::optional<std::string> section_name(std::string_view text) {
    text = trim(text);
    if (!text.starts_with('[')) return std::nullopt;
    auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(trim(text.substr(1, close - 1)));
}

struct KeyLine {
    std::string key;
    std::string value;
};

std::optional<KeyLine> key_line(std::string_view text) {
    std::string_view trimmed = trim(text);
    if (trimmed.starts_with(';') || trimmed.starts_with('[')) return std::nullopt;
    auto equals = trimmed.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return KeyLine{std::string(trim(trimmed.substr(0, equals))),
                   std::string(trim(trimmed.substr(equals + 1)))};
}

// Where `section` and `key` stand in the file: the first section of that name, and the first line
// of the key in it.
struct Location {
    std::optional<std::size_t> section_line;
    std::optional<std::size_t> last_entry_line;  // last non-blank line of the section
    std::optional<std::size_t> key_line;
    std::string value;
};

Location locate(const IniText& ini, std::string_view section, std::string_view key) {
    Location found;
    bool inside = false;
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        std::string text = ini.decode(ini.lines[i].raw);
        if (auto name = section_name(text)) {
            if (inside) break;
            inside = !found.section_line && same_name(*name, section);
            if (inside) found.section_line = found.last_entry_line = i;
            continue;
        }
        if (!inside) continue;
        if (!trim(text).empty()) found.last_entry_line = i;
        if (auto entry = key_line(text); entry && same_name(entry->key, key)) {
            found.key_line = i;
            found.value = std::move(entry->value);
            break;
        }
    }
    return found;
}

std::string drop_quotes(std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// Spaces around a value, or quotes around all of it, would be lost on reading: such a value is
// written inside quotes, which the reader drops again. Every other value is written as it stands.
std::string value_as_written(std::string_view value) {
    bool needs_quotes =
        !value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                           value.back() == '\t' ||
                           (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
    return needs_quotes ? "\"" + std::string(value) + "\"" : std::string(value);
}

bool fits_one_line(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::optional<std::string> with_key_set(const std::string& content, std::string_view section,
                                        std::string_view key, std::string_view value) {
    // A line break in any part would end the line early and plant text of the caller's choosing
    // as further keys or sections; callers encode such values before they get here. A key line that
    // starts with ";" or "[" reads as a comment or a section: the key could never be read back, and
    // a "[name]" would start a section.
    if (section.empty() || key.empty() || !fits_one_line(section) || !fits_one_line(key) ||
        !fits_one_line(value) || section.find(']') != std::string_view::npos ||
        key.find('=') != std::string_view::npos || key.front() == ';' || key.front() == '[' ||
        trim(key) != key || trim(section) != section)
        return std::nullopt;

    IniText ini = split_lines(content);
    std::string_view line_end = "\r\n";
    if (!ini.lines.empty() && !ini.lines.front().end.empty()) line_end = ini.lines.front().end;

    Location found = locate(ini, section, key);
    std::string written_value = ini.encode(value_as_written(value));
    std::string new_line;
    std::size_t replace_at = ini.lines.size();  // index of the line replaced, or of the insertion
    bool replace = false;
    if (found.key_line) {
        std::string_view raw = ini.lines[*found.key_line].raw;
        // "=" cannot be the second byte of a GBK character, so the first one ends the key.
        new_line = std::string(raw.substr(0, raw.find('=') + 1)) + written_value;
        replace_at = *found.key_line;
        replace = true;
    } else if (found.section_line) {
        new_line = ini.encode(std::string(key) + "=") + written_value;
        replace_at = *found.last_entry_line + 1;
    } else {
        new_line = ini.encode("[" + std::string(section) + "]") + std::string(line_end) +
                   ini.encode(std::string(key) + "=") + written_value;
    }

    const bool append = !replace && replace_at == ini.lines.size();
    std::string out(ini.bom);
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        const Line& line = ini.lines[i];
        if (i == replace_at && replace) {
            out += new_line;
            out += line.end;
            continue;
        }
        if (i == replace_at) out += new_line + std::string(line_end);
        out += line.raw;
        // A last line without a line end gets one when a line is appended after it; after a CR
        // that ends the file, only a CR LF keeps that CR in the line (an LF would pair with it).
        if (line.end.empty() && append) {
            out += line.raw.ends_with('\r') ? std::string_view("\r\n") : line_end;
        } else {
            out += line.end;
        }
    }
    if (append) out += new_line + std::string(line_end);
    return out;
}

// The file's bytes and mode as they are now; nothing when it is there but cannot be read or is
// read-only (it is then never replaced by a fresh file).
std::optional<std::pair<std::string, int>> current_file(const std::string& path) {
    int mode = 0644;
    std::string content;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        // A file nobody may write was made read-only on purpose: it is not replaced, whoever runs
        // the program (the rename would succeed in a writable folder, and always for root).
        if (S_ISREG(st.st_mode) && ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0))
            return std::nullopt;
        auto existing = read_whole_file(path);
        if (!existing) return std::nullopt;
        content = std::move(*existing);
        if (S_ISREG(st.st_mode)) mode = static_cast<int>(st.st_mode & 07777);
    }
    return std::make_pair(std::move(content), mode);
}

// The key's line as the file holds it and its value decoded; nothing when the file cannot be read
// or the key is not there.
struct FoundKey {
    std::string line;
    std::string value;
};
std::optional<FoundKey> find_key(const std::string& path, std::string_view section,
                                 std::string_view key) {
    auto content = read_whole_file(path);
    if (!content) return std::nullopt;
    IniText ini = split_lines(*content);
    Location found = locate(ini, section, key);
    if (!found.key_line) return std::nullopt;
    return FoundKey{std::string(ini.lines[*found.key_line].raw), std::move(found.value)};
}

}  // namespace

std::string ini_read(const std::string& path, std::string_view section, std::string_view key) {
    auto found = find_key(path, section, key);
    return found ? drop_quotes(std::move(found->value)) : std::string();
}

std::string ini_read_bytes(const std::string& path, std::string_view section,
                           std::string_view key) {
    auto found = find_key(path, section, key);
    if (!found) return {};
    // "=" cannot be the second byte of a GBK character, so the first one ends the key.
    std::string_view raw = found->line;
    return drop_quotes(std::string(trim(raw.substr(raw.find('=') + 1))));
}

bool ini_write(const std::string& path, std::string_view section, std::string_view key,
               std::string_view value) {
    return ini_write_all(path, section, {{std::string(key), std::string(value)}});
}

bool ini_write_all(const std::string& path, std::string_view section,
                   const std::vector<std::pair<std::string, std::string>>& entries) {
    auto file = current_file(path);
    if (!file) return false;
    std::string content = std::move(file->first);
    for (const auto& [key, value] : entries) {
        auto next = with_key_set(content, section, key, value);
        if (!next) return false;
        content = std::move(*next);
    }
    return replace_file(path, content, file->second);
}

}  // namespace corvanta
