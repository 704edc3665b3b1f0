/*
 * Turns the page a simulated peer would have answered into what the program receives when that
 * reply is lost after the peer did its work. Some cases build a fresh response (empty page, 500
 * page, PHP error page), one trims the given page, and the rest set `raw` so the server writes the
 * wire itself: bytes that are no HTTP reply, a reset, or the whole page after a pause. The raw
 * writers capture only what they need, so the returned response stays usable after this call
 * returns.
 */
#include "sandbox/lost_reply.h"

#include <memory>
#include <string>
#include <string_view>

namespace corvanta::sandbox {
namespace {

// What PHP shows when the page dies after the provider was called.
constexpr std::string_view kPhpError =
    "<br />\n<b>Fatal error</b>:  Uncaught Exception: curl error 28 in "
    "/www/kafwechat/lib/Api.php:612\nStack trace:\n#0 {main}\n  thrown in "
    "<b>/www/kafwechat/lib/Api.php</b> on line <b>612</b><br />\n";

// Bytes no HTTP client takes for a status line.
constexpr char kNoHttpBytes[] = "\x16\x03\x01\x00\x5a\xc3\x28 not a reply \x00\xfe\r\n\r\n\x7f";

}  // namespace

HttpResponse lost_reply(HttpResponse page, LostReply how, int delay_ms) {
    HttpResponse lost;
    switch (how) {
        case LostReply::EmptyPage:
            // The given page is dropped entirely; utf8_page supplies status 200 and an empty body.
            return utf8_page("");
        case LostReply::ErrorPage:
            // The page's own headers and content are dropped; `lost` keeps its default text/html
            // type.
            lost.status = 500;
            lost.body = "<html><body><h1>500 Internal Server Error</h1></body></html>";
            return lost;
        case LostReply::CutShort:
            // Integer halving: a 7-byte body keeps its first 3 bytes and an empty body stays
            // empty, while the status, type and extra headers are kept.
            page.body.resize(page.body.size() / 2);
            return page;
        case LostReply::PhpError:
            return utf8_page(std::string(kPhpError));
        case LostReply::Garbage:
            lost.raw = [](RawReply& wire) {
                // sizeof counts the array's terminating NUL, hence the minus one; the explicit
                // length also keeps the embedded zero byte, where a plain C-string view would
                // stop.
                wire.send(std::string_view(kNoHttpBytes, sizeof kNoHttpBytes - 1));
            };
            return lost;
        case LostReply::Reset:
            // Nothing is sent; the flag alone makes the server end the connection with a reset.
            lost.raw = [](RawReply& wire) { wire.reset = true; };
            return lost;
        case LostReply::Late: {
            // std::function needs a copyable callable, so the page goes behind a shared pointer
            // and copies of the lambda share one body.
            auto whole = std::make_shared<const HttpResponse>(std::move(page));
            lost.raw = [whole, delay_ms](RawReply& wire) {
                // A false pause means the server is stopping, and then nothing is sent.
                if (!wire.pause(delay_ms)) return;
                wire.send("HTTP/1.1 " + std::to_string(whole->status) +
                          " OK\r\nContent-Type: " + whole->content_type +
                          "\r\nContent-Length: " + std::to_string(whole->body.size()) +
                          "\r\nConnection: close\r\n\r\n" + whole->body);
            };
            return lost;
        }
    }
    // Only reached for a value outside the enumerators, which gets the page unchanged.
    return page;
}

}  // namespace corvanta::sandbox
