#pragma once
// The program-wide records. Each value is replaced whole; nothing here is saved; the exit routine
// releases all of it. Each section names the modules that write it and those that read it.
#include <string>
#include <vector>

#include "common/server_reply.h"

namespace corvanta {

/// Written by the start-up task; read by the shell's exchanges with the maker's server (start-up,
/// sign-in, the notice page).
struct ServerEndpoints {
    std::string base_url;   // the maker's server, ending in "/"
    std::string field_key;  // six digits shared with that server
};

/// Written by the start-up task; read by it (the update offer), by the updater's start and by the
/// cashier window (caption, notice line, tray tip).
struct ServerInfo {
    std::string latest_version, download_url, notice_text, product_title, update_mode;
    std::string running_version;
};

/// Written by the sign-in, and device_info and business_date by the cashier window's set-up; read
/// by the cashier window's labels, the payments, the bill statistics and the red envelopes (the
/// sender's name).
struct ShopContext {
    std::string account, login_password, login_result;
    std::string merchant_name, merchant_status, redpack_sender_name;
    std::string device_info, business_date;
};

/// Written by the sign-in, and the access token by its timer (payments); read by the payments and
/// the cashier window's labels.
struct PaymentParameters {
    std::string wechat_app_secret, wechat_appid, wechat_mch_id, wechat_api_key;
    std::string alipay_appid, alipay_account;
    std::string sub_merchant_flag, wechat_sub_appid, wechat_sub_mch_id;
    std::string wechat_access_token;
};

/// What the option controls of CashierWindow do not hold themselves. Written by the printer choice
/// (records, at the window's set-up and from the settings page); read by the receipt printing.
struct CashierSettings {
    std::string chosen_printer_name;  // the printer receipts go to
};

/// Written by the payments (the receipt of a paid order, a refund or a consumed coupon, the row of
/// the QR payment under way); read by the reprint of the tray menu (records). The permission flag:
/// written by the permission window, the account window and the red-envelope window; read by the
/// account window's parameter button and the red-envelope sending. The receivers: written and read
/// by the red-envelope sending. guestbook_posts is written and read by the feedback board's post
/// (shell), which takes at most five a run.
struct CashierRuntime {
    int wechat_qr_row = -1;       // the WeChat bill list's row of the last QR payment
    int alipay_scan_row = -1;     // the Alipay bill list's row of the last barcode payment
    int alipay_qr_row = -1;       // the Alipay bill list's row of the last QR payment
    std::string last_receipt;     // the last receipt framed
    int permission_unlocked = 0;  // 1 from an accepted permission password until it lapses
    int guestbook_posts = 0;      // entries the maker's server accepted in this run
    std::vector<std::string> redpack_openids;  // the receivers of the batch under way
    /// Alipay refunds of this run whose outcome is unknown: a retry of the same trade and amount
    /// sends the request number again. Written and read by the Alipay refund.
    struct UnsettledRefund {
        std::string trade_no, amount, out_request_no;  // amount: its number text
    };
    std::vector<UnsettledRefund> unsettled_alipay_refunds;
    /// WeChat refunds of this run whose outcome is unknown, one per order, known by both its
    /// numbers: a new refund of that order is refused until WeChat Pay says what it did. And the
    /// refund numbers (refund_id) this run has told the cashier of, so that none is told twice
    /// while the bill book is off. Written and read by the WeChat refund.
    struct UnknownWeChatRefund {
        std::string out_trade_no, transaction_id;
    };
    std::vector<UnknownWeChatRefund> unknown_wechat_refunds;
    std::vector<std::string> told_wechat_refunds;
};

/// Identifiers of the system hot keys F1 to F5, F9 and F10 (0: the key does nothing). Written by
/// the cashier window's set-up and the settings page's hot-key toggle; read by the hot-key
/// dispatch.
struct HotKeyIds {
    int f1 = 0, f2 = 0, f3 = 0, f4 = 0, f5 = 0, f9 = 0, f10 = 0;
};

/// Written by show_message; read by the message box, which writes back message_result.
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

/// Puts an account reply of the maker's server into ShopContext and PaymentParameters, replacing
/// what an earlier reply put there.
void take_account_info(const AccountInfoReply& reply);

}  // namespace corvanta
