#pragma once
// The WeChat public-platform API as the program meets it: "cgi-bin/token" hands out the access
// token for a known appid and secret, "cgi-bin/user/info" answers a follower's information for that
// token, "cgi-bin/user/get" the first page of the follower list; the card coupons' "card/code/get",
// "card/get" and "card/code/consume" take JSON bodies. Replies are the provider's compact UTF-8
// JSON in its member order (the program cuts values out by the text around them), its error objects
// included. It is served under a path prefix of an HttpServer, so it can share a port with other
// peers; faults and recorded requests are the server's, by the paths path_of() names.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/json_text.h"
#include "sandbox/http_server.h"
#include "sandbox/maker_config.h"

namespace corvanta::sandbox {

/// One follower of the shop's official account.
struct Follower {
    bool subscribed = true;  // false: the reply holds only "subscribe":0 and the openid
    std::string nickname;    // UTF-8; any character, quotes and emoji included
    int sex = 0;             // 1 male, 2 female, 0 unknown
    std::string country, province, city;
    std::string language = "zh_CN";
    std::int64_t subscribe_time = 1'700'000'000;
};

/// A card coupon in a customer's card wallet.
struct CardCoupon {
    std::string card_id;                      // its card, any text (quotes too)
    std::int64_t begin_time = 1'714'521'600;  // seconds since 1970 (2024-05-01 08:00 Beijing)
    std::int64_t end_time = 1'722'441'599;
    std::string openid;  // the holder
    bool can_consume = true;
    std::string user_card_status = "NORMAL";  // "CONSUMED" once consumed
};

/// What "card/get" tells of a card.
struct CardDefinition {
    std::string card_type = "GROUPON";
    std::string brand_name, title, sub_title, notice;
};

struct PublicPlatformConfig {
    std::map<std::string, std::string> credentials;  // appid -> secret that get a token
    std::string access_token;  // handed out, and the only one the other requests take
    int expires_in = 7200;
    std::map<std::string, Follower> followers;    // by openid; user/get lists the subscribed ones
    std::map<std::string, CardCoupon> coupons;    // by code; a consumed one stays, CONSUMED
    std::map<std::string, CardDefinition> cards;  // by card_id
    /// Bodies answered as they stand instead of the provider's, by request path under the prefix
    /// ("card/get"): the odd replies a test wants the program to meet. The request still counts.
    std::map<std::string, std::string> canned_replies;
};

/// Credentials of every account of `maker` that has an appid (so the demo account gets a token),
/// a token of the provider's shape and default_followers().
PublicPlatformConfig default_public_platform_config(const MakerConfig& maker);

/// Three followers: "小李", one whose nickname holds a comma, quotes and an emoji, and one who has
/// unsubscribed (no nickname in the reply).
std::map<std::string, Follower> default_followers();

/// Two coupons of one card held by "小李": "811234567890" (can be consumed) and "819876543210"
/// (not yet: can_consume false), and the card's description.
void add_default_coupons(PublicPlatformConfig& config);

class PublicPlatform {
  public:
    /// Serves `config` under `prefix` of `server` ("/" or "/wxapi/") from now on. The routes keep
    /// their own copy of the state, so the server may outlive this object.
    PublicPlatform(HttpServer& server, PublicPlatformConfig config, std::string_view prefix = "/");
    PublicPlatform(const PublicPlatform&) = delete;
    PublicPlatform& operator=(const PublicPlatform&) = delete;

    /// What the program's wechat_public_api_base should be: the server's base + prefix, ending in
    /// "/".
    std::string base_url() const;
    /// The paths of the requests on the server ("/wxapi/cgi-bin/token"), for faults and records.
    std::string token_path() const { return prefix_ + "cgi-bin/token"; }
    std::string user_info_path() const { return prefix_ + "cgi-bin/user/info"; }
    /// Any request's path on the server: path_of("card/get") is "/wxapi/card/get".
    std::string path_of(std::string_view request) const { return prefix_ + std::string(request); }

    PublicPlatformConfig config() const;
    /// Replaces the configuration; the next request is answered from it.
    void set_config(PublicPlatformConfig config);

    HttpServer& http() { return server_; }

  private:
    struct State;
    HttpServer& server_;
    std::string prefix_;  // starts and ends with "/"
    std::shared_ptr<State> state_;
};

/// The provider writes its string values as the program's own JSON text does.
using corvanta::json_string;

}  // namespace corvanta::sandbox
