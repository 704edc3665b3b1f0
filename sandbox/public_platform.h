#pragma once
// The WeChat public-platform API as the program meets it: "cgi-bin/token" hands out the access
// token for a known appid and secret, "cgi-bin/user/info" answers a follower's information for that
// token. Replies are the provider's UTF-8 JSON, its error objects included. It is served under a
// path prefix of an HttpServer, so it can share a port with other peers; faults and recorded
// requests are the server's, by the paths token_path() and user_info_path() name.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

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

struct PublicPlatformConfig {
    std::map<std::string, std::string> credentials;  // appid -> secret that get a token
    std::string access_token;                        // handed out, and the only one user/info takes
    int expires_in = 7200;
    std::map<std::string, Follower> followers;  // by openid
};

/// Credentials of every account of `maker` that has an appid (so the demo account gets a token),
/// a token of the provider's shape and default_followers().
PublicPlatformConfig default_public_platform_config(const MakerConfig& maker);

/// Three followers: "小李", one whose nickname holds a comma, quotes and an emoji, and one who has
/// unsubscribed (no nickname in the reply).
std::map<std::string, Follower> default_followers();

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
    /// The paths of the two requests on the server ("/wxapi/cgi-bin/token"), for faults and
    /// records.
    std::string token_path() const { return prefix_ + "cgi-bin/token"; }
    std::string user_info_path() const { return prefix_ + "cgi-bin/user/info"; }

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

/// The JSON text of one string value, quotes included: `"` and `\` escaped, control characters as
/// \u00XX, everything else (non-ASCII UTF-8, emoji) as it is, the way the provider writes it.
std::string json_string(std::string_view utf8);

}  // namespace corvanta::sandbox
