#pragma once
// Settings of the build. Release builds use the compiled values; development builds let
// CORVANTA_<NAME IN UPPER CASE> in the environment override each one (tests and the sandbox need
// it).
#include <string>
#include <string_view>

namespace corvanta {

/// The value of a build setting by name ("base_url", "field_key", ...); empty for an unknown name.
std::string setting(std::string_view name);

/// A numeric build setting (time-outs); `fallback` when it is not a number.
long setting_number(std::string_view name, long fallback);

/// Whether only https addresses may be reached (every exchange, download and redirect): always in a
/// release build.
bool https_only();

}  // namespace corvanta
