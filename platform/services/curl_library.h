#pragma once
// libcurl as the HTTP client and the download service use it: opened at its first use (or by
// open_http_library_early), never linked. Linked, it would be loaded with the twenty libraries it
// needs (TLS, Kerberos, LDAP...) before the program's first line, on the way to the first window.
#include <curl/curl.h>

namespace corvanta {

/// libcurl's functions that the services call; each member points at the function of its name.
struct Curl {
    decltype(&::curl_global_init) curl_global_init;
    decltype(&::curl_share_init) curl_share_init;
    decltype(&::curl_share_setopt) curl_share_setopt;
    decltype(&::curl_easy_init) curl_easy_init;
    decltype(&::curl_easy_reset) curl_easy_reset;
    decltype(&::curl_easy_setopt) curl_easy_setopt;
    decltype(&::curl_easy_perform) curl_easy_perform;
    decltype(&::curl_easy_getinfo) curl_easy_getinfo;
    decltype(&::curl_easy_cleanup) curl_easy_cleanup;
    decltype(&::curl_slist_append) curl_slist_append;
    decltype(&::curl_slist_free_all) curl_slist_free_all;
};

/// libcurl's functions, its global state set up once by the first caller from any thread; null
/// when it is not installed, and then no exchange gets a reply and no download succeeds.
const Curl* curl_library();

}  // namespace corvanta
