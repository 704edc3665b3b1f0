#pragma once
// What the tests of the HTTP client need beyond the program's interface (http.h). Only tests
// include it; the definitions live beside the client in http.cpp, where the shared store is.

namespace corvanta {

/// Forgets every cookie of the shared store, so that each case starts clean.
void http_reset_cookies();

}  // namespace corvanta
