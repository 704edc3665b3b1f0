/*
 * Builds the counter shared by the WeChat payment benchmarks and tears it down again. The
 * constructor makes a temporary program folder, installs the headless runtime as the process's
 * runtime, mounts both sandboxes on the one server, and fills shared state with the same shop
 * credentials the sandbox merchant holds, so the program's signatures check out. It then loads the
 * cashier window with its WeChat page, switches on the local bill, receipts and announcements, and
 * opens the bill book. The destructor undoes these steps in reverse.
 */
#pragma once
// The counter both WeChat payment benchmarks time: CashierWindow's WeChat page in the headless
// runtime (whose waits take no real time) over a fresh program folder with a real bill book, the
// shop signed in, receipts, the bill book and the voice switched on, against the WeChat Pay and
// public-platform sandboxes on one loopback port answering at once; and the figures they print.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/figures_and_anchors.h"
#include "forms/forms.h"
#include "names/cashier_window.h"
#include "payments/wechat_page.h"
#include "platform/headless/headless_runtime.h"
#include "records/bill_book.h"
#include "sandbox/http_server.h"
#include "sandbox/public_platform.h"
#include "sandbox/wechat_pay.h"
#include "shared/shared_state.h"

namespace corvanta::bench {

// These values appear both in the sandbox merchant (pay_config) and in the shop's account info, so
// the two sides agree on signatures and the access token.
inline constexpr const char* kAppId = "wx8d1f0c3b5a7e9246";
inline constexpr const char* kMchId = "1490012345";
inline constexpr const char* kApiKey = "Q7i4Fu2Uz0Ut6Ep0Kx5Yf5Fp3Xc1Rb7J";
inline constexpr const char* kToken = "81_Tk9Vq2Lm4Tx7Hn1Pw5Jc9Rb3Gs6Yd0Fe-Ua_Ko";

/// The merchant of the counter with these scripts.
inline sandbox::WeChatPayConfig pay_config(std::vector<sandbox::WeChatPayScript> scripts) {
    sandbox::WeChatPayConfig config;
    sandbox::WeChatPayMerchant merchant;
    merchant.appid = kAppId;
    merchant.api_key = kApiKey;
    config.merchants[kMchId] = merchant;
    config.scripts = std::move(scripts);
    return config;
}

class Counter {
  public:
    // Members are built in declaration order: folder_, rt, server, then the sandboxes, which mount
    // on the server that is already built.
    explicit Counter(std::vector<sandbox::WeChatPayScript> scripts)
        : folder_(make_folder()),
          wechat_pay(server, pay_config(std::move(scripts)), "/wechat-pay/"),
          public_platform(server, platform_config(), "/wechat-public/") {
        rt.set_program_folder(folder_);
        set_runtime(&rt);
        create_shared_state();
        // The program reads these to send its requests to the sandboxes rather than to the public
        // APIs, so they are set before the window loads.
        setenv("CORVANTA_WECHAT_PAY_API_BASE", wechat_pay.base_url().c_str(), 1);
        setenv("CORVANTA_WECHAT_PUBLIC_API_BASE", public_platform.base_url().c_str(), 1);

        SharedState& s = shared_state();
        s.shop.account = "shop01";
        AccountInfoReply account;
        account.wechat_appid = kAppId;
        account.wechat_mch_id = kMchId;
        account.wechat_api_key = kApiKey;
        account.merchant_name = "老王便利店";
        account.merchant_status = "0";
        account.sub_merchant_flag = "0";
        take_account_info(account);
        s.shop.device_info = "shop01";
        s.shop.business_date = "20240515";
        s.payment.wechat_access_token = kToken;
        s.settings.chosen_printer_name = "Receipts";
        rt.printing().set_destinations(std::vector<std::string>{"Receipts"});

        window = &rt.load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr,
                                 [](Window& page) { attach_wechat_page(page); });
        for (const char* option : {names::cashier::kLocalBill, names::cashier::kPrintReceipts,
                                   names::cashier::kAnnounceAmounts})
            (*window)[option].set_checked(true);
        (*window)[names::cashier::kCopies].set_text("1");
        // Opened last, after the local-bill option is checked.
        open_local_bill();
    }
    ~Counter() {
        close_local_bill();
        server.stop();
        release_shared_state();
        set_runtime(nullptr);
        // The error_code overload keeps remove_all from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // The runtime is registered by address and the destructor releases process-wide state, so a
    // copy would break both.
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;

    const std::string& folder() const { return folder_; }

  private:
    static std::string make_folder() {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template is a writable array.
        char folder_template[] = "/tmp/corvanta-wechat-bench-XXXXXX";
        const std::string folder = mkdtemp(folder_template);
        // The ldb subfolder is where the floor benchmark puts its own book, beside the program's.
        std::filesystem::create_directories(folder + "/ldb");
        return folder;
    }
    static sandbox::PublicPlatformConfig platform_config() {
        sandbox::PublicPlatformConfig platform;
        platform.access_token = kToken;
        platform.followers = sandbox::default_followers();
        return platform;
    }

    std::string folder_;

  public:
    HeadlessRuntime rt;
    sandbox::HttpServer server;
    sandbox::WeChatPay wechat_pay;
    sandbox::PublicPlatform public_platform;
    Window* window = nullptr;
};

}  // namespace corvanta::bench
