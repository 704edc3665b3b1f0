#include "shell/cashier_window.h"

#include <ctime>

#include "common/encoding.h"
#include "forms/cashier_pictures.h"
#include "forms/forms.h"
#include "payments/access_token.h"
#include "payments/wechat_page.h"
#include "platform/services/processes.h"
#include "platform/services/settings.h"
#include "platform/ui/runtime.h"
#include "records/bill_book.h"
#include "records/bill_stats.h"
#include "records/receipts.h"
#include "shared/cashier_looks.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "shell/list_striping.h"
#include "shell/settings_page.h"

namespace corvanta {
namespace {

constexpr int kTokenInterval = 7'200'000;
constexpr int kMarqueeInterval = 20;
constexpr Colour kRed = 0x0000FF;
constexpr const char* kTrayPicture = "cashier_logo.png";

struct TabButton {
    const char* name;
    int page;
};
constexpr TabButton kTabButtons[] = {
    {"微信支付", 0}, {"支付宝支付", 1}, {"百度钱包", 2}, {"参数设置", 3}, {"网友互动", 4},
};

// The tray menu, in the form's order; separators are items of their own.
enum MenuItem {
    kOpenWindow = 0,
    kReprint = 1,
    kExportWechat = 3,
    kExportAlipay = 4,
    kHelp = 6,
    kExit = 7,
};

// The hot keys in registration order, each with its slot.
struct HotKeySlot {
    int key_code;
    int HotKeyIds::*slot;
};
constexpr HotKeySlot kHotKeys[] = {
    {keys::kF1, &HotKeyIds::f1},   {keys::kF2, &HotKeyIds::f2}, {keys::kF3, &HotKeyIds::f3},
    {keys::kF4, &HotKeyIds::f4},   {keys::kF5, &HotKeyIds::f5}, {keys::kF9, &HotKeyIds::f9},
    {keys::kF10, &HotKeyIds::f10},
};

void show_page(Window& w, int page) {
    Control& tabs = w["选择夹1"];
    if (tabs.value() != page) {
        for (const TabButton& b : kTabButtons)
            w[b.name].set_pictures(b.page == page ? forms::pictures::kCashierTabSelected
                                                  : forms::pictures::kCashierTab);
    }
    tabs.set_value(page);
}

void click_tab_button(Window& w, int page) {
    show_page(w, page);
    switch (page) {
        case 0:
            w.set_focus(&w["allcash"]);
            break;
        case 1:
            w.set_focus(&w["zfb_allcash"]);
            stripe_list_rows(w, w["超级列表框_2"]);
            break;
        case 2:
            w.set_focus(&w["bd_allcash"]);
            stripe_list_rows(w, w["超级列表框_3"]);
            break;
        case 3:
            load_notice_page(w);
            break;
        case 4:
            stripe_list_rows(w, w["超级列表框1"]);
            // The feedback list is loaded here once the guestbook is built.
            break;
    }
}

void hide_to_tray(Window& w) {
    const SharedState& s = shared_state();
    // Where no notification area exists the window stays on the task bar, minimised but reachable.
    if (runtime().show_tray_icon(w, kTrayPicture,
                                 s.server_info.product_title + s.server_info.latest_version))
        w.set_visible(false);
}

void show_again(Window& w) {
    w.set_visible(true);
    w.set_minimised(false);
    runtime().remove_tray_icon(w);
}

void choose_menu_item(Window& w, int item) {
    switch (item) {
        case kOpenWindow:
            show_again(w);
            break;
        case kReprint:
            reprint_last_receipt();
            break;
        case kExportWechat:
        case kExportAlipay:
            // The list exports hook in here once the workbook writer is built.
            break;
        case kHelp: {
            std::string help = setting("help_page_url");
            if (is_web_address(help)) runtime().open_web_address(help);
            break;
        }
        case kExit:
            request_program_end();
    }
}

void move_notice_line(Window& w) {
    Control& notice = w["透明标签_公告"];
    if (notice.left() + notice.width() == 0) notice.set_left(w.width());
    notice.set_left(notice.left() - 1);
}

void show_parameter_labels(Window& w) {
    const PaymentParameters& p = shared_state().payment;
    if (p.sub_merchant_flag == "1") {
        w["标签_wx_appid"].set_text(p.wechat_sub_appid == "0" ? p.wechat_sub_appid
                                                              : mask_middle(p.wechat_sub_appid, 3));
        w["标签_wx_mch_id"].set_text(p.wechat_sub_mch_id == "0"
                                         ? p.wechat_sub_mch_id
                                         : mask_middle(p.wechat_sub_mch_id, 3) + " 【特约】");
    } else if (p.sub_merchant_flag == "0") {
        w["标签_wx_appid"].set_text(p.wechat_appid.empty() ? "未配置微信支付参数appid"
                                                           : mask_middle(p.wechat_appid, 3));
        w["标签_wx_mch_id"].set_text(p.wechat_mch_id.empty() ? "未配置微信支付参数mch_id"
                                                             : mask_middle(p.wechat_mch_id, 3));
    }
    w["标签1"].set_text(p.alipay_account.empty() ? "未配置支付宝支付参数zh"
                                                 : mask_middle(p.alipay_account, 3));
    w["标签2"].set_text(p.alipay_appid.empty() ? "未配置支付宝支付参数appid"
                                               : mask_middle(p.alipay_appid, 3));
}

void show_merchant_labels(Window& w) {
    const ShopContext& shop = shared_state().shop;
    w["标签_zfb_商户全称"].set_text(shop.merchant_name.empty() ? "商户全称：未配置支付支付参数"
                                                               : "商户全称：" + shop.merchant_name);
    Control& status = w["标签_zfb_商户状态"];
    if (shop.merchant_status == "0") {
        status.set_text("商户状态：正常");
    } else if (shop.merchant_status == "1") {
        status.set_text("商户状态：封禁中");
        for (const char* name : {"标签_zfb_商户状态", "标签_wx_商户状态", "标签_bd_商户状态"})
            w[name].set_colours(kRed, w[name].back_colour());
    }
    for (const char* page : {"wx", "bd"}) {
        w[std::string("标签_") + page + "_商户全称"].set_text(w["标签_zfb_商户全称"].text());
        w[std::string("标签_") + page + "_商户状态"].set_text(status.text());
    }
}

void register_hot_keys(Window& w) {
    SharedState& s = shared_state();
    Control& receiver = w["热键标签"];
    for (const HotKeySlot& k : kHotKeys)
        s.hot_keys.*k.slot = runtime().register_hot_key(w, receiver, k.key_code);
    s.registered_hot_keys = s.hot_keys;
}

}  // namespace

std::string today_yyyymmdd() {
    std::time_t now = static_cast<std::time_t>(runtime().now_ms() / 1000);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

std::string mask_middle(std::string_view text, int keep) {
    const std::size_t bytes = gbk_byte_length(text);
    const std::size_t k = keep < 0 ? 0 : static_cast<std::size_t>(keep);
    if (bytes <= 2 * k) return std::string(text);
    return gbk_byte_prefix(text, k) + std::string(bytes - 2 * k, '*') + gbk_byte_suffix(text, k);
}

void open_cashier_window() {
    runtime().load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr,
                          attach_cashier_window);
}

void init_cashier_window(Window& w) {
    SharedState& s = shared_state();
    Runtime& rt = runtime();

    s.shop.business_date = today_yyyymmdd();
    stripe_list_rows(w, w["超级列表框_1"]);
    // The close, minimise and account buttons carry their pictures in the form.
    s.shop.device_info = s.shop.account;
    show_parameter_labels(w);
    show_merchant_labels(w);
    for (const char* toggle : {"btn_auto_order", "btn_zfb_auto_order", "btn_bd_auto_order"})
        show_switch(w[toggle], false);

    w["时钟_公告"].set_interval(kMarqueeInterval);
    w["时钟_access_token"].set_interval(kTokenInterval);
    access_token_timer();

    w["透明标签_公告"].set_text(s.server_info.notice_text);
    rt.start_timer(1000, [] { runtime().trim_working_set(); });
    const std::string caption = s.server_info.product_title + s.server_info.running_version;
    w.set_title(caption);
    w["bq_软件主名称"].set_text(caption);

    load_settings_page(w);

    if (w["local_bill"].checked()) {
        open_local_bill();
        refresh_wechat_bill_stats();
        refresh_alipay_bill_stats();
    }
    if (w["short_key"].checked()) register_hot_keys(w);
    w.set_focus(&w["allcash"]);
}

void dispatch_hot_key(Window& w, int id) {
    const HotKeyIds& ids = shared_state().hot_keys;
    if (id == 0) return;
    if (id == ids.f10) {
        show_again(w);
    } else if (id == ids.f9) {
        w.set_minimised(true);
        if (w.visible()) hide_to_tray(w);
    } else if (id == ids.f1) {
        show_page(w, 0);
        w.set_focus(&w["allcash"]);
    } else if (id == ids.f2) {
        show_page(w, 1);
        w.set_focus(&w["zfb_allcash"]);
    } else if (id == ids.f3) {
        show_page(w, 2);
    } else if (id == ids.f4) {
        show_page(w, 3);
    } else if (id == ids.f5) {
        show_page(w, 4);
    }
}

void attach_cashier_window(Window& w) {
    w.on_created = [&w] { init_cashier_window(w); };
    w.on_query_close = [] { return may_end_now(); };
    w.on_destroyed = [] { end_program(); };
    attach_bill_handlers(w);
    attach_settings_page(w);
    attach_access_token_timer(w);
    attach_wechat_page(w);

    for (const TabButton& b : kTabButtons) {
        int page = b.page;
        w[b.name].on_click = [&w, page] { click_tab_button(w, page); };
    }
    w["热键标签"].on_hot_key = [&w](int id) { dispatch_hot_key(w, id); };
    w["btn_min"].on_click = [&w] { w.set_minimised(true); };
    w.on_moved = [&w] {
        if (w.minimised() && w.visible()) hide_to_tray(w);
    };
    w.on_tray = [&w](int event) {
        if (event == 3) runtime().popup_menu(w["菜单"]);
    };
    w["超级列表框_1"].on_mouse_down = [&w](const MouseEvent& e) {
        if (e.button == 2) runtime().popup_menu(w["菜单"]);
    };
    w["菜单"].on_menu = [&w](int item) { choose_menu_item(w, item); };
    w["btn_shutdown"].on_click = [] { request_program_end(); };
    w["时钟_公告"].on_tick = [&w] { move_notice_line(w); };
}

}  // namespace corvanta
