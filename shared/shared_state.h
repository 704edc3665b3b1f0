#pragma once
// The program-wide records. Each value is replaced whole; nothing here is saved; the exit routine
// releases all of it.
#include <string>

namespace corvanta {

struct ServerEndpoints {
    std::string base_url;                              // the maker's server, ending in "/"
    std::string field_key;                             // six digits shared with that server
    std::string alipay_proxy_base, wechat_proxy_base;  // set when CashierWindow opens
};

struct ServerInfo {
    std::string latest_version, download_url, notice_text, product_title, update_mode;
    std::string running_version;
};

struct ShopContext {
    std::string account, login_password, login_result;
    std::string merchant_name, merchant_status, redpack_sender_name;
    std::string device_info, business_date;
};

struct PaymentParameters {
    std::string wechat_app_secret, wechat_appid, wechat_mch_id, wechat_api_key;
    std::string alipay_appid, alipay_account;
    std::string sub_merchant_flag, wechat_sub_appid, wechat_sub_mch_id;
    std::string wechat_access_token;
};

/// What the option controls of CashierWindow do not hold themselves.
struct CashierSettings {
    std::string chosen_printer_name;   // the printer receipts go to
    std::string default_printer_name;  // the system default when the window opened or printing was
                                       // switched on
};

struct CashierRuntime {
    std::string last_receipt;  // the last receipt framed; only the reprint reads it
    int wechat_scan_row = -1;  // the WeChat list's row of the barcode payment under way
    int guestbook_posts = 0;
    bool permission_unlocked = false;
};

/// Identifiers of the system hot keys F1 to F5, F9 and F10 (0: the key does nothing).
struct HotKeyIds {
    int f1 = 0, f2 = 0, f3 = 0, f4 = 0, f5 = 0, f9 = 0, f10 = 0;
};

struct MessageBoxRequest {
    std::string message_text, message_title;
    int extra_width = 0, extra_height = 0;
    int message_result = 0;  // 1 confirmed, 0 closed
};

struct SharedState {
    ServerEndpoints endpoints;
    ServerInfo server_info;
    ShopContext shop;
    PaymentParameters payment;
    CashierSettings settings;
    HotKeyIds hot_keys;
    HotKeyIds registered_hot_keys;  // what the registrations returned when CashierWindow opened
    CashierRuntime cashier;
    MessageBoxRequest message_box;
};

/// The records of this run (created empty by the program entry).
SharedState& shared_state();
void create_shared_state();
void release_shared_state();

}  // namespace corvanta
