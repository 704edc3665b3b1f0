#pragma once
// Test support: an MD5 witness computed by coreutils' md5sum, independent of the program's own MD5.
#include <cctype>
#include <string>

#include "support/file_witness.h"

namespace corvanta::testing {

// The MD5 of `text` as coreutils' md5sum computes it, in upper case: an independent witness of the
// signature.
inline std::string md5sum_upper(const std::string& text) {
    std::string hex = output_about_file("md5sum", text).substr(0, 32);
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

}  // namespace corvanta::testing
