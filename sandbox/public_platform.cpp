#include "sandbox/public_platform.h"

#include <cstdio>
#include <mutex>

#include "common/url_codec.h"

namespace corvanta::sandbox {
namespace {

// A token of the provider's shape: letters, digits, "_" and "-", well over a hundred characters.
constexpr std::string_view kDefaultToken =
    "78_Qm3vJx9TfR2kLw8Zp4Nc7Hs1Ye6Ub0Ga5Dk2Xr9Lq4Wm8Tz3Jv7Nf1Cs6Hp0Ko5Bd2Ey9Ui4Aw8Gt3Ml7Rx1Zq6Vn0"
    "Sj5Fc2Ph9Le4Ky8Ib3Wo7Du1Ta6Xg0Nm5Qr2Vs9_Cz4Hk-8Jy3Bf7EpAMRX";

HttpResponse json_reply(std::string body) {
    HttpResponse response;
    response.content_type = "application/json; encoding=utf-8";
    response.body = std::move(body);
    return response;
}

HttpResponse error_reply(int code, std::string_view message) {
    return json_reply("{\"errcode\":" + std::to_string(code) +
                      ",\"errmsg\":" + json_string(message) + "}");
}

// Query values are percent-encoded UTF-8 (or plain, when ordinary).
std::string query_text(const HttpRequest& request, std::string_view name) {
    return url_decode(request.query_value(name), true);
}

bool has_query_key(const HttpRequest& request, std::string_view name) {
    const std::string wanted = std::string(name) + "=";
    std::string_view query = request.query;
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        if (query.substr(0, end).substr(0, wanted.size()) == wanted) return true;
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return false;
}

std::string follower_json(std::string_view openid, const Follower& f) {
    if (!f.subscribed) return "{\"subscribe\":0,\"openid\":" + json_string(openid) + "}";
    return "{\"subscribe\":1,\"openid\":" + json_string(openid) +
           ",\"nickname\":" + json_string(f.nickname) + ",\"sex\":" + std::to_string(f.sex) +
           ",\"language\":" + json_string(f.language) + ",\"city\":" + json_string(f.city) +
           ",\"province\":" + json_string(f.province) + ",\"country\":" + json_string(f.country) +
           ",\"headimgurl\":\"\",\"subscribe_time\":" + std::to_string(f.subscribe_time) +
           ",\"remark\":\"\",\"groupid\":0,\"tagid_list\":[],\"subscribe_scene\":\"ADD_SCENE_QR_"
           "CODE\","
           "\"qr_scene\":0,\"qr_scene_str\":\"\"}";
}

std::string normalized_prefix(std::string_view prefix) {
    std::string result(prefix);
    if (result.empty() || result.front() != '/') result.insert(result.begin(), '/');
    if (result.back() != '/') result += '/';
    return result;
}

}  // namespace

struct PublicPlatform::State {
    mutable std::mutex mutex;
    PublicPlatformConfig config;

    PublicPlatformConfig snapshot() const {
        std::lock_guard lock(mutex);
        return config;
    }

    HttpResponse token(const HttpRequest& request) const {
        const PublicPlatformConfig config = snapshot();
        if (query_text(request, "grant_type") != "client_credential")
            return error_reply(40002, "invalid grant_type");
        const std::string appid = query_text(request, "appid");
        const auto found = config.credentials.find(appid);
        if (appid.empty() || found == config.credentials.end() ||
            !has_query_key(request, "secret") || query_text(request, "secret") != found->second)
            return error_reply(40013, "invalid appid");
        return json_reply("{\"access_token\":" + json_string(config.access_token) +
                          ",\"expires_in\":" + std::to_string(config.expires_in) + "}");
    }

    HttpResponse user_info(const HttpRequest& request) const {
        const PublicPlatformConfig config = snapshot();
        const std::string token = query_text(request, "access_token");
        if (token.empty() || token != config.access_token)
            return error_reply(40001, "invalid credential, access_token is invalid or not latest");
        const std::string openid = query_text(request, "openid");
        const auto found = config.followers.find(openid);
        if (openid.empty() || found == config.followers.end())
            return error_reply(40003, "invalid openid");
        return json_reply(follower_json(openid, found->second));
    }
};

std::map<std::string, Follower> default_followers() {
    std::map<std::string, Follower> followers;
    Follower li;
    li.nickname = "小李";
    li.sex = 1;
    li.country = "中国";
    li.province = "广东";
    li.city = "深圳";
    followers.emplace("oCvt5t0Zq8Yk2mR4nW7pL1sD9fGh", li);

    Follower anna;
    anna.nickname = "Anna, \"面包\" 🍞";
    anna.sex = 2;
    anna.country = "中国";
    anna.province = "上海";
    anna.city = "浦东新区";
    anna.subscribe_time = 1'698'765'432;
    followers.emplace("oCvt5t3Hw1Bn6Xe8Qa2Ud4Mk7Jr0", anna);

    Follower gone;
    gone.subscribed = false;
    followers.emplace("oCvt5t9Ls5Tc3Vy7Gp1Fo8Ai2Nb4", gone);
    return followers;
}

PublicPlatformConfig default_public_platform_config(const MakerConfig& maker) {
    PublicPlatformConfig config;
    for (const auto& [name, account] : maker.accounts)
        if (!account.info.wechat_appid.empty())
            config.credentials[account.info.wechat_appid] = account.info.wechat_app_secret;
    config.access_token = std::string(kDefaultToken);
    config.followers = default_followers();
    return config;
}

PublicPlatform::PublicPlatform(HttpServer& server, PublicPlatformConfig config,
                               std::string_view prefix)
    : server_(server), prefix_(normalized_prefix(prefix)), state_(std::make_shared<State>()) {
    state_->config = std::move(config);
    std::shared_ptr<const State> state = state_;
    server_.route(token_path(),
                  [state](const HttpRequest& request) { return state->token(request); });
    server_.route(user_info_path(),
                  [state](const HttpRequest& request) { return state->user_info(request); });
}

std::string PublicPlatform::base_url() const {
    return server_.base_url() + prefix_.substr(1);
}

PublicPlatformConfig PublicPlatform::config() const {
    return state_->snapshot();
}

void PublicPlatform::set_config(PublicPlatformConfig config) {
    std::lock_guard lock(state_->mutex);
    state_->config = std::move(config);
}

std::string json_string(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace corvanta::sandbox
