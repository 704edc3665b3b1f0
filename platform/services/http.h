#pragma once
// The one HTTP client of the program (libcurl behind it). Every exchange has finite connect and
// total time-outs from the build settings, shares one cookie store, checks certificates, speaks
// only https in a release build (redirects too), and logs nothing: URLs and bodies carry
// passwords, keys and tokens. A connection to a peer that keeps it open serves the next exchanges
// with that peer; a POST is never sent twice.
#include <map>
#include <string>
#include <string_view>

namespace corvanta {

/// What came back. `ok` is true only for a complete reply with a success status (2xx). Otherwise
/// (refused, reset, timed out, garbage, an error status or a redirect) `body` is empty, which the
/// callers read as the empty reply they already handle.
struct HttpResult {
    bool ok = false;
    long status = 0;           // the HTTP status when a reply arrived, else 0
    std::string body;          // bytes as received
    std::string content_type;  // the Content-Type header, when there was one
};

/// GET as HTTP/1.0 with caching switched off; returns the body bytes (empty on any failure).
HttpResult http_get(std::string_view url);

/// The form POST that the maker's pages take. Without `header_text` it sends "Referer" (the URL),
/// "Accept: */*", "Accept-Language: zh-cn" and "Content-Type: application/x-www-form-urlencoded";
/// with it, those header lines instead (CR LF separated). It follows redirects (at most five hops,
/// to http and https only, https only in a release build, the cookie store kept; a POST answered by
/// 301, 302 or 303 goes on as a GET); more hops read as no reply. The result body is UTF-8:
/// converted from GBK unless the response headers or the first 500 bytes of the body name "utf-8"
/// (then invalid bytes become U+FFFD).
HttpResult web_request(std::string_view url, std::string_view body,
                       std::string_view header_text = {});

/// web_request with its default headers as the parameter upload sends it: no cookie of the shared
/// store goes with it or is taken from its reply, and no proxy is used.
HttpResult web_request_direct(std::string_view url, std::string_view body);

/// A POST with the given headers (name -> value), body sent as is; the body of the reply as
/// received.
HttpResult http_post(std::string_view url, std::string_view body,
                     const std::map<std::string, std::string>& headers);

/// http_get of `url`, its answer unread, then http_post of `body` to the same address: the two
/// exchanges one after the other in one wait of the caller, as one turn of work off the UI thread.
HttpResult http_get_then_post(std::string_view url, std::string_view body,
                              const std::map<std::string, std::string>& headers);

/// Opens libcurl and sets up its global state on a thread of its own, and returns at once. A
/// program whose first window waits for an exchange calls it before building that window: the
/// library then loads beside it, instead of at the program's start or at that exchange. Not while
/// another thread may change the environment (the toolkit as it starts): the library's start-up
/// reads it. Exchanges need no call.
void open_http_library_early();

}  // namespace corvanta
