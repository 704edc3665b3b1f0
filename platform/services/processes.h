#pragma once
#include <string>
#include <vector>

namespace corvanta {

/// Starts a program by path with arguments, not waited for; descriptors of this process are not
/// inherited. False when it could not be started.
bool spawn_program(const std::string& path, const std::vector<std::string>& args);

/// Whether `url` may be opened in the browser: only http and https addresses.
bool is_web_address(const std::string& url);

/// Opens an http or https address in the user's browser (xdg-open); anything else is refused
/// (false).
bool open_in_browser(const std::string& url);

/// Holds the single-instance lock named `name` for the life of the process: false when another
/// process holds it. The lock is a file in the user's runtime folder opened close-on-exec, so
/// programs we start never inherit it. When no lock file can be made at all the answer is true:
/// nothing shows that another instance runs.
bool acquire_single_instance(const std::string& name);

/// This machine's host name ("" when it has none).
std::string host_name();

}  // namespace corvanta
