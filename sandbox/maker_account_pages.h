#pragma once
// The maker's account pages beside the sign-in: the captcha picture ("images/gb2.php") with its PHP
// session, the password change ("changcepaw.php") and the feedback board ("listguest.php",
// "listguest_my.php", "guestbook_up.php"). Forms are decoded as PHP decodes them ("+" is a space,
// values are GBK), the alert replies go out in GBK, and the board's lists come in the "[$$]"
// envelope as percent-encoded UTF-8. Faults and recorded requests are those of the MakerServer's
// HttpServer, by the pages' own paths.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/maker_server.h"

namespace corvanta::sandbox {

/// One entry of the feedback board. Texts are UTF-8 (the message as the post carried it, byte for
/// byte).
struct GuestbookEntry {
    int id = 0;
    std::string account;  // the shop that posted it
    std::string text, reply;
    std::int64_t posted_at = 0;  // seconds since 1970-01-01 00:00:00 UTC
    bool published = false;      // the maker has reviewed it
};

/// What the tests switch: failures of the maker's storage, and the code page of the alerts.
struct AccountPageKnobs {
    bool password_store_fails = false;  // changcepaw.php answers "修改失败!"
    bool post_fails = false;            // guestbook_up.php answers "留言失败!"
    bool utf8_replies = false;          // alerts in UTF-8, the charset named in Content-Type
};

/// A few published entries of other shops and one of the demo shop with the maker's reply, as the
/// run command shows them.
std::vector<GuestbookEntry> default_guestbook_entries(std::int64_t now_seconds);

class MakerAccountPages {
  public:
    /// Serves the pages on `server`'s port from now on (the server must outlive the routes).
    /// The shop accounts and a fixed captcha code are `server`'s configuration.
    MakerAccountPages(MakerServer& server, std::vector<GuestbookEntry> entries = {});
    MakerAccountPages(const MakerAccountPages&) = delete;
    MakerAccountPages& operator=(const MakerAccountPages&) = delete;

    void set_knobs(const AccountPageKnobs& knobs);

    /// The board as it stands, posts included, in posting order.
    std::vector<GuestbookEntry> entries() const;
    void set_entries(std::vector<GuestbookEntry> entries);

    /// The code the last picture of this session showed; empty when it has none.
    std::string captcha_code(std::string_view session) const;
    /// The code of the last picture drawn, for any session.
    std::string last_captcha_code() const;

    /// The name of the session cookie the picture sets.
    static constexpr std::string_view kSessionCookie = "PHPSESSID";

  private:
    struct State;
    std::shared_ptr<State> state_;
};

/// A 50 x 24 PNG showing `code` (digits) in dark strokes on a light ground.
std::string draw_captcha_png(std::string_view code);

}  // namespace corvanta::sandbox
