/*
 * Serves the captcha picture, the password change and the feedback board pages on the
 * MakerServer's HttpServer, with every route sharing one State object. A picture request stores a
 * code per session cookie. The password change and the post then compare the typed checkcode
 * against that stored code through code_matches. The board lives in memory: the two list pages
 * filter it, sort it newest first, cut it to the requested count and wrap it in the "[$$]"
 * envelope, while a post appends a new unpublished entry. State's one mutex guards knobs, entries,
 * codes and the last code, and each handler takes it only after any helper that locks it has
 * returned.
 */
#include "sandbox/maker_account_pages.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <mutex>
#include <random>

#include "common/encoding.h"
#include "common/number_text.h"
#include "common/url_codec.h"
#include "sandbox/php_form.h"

namespace corvanta::sandbox {
namespace {

// Sent when the filtered list is empty; this text is converted to GBK, not percent-encoded like
// the records.
constexpr const char* kNoEntries = "没有留言";

// Builds a page that pops up the text and then goes back one page in history. The whole page is
// assembled in UTF-8 and converted at once, so the tags and the text share one code page. Without
// utf8_replies no charset is named.
HttpResponse alert(const AccountPageKnobs& knobs, std::string_view text) {
    const std::string utf8 = "<script>alert('" + std::string(text) + "');history.back();</script>";
    HttpResponse response;
    if (knobs.utf8_replies) {
        response.content_type = "text/html; charset=utf-8";
        response.body = utf8;
    } else {
        response.body = utf8_to_gbk(utf8);
    }
    return response;
}

// The reply of guestbook_up.php: the bare text, in the same code page as the alerts.
HttpResponse plain_text(const AccountPageKnobs& knobs, std::string_view text) {
    // Makes the same code-page choice as alert, but the body is the text alone, with no script
    // around it.
    HttpResponse response;
    if (knobs.utf8_replies) {
        response.content_type = "text/html; charset=utf-8";
        response.body = std::string(text);
    } else {
        response.body = utf8_to_gbk(text);
    }
    return response;
}

// A value the maker's pages read as GBK text, as UTF-8.
std::string gbk_value(const std::map<std::string, std::string>& form, const std::string& name) {
    // A missing field yields an empty string, so callers treat absent and empty alike; a present
    // value is converted from GBK.
    auto found = form.find(name);
    return found == form.end() ? std::string() : gbk_to_utf8(found->second);
}

// Scans the Cookie header pair by pair, skipping spaces after each ';'. It returns the value of
// the first pair whose name matches exactly and passes over a pair without '='. Example: "a=1;
// PHPSESSID=xyz" with the name PHPSESSID gives "xyz". No header or no match gives an empty string,
// which the picture handler reads as having no session.
std::string cookie_value(const HttpRequest& request, std::string_view name) {
    std::string_view cookies;
    const std::string header = request.header("Cookie");
    // The view points into header, which is declared above so it stays alive for the whole loop.
    cookies = header;
    while (!cookies.empty()) {
        while (!cookies.empty() && cookies.front() == ' ') cookies.remove_prefix(1);
        const std::size_t end = cookies.find(';');
        const std::string_view pair = cookies.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name)
            return std::string(pair.substr(equals + 1));
        // The last pair has no ';' after it. Stopping here avoids remove_prefix(npos + 1), which
        // wraps to remove_prefix(0) and would loop forever.
        if (end == std::string_view::npos) break;
        cookies.remove_prefix(end + 1);
    }
    return {};
}

// Digits 0 to 9, five columns by seven rows, the top row first, the left column the high bit.
constexpr std::array<std::array<std::uint8_t, 7>, 10> kDigitRows = {{
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
}};

// libpng write callback. The io pointer is the std::string that draw_captcha_png registered, and
// each chunk of encoded bytes is appended to it.
void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), length);
}

// Joins entries as id|text|reply|posted_at|account records separated by "{}". For entries 4 and 2
// it gives "4|...|acc{}2|...". The caller percent-encodes the whole string.
std::string entries_payload(const std::vector<const GuestbookEntry*>& entries) {
    std::string records;
    for (const GuestbookEntry* e : entries) {
        if (!records.empty()) records += "{}";
        records += std::to_string(e->id) + "|" + e->text + "|" + e->reply + "|" +
                   std::to_string(e->posted_at) + "|" + e->account;
    }
    return records;
}

// Takes the vector by value, so it sorts and truncates its own copy of the pointers.
HttpResponse entries_reply(std::vector<const GuestbookEntry*> entries, std::int64_t count) {
    // Sorts newest first; stable_sort keeps entries posted in the same second in their board
    // order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const GuestbookEntry* a, const GuestbookEntry* b) {
                         return a->posted_at > b->posted_at;
                     });
    // A negative count becomes zero, so the cast below cannot wrap to a huge size_t. A count of
    // zero always ends in the no-entries reply.
    if (count < 0) count = 0;
    // Example: five matching entries with count 3 keep the three newest, and with count 10 keep
    // all five.
    if (entries.size() > static_cast<std::size_t>(count))
        entries.resize(static_cast<std::size_t>(count));
    HttpResponse response;
    response.body = entries.empty() ? utf8_to_gbk(std::string("[$$]") + kNoEntries + "[/$$]")
                                    : "[$$]" + url_encode(entries_payload(entries)) + "[/$$]";
    return response;
}

}  // namespace

// Draws up to four digits at double scale on an RGB buffer filled with 0xEE, then encodes it with
// libpng. A character outside '0'-'9' leaves its slot blank, and anything past the fourth
// character is ignored. Each digit covers 10 x 14 pixels. Digit k starts at x = 3 + 12k, so the
// fourth spans x 39 to 48 and rows 5 to 18, inside the 50 x 24 picture.
std::string draw_captcha_png(std::string_view code) {
    constexpr int kWidth = 50, kHeight = 24, kScale = 2;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth * kHeight * 3), 0xEE);
    for (std::size_t k = 0; k < code.size() && k < 4; ++k) {
        const int digit = code[k] - '0';
        if (digit < 0 || digit > 9) continue;
        const int left = 3 + static_cast<int>(k) * 12, top = 5;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col) {
                // Bit 0x10 is the leftmost of the five columns: col 0 tests 0x10 and col 4 tests
                // 0x01.
                if (!(kDigitRows[digit][row] & (0x10 >> col))) continue;
                for (int dy = 0; dy < kScale; ++dy)
                    for (int dx = 0; dx < kScale; ++dx) {
                        const int x = left + col * kScale + dx, y = top + row * kScale + dy;
                        std::uint8_t* pixel = &rgb[static_cast<std::size_t>((y * kWidth + x) * 3)];
                        pixel[0] = 0x20, pixel[1] = 0x40, pixel[2] = 0x90;
                    }
            }
    }

    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to this point. The cleanup and the empty return then
    // run, and any partial output is dropped.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // Sends the output into out through append_png_bytes instead of a FILE.
    png_set_write_fn(png, &out, &append_png_bytes, nullptr);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Writes rows top to bottom, each kWidth * 3 bytes of 8-bit RGB, as declared in the header.
    for (int y = 0; y < kHeight; ++y)
        png_write_row(png, &rgb[static_cast<std::size_t>(y * kWidth * 3)]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The three entries are posted 9, 5 and 2 days before now_seconds, so the newest-first lists show
// them in reverse order. All three are published. Their fields follow GuestbookEntry: id, account,
// text, reply, posted_at, published.
std::vector<GuestbookEntry> default_guestbook_entries(std::int64_t now_seconds) {
    constexpr std::int64_t kDay = 86400;
    return {
        {1, "xiaomai", "扫码枪扫不出来怎么办？", "请把扫码枪设为回车结尾。", now_seconds - 9 * kDay,
         true},
        {2, "demo", "小票能不能加上店铺电话？", "设置页的票尾文字可以写电话。",
         now_seconds - 5 * kDay, true},
        {3, "laowang", "好用，支持一下！", "", now_seconds - 2 * kDay, true},
    };
}

// Shared by the routes and by MakerAccountPages. The mutex guards every field below it; server is
// set once before the routes are registered, and rng is used only under the lock.
struct MakerAccountPages::State {
    MakerServer* server = nullptr;
    mutable std::mutex mutex;
    AccountPageKnobs knobs;
    std::vector<GuestbookEntry> entries;
    std::map<std::string, std::string, std::less<>> codes;  // session -> code of its last picture
    // Every picture replaces this value, whatever its session; last_captcha_code reads it.
    std::string last_code;
    std::mt19937_64 rng{std::random_device{}()};

    HttpResponse picture(const HttpRequest& request);
    HttpResponse change_password(const HttpRequest& request);
    HttpResponse list(const HttpRequest& request, bool own);
    HttpResponse post(const HttpRequest& request);

    // Returns true only when the request's session cookie has a stored code and the typed value
    // equals it exactly; an empty typed value never matches. A match does not remove the code, so
    // it keeps passing until the next picture for that session.
    bool code_matches(const HttpRequest& request, const std::string& typed) const {
        std::lock_guard lock(mutex);
        auto found = codes.find(cookie_value(request, kSessionCookie));
        return found != codes.end() && !typed.empty() && found->second == typed;
    }
    // Copies the knobs under the lock, so a handler works with one consistent set without holding
    // the mutex.
    AccountPageKnobs current_knobs() const {
        std::lock_guard lock(mutex);
        return knobs;
    }
};

HttpResponse MakerAccountPages::State::picture(const HttpRequest& request) {
    // Read before taking the mutex; config() locks the server's own mutex.
    const std::string fixed = server->config().captcha_code;
    HttpResponse response;
    response.content_type = "image/png";
    std::lock_guard lock(mutex);
    std::string session = cookie_value(request, kSessionCookie);
    // Without a session cookie, the handler makes a new 26-character lowercase hex id and sends it
    // with Set-Cookie, so the client's next form can be matched to this code.
    if (session.empty()) {
        static constexpr char kHex[] = "0123456789abcdef";
        for (int i = 0; i < 26; ++i) session += kHex[rng() % 16];
        response.headers.emplace_back("Set-Cookie",
                                      std::string(kSessionCookie) + "=" + session + "; path=/");
    }
    // Uses a configured captcha_code as it stands; otherwise it makes four random digits.
    std::string code = fixed;
    if (code.empty())
        for (int i = 0; i < 4; ++i) code += static_cast<char>('0' + rng() % 10);
    // Each picture overwrites the session's previous code, so only the latest one is accepted.
    codes[session] = code;
    last_code = code;
    response.body = draw_captcha_png(code);
    return response;
}

HttpResponse MakerAccountPages::State::change_password(const HttpRequest& request) {
    // Runs the checks in a fixed order, and the first failure picks the alert: captcha, unknown or
    // empty account, wrong old password, mismatched repeat, then the storage knob.
    const AccountPageKnobs knobs = current_knobs();
    const auto form = php_form(request.body);
    const std::string account = gbk_value(form, "username");
    const std::string old_password = gbk_value(form, "password");
    const std::string new_password = gbk_value(form, "newpw");
    if (!code_matches(request, gbk_value(form, "checkcode"))) return alert(knobs, "验证码错误!");
    // Reads a copy of the configuration; the new password goes back through set_account_password,
    // not into this copy.
    const MakerConfig config = server->config();
    auto found = config.accounts.find(account);
    if (account.empty() || found == config.accounts.end()) return alert(knobs, "用户不存在");
    if (found->second.password != old_password) return alert(knobs, "请输入正确的密码!");
    if (new_password != gbk_value(form, "renewpw")) return alert(knobs, "两次输入密码不一致");
    // The failure knob is consulted only after every input check passes.
    if (knobs.password_store_fails) return alert(knobs, "修改失败!");
    server->set_account_password(account, new_password);
    return alert(knobs, "修改成功!");
}

HttpResponse MakerAccountPages::State::list(const HttpRequest& request, bool own) {
    // Reads u_user and count from the query string. With own set it lists that account's entries,
    // published or not; otherwise it lists the published entries of all accounts.
    const auto query = php_form(request.query);
    const std::string account = gbk_value(query, "u_user");
    const std::int64_t count = text_to_integer(gbk_value(query, "count"));
    // The pointers in shown point into entries, so the lock stays held until the reply is built; a
    // post or set_entries in between could move the entries.
    std::lock_guard lock(mutex);
    std::vector<const GuestbookEntry*> shown;
    for (const GuestbookEntry& e : entries)
        if (own ? e.account == account : e.published) shown.push_back(&e);
    return entries_reply(std::move(shown), count);
}

HttpResponse MakerAccountPages::State::post(const HttpRequest& request) {
    // Any missing or empty field gets the fill-in reply before the captcha is checked.
    const AccountPageKnobs knobs = current_knobs();
    const auto form = php_form(request.body);
    const std::string account = gbk_value(form, "laiyuan");
    // Keeps the message as its raw bytes, without GBK conversion, unlike the account and the code.
    auto message = form.find("neirong");
    const std::string code = gbk_value(form, "checkcode");
    if (account.empty() || message == form.end() || message->second.empty() || code.empty())
        return plain_text(knobs, "请把信息填写完整！");
    if (!code_matches(request, code)) return plain_text(knobs, "验证码错误!");
    if (knobs.post_fails) return plain_text(knobs, "留言失败!");
    // Takes the lock only now, because current_knobs and code_matches lock the same std::mutex,
    // which is not recursive; holding it earlier would deadlock.
    std::lock_guard lock(mutex);
    GuestbookEntry entry;
    // The new id is one above the largest present, or 1 on an empty board: with ids 1, 2 and 3 the
    // post gets 4.
    for (const GuestbookEntry& e : entries) entry.id = std::max(entry.id, e.id);
    ++entry.id;
    entry.account = account;
    entry.text = message->second;
    // Stamps wall-clock seconds, the same scale as now_seconds in the defaults. The entry stays
    // unpublished, so it shows only in the poster's own list.
    entry.posted_at = static_cast<std::int64_t>(std::time(nullptr));
    entries.push_back(std::move(entry));
    return plain_text(knobs, "留言成功，请等待审核!");
}

// Each route lambda holds its own shared_ptr to State, so State lives as long as the routes do;
// the server is kept as a raw pointer.
MakerAccountPages::MakerAccountPages(MakerServer& server, std::vector<GuestbookEntry> entries)
    : state_(std::make_shared<State>()) {
    state_->server = &server;
    state_->entries = std::move(entries);
    std::shared_ptr<State> state = state_;
    HttpServer& http = server.http();
    http.route("/images/gb2.php", [state](const HttpRequest& r) { return state->picture(r); });
    http.route("/changcepaw.php",
               [state](const HttpRequest& r) { return state->change_password(r); });
    http.route("/listguest.php", [state](const HttpRequest& r) { return state->list(r, false); });
    http.route("/listguest_my.php", [state](const HttpRequest& r) { return state->list(r, true); });
    http.route("/guestbook_up.php", [state](const HttpRequest& r) { return state->post(r); });
}

void MakerAccountPages::set_knobs(const AccountPageKnobs& knobs) {
    std::lock_guard lock(state_->mutex);
    state_->knobs = knobs;
}

std::vector<GuestbookEntry> MakerAccountPages::entries() const {
    std::lock_guard lock(state_->mutex);
    return state_->entries;
}

void MakerAccountPages::set_entries(std::vector<GuestbookEntry> entries) {
    std::lock_guard lock(state_->mutex);
    state_->entries = std::move(entries);
}

// Looks up the session id exactly as given, without parsing a cookie.
std::string MakerAccountPages::captcha_code(std::string_view session) const {
    std::lock_guard lock(state_->mutex);
    auto found = state_->codes.find(session);
    return found == state_->codes.end() ? std::string() : found->second;
}

std::string MakerAccountPages::last_captcha_code() const {
    std::lock_guard lock(state_->mutex);
    return state_->last_code;
}

}  // namespace corvanta::sandbox
