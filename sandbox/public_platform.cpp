/*
 * Simulates the public-platform endpoints as routes on a shared HttpServer. The constructor
 * registers one lambda per path, and each lambda holds a shared_ptr to the same State, so the
 * handlers keep working after the PublicPlatform object is gone. State guards its configuration
 * and error counter with one mutex. Read-only handlers work on a copied snapshot, while
 * coupon_consume changes the coupon under the lock. The user/get and card handlers first check
 * canned replies, then the token, and only then the configuration. Replies are built as literal
 * JSON text in a fixed member order.
 */
#include "sandbox/public_platform.h"

#include <mutex>
#include <optional>

#include "common/url_codec.h"

namespace corvanta::sandbox {
namespace {

// A token of the provider's shape: letters, digits, "_" and "-", well over a hundred characters.
constexpr std::string_view kDefaultToken =
    "78_Qm3vJx9TfR2kLw8Zp4Nc7Hs1Ye6Ub0Ga5Dk2Xr9Lq4Wm8Tz3Jv7Nf1Cs6Hp0Ko5Bd2Ey9Ui4Aw8Gt3Ml7Rx1Zq6Vn0"
    "Sj5Fc2Ph9Le4Ky8Ib3Wo7Du1Ta6Xg0Nm5Qr2Vs9_Cz4Hk-8Jy3Bf7EpAMRX";

// Successful replies and error objects alike go through here, so every reply carries the same
// content type.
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

// The later requests' errors end their message with the provider's request mark, as it now writes
// them: "... hint: [...]".
HttpResponse hinted_error(int code, std::string_view message, int sequence) {
    // The hint number grows with each hinted error and ends with the code modulo 97; e.g. code
    // 40056 as the third error gives "hint: [Cv40003a92]".
    return error_reply(code, std::string(message) + " hint: [Cv" +
                                 std::to_string(40000 + sequence) + "a" +
                                 std::to_string(code % 97) + "]");
}

// The string value of a member of a JSON body ("name" : "value"), escapes decoded; nothing when the
// body has no such member with a string value.
std::optional<std::string> json_member_text(std::string_view body, std::string_view name) {
    // The quoted name is searched anywhere in the body, nested objects and string values included.
    // Only the first occurrence is tried: if a colon and a string value do not follow it, the
    // result is nothing.
    const std::string key = "\"" + std::string(name) + "\"";
    std::size_t at = body.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    at += key.size();
    auto skip_spaces = [&] {
        while (at < body.size() &&
               (body[at] == ' ' || body[at] == '\r' || body[at] == '\n' || body[at] == '\t'))
            ++at;
    };
    skip_spaces();
    if (at >= body.size() || body[at] != ':') return std::nullopt;
    ++at;
    skip_spaces();
    if (at >= body.size() || body[at] != '"') return std::nullopt;
    const std::size_t start = ++at;
    while (at < body.size() && body[at] != '"') at += body[at] == '\\' ? 2 : 1;
    // An unterminated string gives nothing rather than a partial value.
    if (at >= body.size()) return std::nullopt;
    return json_unescape(body.substr(start, at - start));
}

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Query values are percent-encoded UTF-8 (or plain, when ordinary).
std::string query_text(const HttpRequest& request, std::string_view name) {
    return url_decode(request.query_value(name), true);
}

// Tells an empty "secret=" apart from no secret at all. The name is compared undecoded and only at
// the start of a pair, so "xsecret=1" does not count.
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
    // An unsubscribed follower's stored nickname and place are never written out.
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

std::string coupon_json(const CardCoupon& coupon) {
    return "{\"errcode\":0,\"errmsg\":\"ok\",\"card\":{\"card_id\":" + json_string(coupon.card_id) +
           ",\"begin_time\":" + std::to_string(coupon.begin_time) +
           ",\"end_time\":" + std::to_string(coupon.end_time) +
           "},\"openid\":" + json_string(coupon.openid) +
           ",\"can_consume\":" + (coupon.can_consume ? "true" : "false") +
           ",\"user_card_status\":" + json_string(coupon.user_card_status) + "}";
}

std::string card_json(std::string_view card_id, const CardDefinition& card) {
    // The lower-cased type names the member holding base_info; e.g. "CASH" gives
    // "cash":{"base_info":...}.
    const std::string kind = lower_ascii(card.card_type);
    return "{\"errcode\":0,\"errmsg\":\"ok\",\"card\":{\"card_type\":" +
           json_string(card.card_type) + ",\"" + kind +
           "\":{\"base_info\":{\"id\":" + json_string(card_id) +
           ",\"logo_url\":\"http:\\/\\/mmbiz.qpic.cn\\/mmbiz\\/logo\\/"
           "0\",\"code_type\":\"CODE_TYPE_"
           "QRCODE\",\"brand_name\":" +
           json_string(card.brand_name) + ",\"title\":" + json_string(card.title) +
           ",\"sub_title\":" + json_string(card.sub_title) +
           ",\"color\":\"#63b359\",\"notice\":" + json_string(card.notice) +
           ",\"description\":\"\",\"date_info\":{\"type\":\"DATE_TYPE_FIX_TIME_RANGE\"},\"sku\":{"
           "\"quantity\":100,\"total_quantity\":500},\"status\":\"CARD_STATUS_VERIFY_OK\"},"
           "\"deal_detail\":\"\"}}}";
}

std::string normalized_prefix(std::string_view prefix) {
    std::string result(prefix);
    // e.g. "wxapi" becomes "/wxapi/" and "" becomes "/". After the insertion the string is never
    // empty, so back() is valid.
    if (result.empty() || result.front() != '/') result.insert(result.begin(), '/');
    if (result.back() != '/') result += '/';
    return result;
}

}  // namespace

struct PublicPlatform::State {
    mutable std::mutex mutex;
    PublicPlatformConfig config;
    // The counter is shared by all handlers and only incremented under the mutex, so the first
    // hinted error of a State is numbered 40001.
    int errors = 0;  // numbers the hints

    PublicPlatformConfig snapshot() const {
        // Replies are built from a copy, so the lock is not held while building them, and a
        // set_config during a request only affects later requests.
        std::lock_guard lock(mutex);
        return config;
    }

    HttpResponse token(const HttpRequest& request) const {
        const PublicPlatformConfig config = snapshot();
        // The grant type is checked first, so a wrong grant_type gives 40002 even when the appid
        // is unknown.
        if (query_text(request, "grant_type") != "client_credential")
            return error_reply(40002, "invalid grant_type");
        const std::string appid = query_text(request, "appid");
        const auto found = config.credentials.find(appid);
        // A configured secret must be matched by a present "secret" key, so an account whose
        // secret is empty still needs "secret=" in the query.
        if (appid.empty() || found == config.credentials.end() ||
            !has_query_key(request, "secret") || query_text(request, "secret") != found->second)
            return error_reply(40013, "invalid appid");
        return json_reply("{\"access_token\":" + json_string(config.access_token) +
                          ",\"expires_in\":" + std::to_string(config.expires_in) + "}");
    }

    HttpResponse user_info(const HttpRequest& request) const {
        const PublicPlatformConfig config = snapshot();
        const std::string token = query_text(request, "access_token");
        // token and user_info answer with plain, unhinted errors, which leave the error counter
        // unchanged.
        if (token.empty() || token != config.access_token)
            return error_reply(40001, "invalid credential, access_token is invalid or not latest");
        const std::string openid = query_text(request, "openid");
        const auto found = config.followers.find(openid);
        if (openid.empty() || found == config.followers.end())
            return error_reply(40003, "invalid openid");
        return json_reply(follower_json(openid, found->second));
    }

    /// The canned reply for a request under the prefix, if the test gave one.
    std::optional<HttpResponse> canned(std::string_view request) const {
        std::lock_guard lock(mutex);
        // Canned replies are keyed by the path under the prefix without a leading slash, e.g.
        // "card/code/get".
        const auto found = config.canned_replies.find(std::string(request));
        if (found == config.canned_replies.end()) return std::nullopt;
        return json_reply(found->second);
    }

    /// What comes before the provider looks at a request: its canned reply, or the refusal of a
    /// token it did not hand out.
    std::optional<HttpResponse> canned_or_refused(const HttpRequest& request,
                                                  std::string_view path) {
        // A canned reply is answered before the token check, so it comes back even with a wrong or
        // missing token.
        if (auto reply = canned(path)) return reply;
        if (!token_taken(request))
            return error(40001, "invalid credential, access_token is invalid or not latest");
        return std::nullopt;
    }

    bool token_taken(const HttpRequest& request) const {
        const std::string token = query_text(request, "access_token");
        std::lock_guard lock(mutex);
        return !token.empty() && token == config.access_token;
    }

    HttpResponse error(int code, std::string_view message) {
        std::lock_guard lock(mutex);
        // The counter is incremented under the same lock that builds the hint, so concurrent
        // errors never share a number.
        return hinted_error(code, message, ++errors);
    }

    HttpResponse follower_list(const HttpRequest& request) {
        if (auto early = canned_or_refused(request, "cgi-bin/user/get")) return *early;
        const PublicPlatformConfig config = snapshot();
        std::string listed;
        std::string last;
        int count = 0;
        // The map is ordered by openid, so the list is sorted and next_openid is the greatest
        // subscribed openid. With the default followers, total is 2.
        for (const auto& [openid, follower] : config.followers) {
            if (!follower.subscribed) continue;
            listed += (count++ == 0 ? "" : ",") + json_string(openid);
            last = openid;
        }
        // With no subscribers, the reply has no "data" member and next_openid is empty.
        if (count == 0) return json_reply("{\"total\":0,\"count\":0,\"next_openid\":\"\"}");
        // Total and count are always equal: everything fits on one page.
        const std::string total = std::to_string(count);
        return json_reply("{\"total\":" + total + ",\"count\":" + total +
                          ",\"data\":{\"openid\":[" + listed +
                          "]},\"next_openid\":" + json_string(last) + "}");
    }

    HttpResponse coupon_query(const HttpRequest& request) {
        if (auto early = canned_or_refused(request, "card/code/get")) return *early;
        // A missing "code" and a non-string "code" both give 47001.
        const std::optional<std::string> code = json_member_text(request.body, "code");
        if (!code) return error(47001, "data format error");
        const PublicPlatformConfig config = snapshot();
        const auto found = config.coupons.find(*code);
        if (code->empty() || found == config.coupons.end())
            return error(40056, "invalid serial code");
        // check_consume is detected by its literal text, so only these two spacings are
        // recognised.
        const bool check_consume =
            request.body.find("\"check_consume\" : true") != std::string::npos ||
            request.body.find("\"check_consume\":true") != std::string::npos;
        // Without check_consume, a consumed coupon is still reported, with its CONSUMED status.
        if (check_consume && found->second.user_card_status == "CONSUMED")
            return error(40099, "invalid code, this code has consumed.");
        return json_reply(coupon_json(found->second));
    }

    HttpResponse card_description(const HttpRequest& request) {
        if (auto early = canned_or_refused(request, "card/get")) return *early;
        const std::optional<std::string> card_id = json_member_text(request.body, "card_id");
        if (!card_id) return error(47001, "data format error");
        const PublicPlatformConfig config = snapshot();
        const auto found = config.cards.find(*card_id);
        if (found == config.cards.end()) return error(40073, "invalid card id");
        return json_reply(card_json(*card_id, found->second));
    }

    HttpResponse coupon_consume(const HttpRequest& request) {
        if (auto early = canned_or_refused(request, "card/code/consume")) return *early;
        const std::optional<std::string> code = json_member_text(request.body, "code");
        if (!code) return error(47001, "data format error");
        // The find, the check and the change happen under one lock, so of two concurrent consumes
        // of one code, one succeeds and the other gets 40099. hinted_error is called directly
        // because error() would lock the non-recursive mutex a second time.
        CardCoupon consumed;
        {
            std::lock_guard lock(mutex);
            const auto found = config.coupons.find(*code);
            if (code->empty() || found == config.coupons.end())
                return hinted_error(40056, "invalid serial code", ++errors);
            if (found->second.user_card_status == "CONSUMED")
                return hinted_error(40099, "invalid code, this code has consumed.", ++errors);
            // The coupon stays in the map with both its status and can_consume changed, so a later
            // card/code/get still finds it.
            found->second.user_card_status = "CONSUMED";
            found->second.can_consume = false;
            // The copy lets the reply be built after the lock is released.
            consumed = found->second;
        }
        return json_reply("{\"errcode\":0,\"errmsg\":\"ok\",\"card\":{\"card_id\":" +
                          json_string(consumed.card_id) +
                          "},\"openid\":" + json_string(consumed.openid) + "}");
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
    // Only this follower overrides subscribe_time; the others keep the struct's default.
    anna.subscribe_time = 1'698'765'432;
    followers.emplace("oCvt5t3Hw1Bn6Xe8Qa2Ud4Mk7Jr0", anna);

    // Only subscribed is set here; its empty fields never reach a reply.
    Follower gone;
    gone.subscribed = false;
    followers.emplace("oCvt5t9Ls5Tc3Vy7Gp1Fo8Ai2Nb4", gone);
    return followers;
}

void add_default_coupons(PublicPlatformConfig& config) {
    const std::string card_id = "pCvt5t7Rq2Kd9Wm4Xn6Bz1Ls8Hf3";
    CardCoupon coupon;
    coupon.card_id = card_id;
    coupon.openid = "oCvt5t0Zq8Yk2mR4nW7pL1sD9fGh";
    // The same object is stored again after changing its begin time and can_consume, so both codes
    // share one card id and one holder.
    config.coupons["811234567890"] = coupon;
    coupon.begin_time = 1'893'456'000;  // not yet begun
    coupon.can_consume = false;
    config.coupons["819876543210"] = coupon;
    CardDefinition card;
    card.card_type = "CASH";
    card.brand_name = "老王便利店";
    card.title = "10元代金券";
    card.sub_title = "满50元可用";
    card.notice = "请出示二维码核销卡券";
    // The description is keyed by the same id that both coupons carry.
    config.cards[card_id] = card;
}

PublicPlatformConfig default_public_platform_config(const MakerConfig& maker) {
    PublicPlatformConfig config;
    // Accounts without an appid are skipped. If two accounts share an appid, the one later in the
    // map's order supplies the secret.
    for (const auto& [name, account] : maker.accounts)
        if (!account.info.wechat_appid.empty())
            config.credentials[account.info.wechat_appid] = account.info.wechat_app_secret;
    config.access_token = std::string(kDefaultToken);
    config.followers = default_followers();
    add_default_coupons(config);
    return config;
}

PublicPlatform::PublicPlatform(HttpServer& server, PublicPlatformConfig config,
                               std::string_view prefix)
    : server_(server), prefix_(normalized_prefix(prefix)), state_(std::make_shared<State>()) {
    state_->config = std::move(config);
    std::shared_ptr<State> state = state_;
    // Token and user_info are routed by fixed paths; they never consult canned replies.
    server_.route(token_path(),
                  [state](const HttpRequest& request) { return state->token(request); });
    server_.route(user_info_path(),
                  [state](const HttpRequest& request) { return state->user_info(request); });
    server_.route(path_of("cgi-bin/user/get"),
                  [state](const HttpRequest& request) { return state->follower_list(request); });
    server_.route(path_of("card/code/get"),
                  [state](const HttpRequest& request) { return state->coupon_query(request); });
    server_.route(path_of("card/get"),
                  [state](const HttpRequest& request) { return state->card_description(request); });
    server_.route(path_of("card/code/consume"),
                  [state](const HttpRequest& request) { return state->coupon_consume(request); });
}

std::string PublicPlatform::base_url() const {
    // Drops the leading slash of prefix_; e.g. "/wxapi/" appends "wxapi/".
    return server_.base_url() + prefix_.substr(1);
}

PublicPlatformConfig PublicPlatform::config() const {
    return state_->snapshot();
}

void PublicPlatform::set_config(PublicPlatformConfig config) {
    // Taking the State's mutex means a request mid-snapshot keeps the old configuration, and the
    // next request sees the new one.
    std::lock_guard lock(state_->mutex);
    state_->config = std::move(config);
}

}  // namespace corvanta::sandbox
