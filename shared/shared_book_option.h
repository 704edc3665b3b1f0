#pragma once
// The shop's shared bill book as "config_p.ini" names it: 共享账单库, a libpq connection string
// (empty or missing: no shared book), and 收款台名称, the counter's name in it (by default the
// machine's host name). A password written into the connection string does not stay there: at
// the first read it moves, protected for this user like the remembered password, to
// 共享账单库密码, and the string is written back without it.
#include <optional>
#include <string>

namespace corvanta {

struct SharedBookOption {
    std::string conninfo;  // without the password
    std::string password;  // "" when the string names none (libpq may find one in its own file)
    std::string counter;   // the counter's name
};

/// The shared book named in the options file at `ini_path`; nothing when none is named, or when
/// the string does not parse (a fault in the string is then the only thing the cashier sees of it).
std::optional<SharedBookOption> read_shared_book_option(const std::string& ini_path);

}  // namespace corvanta
