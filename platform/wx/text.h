#pragma once
// Text crossing between the program (UTF-8 in std::string) and the toolkit (wxString).
#include <wx/string.h>

#include <string>

namespace corvanta::wx {

inline wxString wx_text(const std::string& utf8) {
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

inline std::string utf8_of(const wxString& s) {
    const wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data(), b.length());
}

}  // namespace corvanta::wx
