#pragma once
// How numbers become text and text becomes numbers, the same everywhere in the program.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta {

/// A number as "%.13g" writes it: at most 13 significant digits, no trailing zeros or point.
std::string number_text(double value);

/// The leading decimal number of a text (leading spaces skipped, optional sign, digits, point,
/// digits); 0 for an empty or non-numeric text.
double text_to_number(std::string_view text);

/// The leading integer of a text (leading spaces skipped, optional sign, digits); 0 when there is
/// none. Saturates at the 64-bit limits.
std::int64_t text_to_integer(std::string_view text);

}  // namespace corvanta
