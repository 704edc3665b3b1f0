// Every window of both programs and every message they show, in real windows: each text fits where
// it is drawn (measured in the toolkit's own fonts), and no control a form shows lies under another
// control or outside its window. A picture of each window, tab page and message is kept in one
// folder, a gallery a person can page through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "names/cashier_window.h"
#include "names/export_progress_window.h"
#include "names/login_window.h"
#include "names/message_box_window.h"
#include "names/reconciliation_window.h"
#include "names/red_envelope_window.h"
#include "names/updater_window.h"
#include "names/user_info_window.h"
#include "platform/ui/runtime.h"
#include "platform/wx/wx_testing.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

namespace probe = wx_testing;
namespace fs = std::filesystem;

// A notice as the maker's server may send it: long Chinese lines without spaces, a web address
// longer than the panel, words in bold amid Chinese.
const char* const kNotice =
    "<html><head><meta charset=\"utf-8\"></head><body>"
    "<h3>Corvanta 收银助手公告</h3>"
    "<p>尊敬的商户：为保障资金安全，系统将于<b>2024年12月20日凌晨2点至4点</b>进行升级维护，"
    "期间微信支付、支付宝支付及退款功能暂停使用，请提前做好安排，给您带来的不便敬请谅解。</p>"
    "<p>详情：https://www.example.com/corvanta/notice/2024/12/20/maintenance-window-details"
    "?shop=000123&amp;from=cashier</p>"
    "<ul><li>快捷键：F1微信支付，F2支付宝支付，F3百度钱包，F4参数设置，F5网友互动，F9隐藏到托盘。"
    "</li></ul></body></html>";

std::string notice_page() {
    return (fs::path(CORVANTA_GALLERY).parent_path() / "gallery_notice.html").string();
}

// Faults the gallery knows of, until they are mended: "picture/control: what" (the same words the
// check reports, up to the first colon of its reason), and why it happens. A fault that no longer
// shows fails the test until it is taken off.
std::map<std::string, std::string> known_faults() {
    namespace cashier = names::cashier;
    std::map<std::string, std::string> known;
    auto cells = [&](const std::string& list, std::initializer_list<const char*> columns,
                     const char* why) {
        for (const char* column : columns)
            known[list + ": cell of column " + column + " too wide"] = why;
    };
    const char* const bill_list =
        "the bill list's columns are the form's own and already wider together (702 px) than "
        "the list (546 px), which scrolls sideways; the shop account, the order numbers, 9-digit "
        "amounts, 28-character openids and numbers and the time paid are cut in them, and read "
        "whole in the query's message and the bill book";
    cells(std::string("cashier_page1/") + cashier::kWechatPage.bill_list,
          {"店铺", "关联订单号", "金额", "用户微信(openid)", "优惠", "支付时间", "备注/微信交易号"},
          bill_list);
    cells(std::string("cashier_page2/") + cashier::kAlipayPage.bill_list,
          {"店铺", "关联订单号", "金额", "支付宝账户", "优惠", "支付时间", "备注/支付宝交易号"},
          bill_list);
    cells(std::string("cashier_page3/") + cashier::kBaiduPage.bill_list,
          {"店铺", "关联订单号", "金额", "支付时间", "备注/百度交易号"}, bill_list);
    cells(std::string("cashier_page5/") + cashier::kGuestbookList, {"留言内容", "作者"},
          "the board's columns are the form's own and fill the list (817 of 821 px); a message "
          "is as long as its writer made it and a nickname with emoji is wider than its column");
    cells(std::string("red_envelope/") + names::red_envelope::kFollowers, {"openid", "微信名"},
          "the follower list's columns are the form's own and fill the list (303 of 320 px, the "
          "tick box in the first); a 28-character openid and a long nickname are cut in them");
    return known;
}

// The notice lines move their text along from the window's right edge, where they start cut.
const std::set<std::string> kMovingTexts = {names::cashier::kNoticeLine, names::login::kNoticeLine};

// Room a control's own frame and inner margins take from its text, per side.
constexpr int kButtonPadding = 4;
constexpr int kIndicatorWidth = 18;  // a check or radio box's indicator and its gap to the text
constexpr int kComboArrowWidth = 24;
constexpr int kColumnPadding = 8;
constexpr int kEditPadding = 4;
// How long the X server may take to map a window on a busy machine.
constexpr int kMappingTime = 10'000;
// How long it may take to draw a window it has been asked to paint.
constexpr int kPaintTime = 2'000;
// What a control may cover of a character's advance without touching its ink (the wide colon's
// right half is blank).
constexpr int kInkMargin = 3;

struct Fault {
    std::string where;  // picture/control
    std::string what;
};

class Gallery : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        fs::remove_all(CORVANTA_GALLERY);
        fs::create_directories(CORVANTA_GALLERY);
        std::ofstream(notice_page()) << kNotice;
    }
    void TearDown() override { probe::close_all_windows(); }

    // Checks the window as the screen shows it now and keeps its picture as `shot`.
    void look_at(Window& w, const std::string& shot) {
        shot_ = shot;
        looked_at_.insert(shot);
        const std::int64_t end = rt.steady_ms() + kMappingTime;
        while (!probe::inspect(w).viewable && rt.steady_ms() < end) rt.wait_processing_events(10);
        const probe::NativeWindow nw = probe::inspect(w);
        ASSERT_TRUE(nw.viewable) << shot << ": the window is not on the screen";
        probe::paint_now(w);
        for (const auto& owned : w.controls()) check_control(w, *owned, nw);
        EXPECT_TRUE(
            probe::save_window_screenshot(w, std::string(CORVANTA_GALLERY) + "/" + shot + ".png"))
            << shot;
    }

    void fault(const Window& w, const Control& c, const std::string& what) {
        (void)w;
        faults.push_back({shot_ + "/" + c.name(), what});
    }

    void check_control(const Window& w, const Control& c, const probe::NativeWindow& nw) {
        if (!c.shown() || c.kind() == ControlKind::Timer || c.kind() == ControlKind::Menu) return;
        const probe::NativeControl n = probe::inspect(c);
        if (!n.exists || !n.shown) {
            fault(w, c, "not on the screen: the form shows it");
            return;
        }
        // How much of it its containers show, from its top left corner: each container inside its
        // own, up to the window. A label needs room for its text only (the notice line is longer
        // than any window, for its text to move along); any other control, all of its rectangle.
        int room_w = n.width, room_h = n.height;
        int left = 0, top = 0;
        for (const Control* inner = &c; inner;) {
            const Control* outer =
                inner->parent_name().empty() ? nullptr : w.find(inner->parent_name());
            left += inner->left(), top += inner->top();
            if (left < 0 || top < 0) {
                fault(w, c, "outside: its left or top lies before its window's");
                return;
            }
            room_w = std::min(room_w, (outer ? outer->width() : nw.width) - left);
            room_h = std::min(room_h, (outer ? outer->height() : nw.height) - top);
            if (outer) left = top = 0;
            inner = outer;
        }
        const bool label =
            c.kind() == ControlKind::Label || c.kind() == ControlKind::TransparentLabel;
        if (!label && (room_w < n.width || room_h < n.height))
            fault(w, c,
                  "outside: only " + std::to_string(room_w) + "x" + std::to_string(room_h) +
                      " of " + std::to_string(n.width) + "x" + std::to_string(n.height) +
                      " is inside its window");
        for (const std::string& name : probe::controls_over(c)) {
            const Control& over = w[name];
            if (label && !c.text().empty()) {
                if (!covers_a_glyph(c, n, over)) continue;
                fault(w, c, "under " + name);
                continue;
            }
            // A shape, a picture, a group or a label without text beneath a control is what the
            // control is drawn on; a native control (a bar, a box, a list) shows nothing where
            // another lies over it.
            const bool backdrop = label || c.kind() == ControlKind::ShapeBox ||
                                  c.kind() == ControlKind::PictureBox ||
                                  c.kind() == ControlKind::GroupBox;
            const bool beneath = backdrop && c.left() <= over.left() && c.top() <= over.top() &&
                                 over.left() + over.width() <= c.left() + c.width() &&
                                 over.top() + over.height() <= c.top() + c.height() &&
                                 over.parent_name() == c.parent_name();
            if (!beneath) fault(w, c, "under " + name);
        }
        check_seen(w, c, n);
        check_text(w, c, n, std::max(0, room_w), std::max(0, room_h));
    }

    // Whether `over` lies on a character of the label's text (a box may sit in a gap of spaces
    // its caption leaves for it), where it shows (a label whose line is wider than it may take
    // room beside it).
    static bool covers_a_glyph(const Control& c, const probe::NativeControl& n,
                               const Control& over_control) {
        const probe::NativeControl over = probe::inspect(over_control);
        const probe::TextExtent whole = probe::measure_text(c, c.text(), n.width);
        int origin = n.left;
        if (c.align() == Align::Centre) origin += (n.width - whole.width) / 2;
        if (c.align() == Align::Right) origin += n.width - whole.width;
        if (over.top >= n.top + whole.height || over.top + over.height <= n.top) return false;
        const std::string& text = c.text();
        if (c.multiline() || text.find('\n') != std::string::npos)
            return over.left < origin + whole.width && over.left + over.width > origin;
        int from = 0;
        for (std::size_t i = 0; i < text.size();) {
            std::size_t next = i + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                ++next;
            const int to = probe::measure_text(c, text.substr(0, next), n.width).width;
            if (text[i] != ' ' && over.left < origin + to - kInkMargin &&
                over.left + over.width > origin + from + kInkMargin)
                return true;
            from = to, i = next;
        }
        return false;
    }

    // A native box or list shows its own light background over most of each part of its area;
    // where another window or drawing covers it, the screen shows that instead.
    void check_seen(const Window& w, const Control& c, const probe::NativeControl& n) {
        if (c.kind() != ControlKind::EditBox && c.kind() != ControlKind::ListView &&
            c.kind() != ControlKind::DateBox)
            return;
        if (n.width < 4 || n.height < 1) return;
        auto own = [&](Colour p) {
            if (c.back_colour() != kNoColour && p == c.back_colour()) return true;
            return (p & 0xFF) >= 0xE0 && ((p >> 8) & 0xFF) >= 0xE0 && ((p >> 16) & 0xFF) >= 0xE0;
        };
        // The first strip, from the left, where the screen does not show the control; -1: none.
        constexpr int kStrips = 4;
        auto hidden_strip = [&] {
            const std::vector<Colour> pixels = probe::screen_pixels(c);
            if (pixels.size() != static_cast<std::size_t>(n.width) * n.height) return 0;
            for (int strip = 0; strip < kStrips; ++strip) {
                const int from = n.width * strip / kStrips, to = n.width * (strip + 1) / kStrips;
                int mine = 0;
                for (int y = 0; y < n.height; ++y)
                    for (int x = from; x < to; ++x) mine += own(pixels[y * n.width + x]);
                if (mine * 10 < (to - from) * n.height * 3) return strip;
            }
            return -1;
        };
        // The X server draws what the program asked in its own time: a box is hidden when it still
        // does not show after the window was painted again and the server had ample time for it.
        int strip = hidden_strip();
        const std::int64_t end = rt.steady_ms() + kPaintTime;
        while (strip >= 0 && rt.steady_ms() < end) {
            probe::paint_now(w);
            rt.wait_processing_events(50);
            strip = hidden_strip();
        }
        if (strip >= 0)
            fault(w, c,
                  "hidden: the screen does not show it from x=" +
                      std::to_string(n.width * strip / kStrips) + " to " +
                      std::to_string(n.width * (strip + 1) / kStrips) + " of its " +
                      std::to_string(n.width));
    }

    void check_text(const Window& w, const Control& c, const probe::NativeControl& n, int room_w,
                    int room_h) {
        auto too_wide = [&](const std::string& text, int room, const char* what) {
            const probe::TextExtent e = probe::measure_text(c, text, room);
            if (e.width > room)
                fault(w, c,
                      std::string(what) + ": \"" + text + "\" needs " + std::to_string(e.width) +
                          " px of " + std::to_string(room));
            return e;
        };
        const bool label =
            c.kind() == ControlKind::Label || c.kind() == ControlKind::TransparentLabel;
        const int width = label ? room_w : n.width, height = label ? room_h : n.height;
        switch (c.kind()) {
            case ControlKind::Label:
            case ControlKind::TransparentLabel: {
                if (c.text().empty() || kMovingTexts.count(c.name())) return;
                const probe::TextExtent e = too_wide(c.text(), width, "text too wide");
                if (e.height > height)
                    fault(w, c,
                          "text too tall: \"" + c.text() + "\" needs " + std::to_string(e.height) +
                              " px of " + std::to_string(height));
                return;
            }
            case ControlKind::Button:
            case ControlKind::PictureButton:
            case ControlKind::GroupBox: {
                if (c.text().empty()) return;
                const probe::TextExtent e =
                    too_wide(c.text(), width - 2 * kButtonPadding, "caption too wide");
                if (e.height > height)
                    fault(w, c,
                          "caption too tall: \"" + c.text() + "\" needs " +
                              std::to_string(e.height) + " px of " + std::to_string(height));
                return;
            }
            case ControlKind::CheckBox:
            case ControlKind::RadioBox:
                if (!c.text().empty())
                    too_wide(c.text(), width - kIndicatorWidth, "caption too wide");
                return;
            case ControlKind::ComboBox:
                for (const std::string& item : c.items())
                    too_wide(item, width - kComboArrowWidth, "item too wide");
                return;
            case ControlKind::EditBox:
                // What the form writes in a box (a hint of what to type) shows whole.
                if (!c.multiline() && !c.text().empty())
                    too_wide(c.text(), width - 2 * kEditPadding, "text too wide");
                if (!c.multiline() &&
                    probe::measure_text(c, c.text().empty() ? "0" : c.text(), width).height >
                        height)
                    fault(w, c,
                          "text too tall: a line does not fit the box's height " +
                              std::to_string(height));
                return;
            case ControlKind::WebBrowser:
                if (n.page_width > n.page_room)
                    fault(w, c,
                          "page too wide: its lines reach " + std::to_string(n.page_width) +
                              " px of " + std::to_string(n.page_room));
                return;
            case ControlKind::ListView:
                // The columns as the list shows them, and each cell in its column: a list whose
                // columns are wider together than it scrolls sideways, so the column's own width
                // counts, not what the list shows of it now.
                for (std::size_t i = 0; i < n.items.size() && i < n.column_widths.size(); ++i) {
                    if (n.column_widths[i] <= 0) continue;
                    too_wide(n.items[i], n.column_widths[i] - kColumnPadding,
                             "column header too wide");
                    const int room =
                        n.column_widths[i] - kColumnPadding - (i == 0 ? n.tick_width : 0);
                    const std::string what = "cell of column " + n.items[i] + " too wide";
                    for (const auto& row : n.rows)
                        if (i < row.size() && !row[i].empty()) too_wide(row[i], room, what.c_str());
                }
                return;
            default:
                return;
        }
    }

    // Fails for every fault not on the known list, and for every known fault that no longer shows.
    void report() {
        const std::map<std::string, std::string> known = known_faults();
        std::set<std::string> seen;
        for (const Fault& f : faults) {
            const std::string key = f.where + ": " + f.what.substr(0, f.what.find(':'));
            seen.insert(key);
            if (known.count(key)) {
                std::printf("known fault %s: %s (%s)\n", f.where.c_str(), f.what.c_str(),
                            known.at(key).c_str());
                continue;
            }
            ADD_FAILURE() << f.where << ": " << f.what;
        }
        // The list stays true: a fault that no longer shows in a picture looked at is taken off.
        for (const auto& [key, why] : known)
            if (!seen.count(key) && looked_at_.count(key.substr(0, key.find('/'))))
                ADD_FAILURE() << "mended, take it off the known list: " << key;
        faults.clear();
        looked_at_.clear();
    }

    Runtime& rt = probe::runtime();
    std::vector<Fault> faults;
    std::string shot_;  // the picture being looked at: names the faults found in it
    std::set<std::string> looked_at_;
};

// Long, realistic values: 28-digit WeChat and Alipay numbers, 9-digit amounts, nicknames with
// emoji, the reply values as the providers give them.
const std::string kOrder = "shop000123-WXSK_1797320261215093012345";
const std::string kTransaction = "4200001234202412151234567890";
const std::string kAlipayTrade = "2024121522001412341234567890";
const std::string kOpenid = "oUpF8uMuAJO_M2pxb1Q9zNjWeS6o";
const std::string kNickname = "🌸小鱼儿🐟的杂货铺老板娘😀";
const std::string kAmount = "123456789.99";
const std::string kCrlf2 = "\r\n\r\n";
const std::string kAccount = "shop000123";
const std::string kPaidTime = "2024-12-15 09:30:12";

// A shop's registered name, figures of some years' trade, and this program's version texts.
const std::string kShopName = "乌鲁木齐市天山区小鱼儿日用百货店";

// What the programs write into their windows, at its longest.
void fill(Window& w) {
    namespace cashier = names::cashier;
    if (w.name() == cashier::kWindow) {
        w[cashier::kNoticeBrowser].set_text(notice_page());
        for (const cashier::PaymentPage* page :
             {&cashier::kWechatPage, &cashier::kAlipayPage, &cashier::kBaiduPage}) {
            w[page->merchant_name].set_text("商户全称：" + kShopName);
            w[page->merchant_status].set_text("商户状态：封禁中");
            // The totals of orders, paid, amount, refunds and refunded, then the day's.
            for (std::size_t i = 0; i < page->figures.size(); ++i) {
                const bool amount = i % 5 == 2 || i % 5 == 4, day = i >= 5;
                w[page->figures[i]].set_text(amount ? (day ? "23456.78" : "1234567.89")
                                                    : (day ? "321" : "54321"));
            }
        }
        // A payment as each page lists it: shop, order, amount, payer, discount, time paid,
        // state and the provider's number.
        w[cashier::kWechatPage.bill_list].add_row({kAccount, kOrder, kAmount + "元", kOpenid,
                                                   "1234.56", kPaidTime, "成功", kTransaction});
        w[cashier::kAlipayPage.bill_list].add_row({kAccount, kOrder, kAmount, "xia***@example.com",
                                                   "1234.56", kPaidTime, "成功", kAlipayTrade});
        w[cashier::kBaiduPage.bill_list].add_row(
            {kAccount, kOrder, kAmount, "138****5678", "0.00", kPaidTime, "成功", kTransaction});
        w[cashier::kGuestbookList].add_row(
            {"12345", "扫码枪扫不出顾客的付款码，重启软件后又好了，请问是什么原因？",
             "请把扫码枪设为回车结尾，详见使用说明。", "2024-12-15", kNickname});
    } else if (w.name() == names::red_envelope::kWindow) {
        w[names::red_envelope::kFollowers].add_row({kOpenid, kNickname});
    } else if (w.name() == names::user_info::kWindow) {
        w[names::user_info::kMerchantName].set_text("用户名称：" + kShopName);
        w[names::user_info::kMerchantStatus].set_text("用户状态：封禁中");
        w[names::user_info::kProgramName].set_text(
            "软件名称：Corvanta收银助手（微信支付宝聚合收款）");
        w[names::user_info::kRunningVersion].set_text("软件版本：3.2");
        w[names::user_info::kLatestVersion].set_text("最新版本：3.3");
    } else if (w.name() == names::login::kWindow) {
        w[names::login::kStatus].set_text("状态：发现新版本，请更新...");
        w[names::login::kLatestVersion].set_text("发现最新版本3.3");
    } else if (w.name() == names::updater::kWindow) {
        w[names::updater::kProgress].set_value(19);
        w[names::updater::kProgressText].set_text("23.45M/123.45M");
    } else if (w.name() == names::export_progress::kWindow) {
        w[names::export_progress::kLabel].set_text("第100个红包发送失败");
    } else if (w.name() == names::reconciliation::kWindow) {
        w[names::reconciliation::kSummary].set_text(
            "微信 20240514（对账单）：差异3条，其中更正账本2条；支付宝 "
            "20240514（逐笔查询未知订单）：差"
            "异1条，其中更正账本1条");
        w[names::reconciliation::kExportPath].set_text(
            "差异清单已导出至：/opt/corvanta/logs/recon/对账_20240514.xls");
        w[names::reconciliation::kList].add_row({"微信", "账本缺收款（已补录）", kOrder,
                                                 kTransaction, "", kAmount, "", "SUCCESS",
                                                 "重复2行"});
        w[names::reconciliation::kList].add_row({"支付宝", "未知，平台未应答", kOrder, kAlipayTrade,
                                                 kAmount, "123456788.99", "未知", "TRADE_SUCCESS",
                                                 ""});
    } else if (w.name() == names::day_report::kWindow) {
        w[names::day_report::kText].set_text(
            "日 结 报 表\r\n操 作 员：demo\r\n微信刷卡：3笔 36.50元");
    }
}

// Each window as its form defines it; a window with tab pages once per page.
TEST_F(Gallery, EveryWindowOfBothProgramsShowsEachControlWhole) {
    const std::vector<std::pair<const char*, const FormDef* (*)()>> windows = {
        {"login", [] { return &forms::login_window(); }},
        {"cashier", [] { return &forms::cashier_window(); }},
        {"user_info", [] { return &forms::user_info_window(); }},
        {"permission", [] { return &forms::permission_window(); }},
        {"parameter", [] { return &forms::parameter_window(); }},
        {"red_envelope", [] { return &forms::red_envelope_window(); }},
        {"customer_qr", [] { return &forms::customer_qr_window(); }},
        {"export_progress", [] { return &forms::export_progress_window(); }},
        {"status", [] { return &forms::status_window(); }},
        {"drawing_board", [] { return &forms::drawing_board_window(); }},
        {"message_box", [] { return &forms::message_box_window(); }},
        {"updater", [] { return &forms::updater_window(); }},
        {"reconciliation", [] { return &forms::reconciliation_window(); }},
        {"day_report", [] { return &forms::day_report_window(); }},
    };
    for (const auto& [shot, def] : windows) {
        SCOPED_TRACE(shot);
        Window& w = rt.load_window(*def(), WindowLoad::Modeless, nullptr, fill);
        w.move(20, 20, w.width(), w.height());
        probe::activate(w);
        std::vector<Control*> tabs;
        for (const auto& c : w.controls())
            if (c->kind() == ControlKind::TabControl && c->shown()) tabs.push_back(c.get());
        if (tabs.empty()) look_at(w, shot);
        for (Control* t : tabs) {
            for (int page = 0; page < static_cast<int>(t->items().size()); ++page) {
                if (t->items()[page].empty()) continue;  // a page no tab leads to
                t->set_value(page);
                look_at(w, std::string(shot) + "_page" + std::to_string(page + 1));
            }
        }
        w.close();
        rt.wait_processing_events(50);
    }
    report();
}

struct Message {
    const char* shot;
    std::string text, title;
    int extra_width = 0, extra_height = 0;
};

std::vector<Message> messages() {
    const std::string refund_lines =
        "原始订单金额：" + kAmount + kCrlf2 + "本次退款金额：" + kAmount + kCrlf2 + "关联订单号：" +
        kOrder + kCrlf2 + "微信交易号：" + kTransaction + kCrlf2 +
        "微信退款单号：50000123452024121512345678901" + kCrlf2 + "商户退款单号：" + kOrder + "-1" +
        kCrlf2 + "退款渠道：ORIGINAL";
    return {
        {"msg_wechat_query_paid",
         "此笔交易已交易成功\r\n\r\n关联订单：" + kOrder + "\r\n交易金额：" + kAmount +
             "元\r\n支付金额：" + kAmount + "元\r\n交易时间：20241215093012\r\n交易账户：" +
             kNickname + "\r\nOpen_id：" + kOpenid + "\r\n微信交易号：" + kTransaction,
         "查询成功", 100, 100},
        {"msg_wechat_query_refunded",
         "此笔交易已交易成功，但有退款记录。\r\n\r\n关联订单：" + kOrder + "\r\n交易金额：" +
             kAmount + "元\r\n支付金额：" + kAmount +
             "元\r\n交易时间：20241215093012\r\n交易账户：" + kNickname + "\r\nOpen_id：" +
             kOpenid + "\r\n微信交易号：" + kTransaction +
             "\r\n交易状态：订单发生过退款，退款详情请查询退款单",
         "查询成功(此订单发生过退款操作)", 100, 100},
        {"msg_wechat_query_failed",
         "订单拉取失败\r\n\r\n如系统弹出微信证书提示，请按步骤安装好证书后重试。\r\n\r\n"
         "return_msg:签名错误，请检查后再试\r\n\r\nerr_code_des:该订单已关闭，不能再次查询或支付",
         "提示：", 100, 80},
        {"msg_wechat_refund_confirmation",
         "1：微信退款功能已开通，测试账号可以直接测试使用；\r\n\r\n"
         "2：正式商户如要求开通微信支付，请联系我们开通；\r\n\r\n"
         "3：开通需提供微信ssl安全证书，可在商户平台下载；\r\n\r\n"
         "4：特约商户暂无法在软件内退款，请登录商户平台退款；\r\n\r\n"
         "5：微信退款后退款金额将在一定时间内退回顾客的账户；\r\n\r\n"
         "6：如果继续退款请点确认按钮，如果取消退款请点叉叉。",
         "退款操作提示", 70, 130},
        {"msg_wechat_refund_done", "退款成功：" + kCrlf2 + refund_lines, "退款成功", 80, 170},
        {"msg_wechat_refund_change",
         "退款异常：款项已从商户账户退出，但未能退回顾客的账户，请登录微信支付商户平台处理：" +
             kCrlf2 + refund_lines,
         "退款异常", 160, 210},
        {"msg_wechat_refund_refused",
         "退款失败\r\n\r\nerr_code_des:订单已全额退款，不能再次退款\r\n\r\nerr_code:"
         "REFUND_AMOUNT_NOT_ENOUGH_FOR_THIS_TRANSACTION",
         "", 50, 30},
        {"msg_wechat_refund_unknown",
         "退款结果未知：没有收到退款结果，向微信支付查询也没有得到答复。\r\n\r\n"
         "这笔退款可能已经办成，请勿用其他方式重复退款。\r\n\r\n"
         "稍后在此订单上再按退款（F7），系统会先向微信支付查询结果，不会重复退款；"
         "也可以查询此订单，或登录微信支付商户平台查看它的退款记录。",
         "退款结果未知", 60, 60},
        {"msg_wechat_refund_still_unknown",
         "此订单上一笔退款的结果仍然未知，向微信支付查询也没有得到答复，为免重复退款，暂不能再次退"
         "款。"
         "\r\n\r\n请稍后再试；也可以查询此订单，或登录微信支付商户平台查看它的退款记录。",
         "暂不能退款", 60, 40},
        {"msg_wechat_refund_fetch_failed",
         "1：订单拉取失败,请先确认是否有订单号输入错误；\r\n\r\n"
         "2：如系统弹出微信证书提示，请按步骤安装好证书后重试；\r\n\r\n"
         "订单不存在，请检查订单号是否正确\r\n\r\n签名错误，请检查后再试",
         "提示：", 100, 40},
        {"msg_alipay_query_paid",
         "此笔交易已交易成功\r\n\r\n关联订单：" + kOrder + "\n交易金额：" + kAmount +
             "\n交易时间：2024-12-15 09:30:12交易账户：xia***@example.com\n交易者ID：" +
             "2088102147012345\n支付宝交易号：" + kAlipayTrade + "\n",
         "查询成功", 100, 100},
        {"msg_alipay_query_waiting",
         "交易正在进行中，请耐心等待顾客付款\r\n\r\n关联订单：" + kOrder + "\n待付金额：" +
             kAmount +
             "\n交易账户：xia***@example.com\n交易者ID：2088102147012345\n支付宝交易号：" +
             kAlipayTrade + "\n",
         "等待付款", 100, 100},
        {"msg_alipay_refund_done",
         "退款状态：退款成功：\r\n退款时间：2024-12-15 09:31:45\n\r\n退款账户：xia***@example.com\n"
         "\r\n退款金额：" +
             kAmount + "\n\r\n退款的关联订单号：\r\n" + kOrder + "\n\r\n退款的支付宝交易号：\r\n" +
             kAlipayTrade + "\n",
         "提示", 200, 200},
        {"msg_alipay_refund_refused",
         "退款失败\r\nACQ.TRADE_HAS_FINISHED\r\n交易已完结，该笔交易的状态已经是TRADE_FINISHED，"
         "不能再退款",
         "", 0, 0},
        {"msg_alipay_refund_unknown",
         "退款结果未知：没有收到支付宝的答复（网络异常），多次查询仍没有确定的结果。\r\n\r\n"
         "这笔退款可能已经办成，请勿用其他方式重复退款。\r\n\r\n"
         "请稍后在此交易号上按同一金额再次退款：系统会用同一退款请求号向支付宝查询结果，"
         "不会重复退款；也可以登录支付宝商家中心查看此交易的退款记录。",
         "退款结果未知", 200, 90},
        {"msg_alipay_refund_other_amount",
         "此交易还有一笔" + kAmount +
             "元的退款结果未知，为免重复退款，暂不能退其他金额。\r\n\r\n请在金额框输入" + kAmount +
             "再按退款：系统会用同一退款请求号向支付宝查询结果，不会重复退款；"
             "也可以登录支付宝商家中心查看此交易的退款记录。",
         "暂不能退款", 200, 60},
        {"msg_alipay_refund_no_amount",
         "请输入你需要退款金额，退款金额不能大于交易金额，如不清楚具体交易金额，请先查询。", "",
         200, 0},
        {"msg_coupon_question",
         "卡券ID：pFS7Fjg8kV1IdDz01r4SQwMkuCKc" + kCrlf2 + "起始时间：2024年1月1日8时" + kCrlf2 +
             "终止时间：2025年12月31日23时59分" + kCrlf2 + "用户微信：" + kNickname + "(" +
             kOpenid + ")" + kCrlf2 + "可否核销：true" + kCrlf2 + "卡券状态：NORMAL" + kCrlf2 +
             "卡券类型：\"DISCOUNT\"" + kCrlf2 + "卡券标题：\"全场商品满200减50元优惠券\"" +
             kCrlf2 + "卡券内容：\"仅限本店线下门店使用，每单限用一张，不与其他优惠同享\"" +
             kCrlf2 + "商户名称：\"小鱼儿的杂货铺（人民路旗舰店）\"" + kCrlf2 +
             "注意事项：\"请出示二维码核销，过期作废，最终解释权归本店所有\"",
         "是否卡券核销？", 50, 250},
        {"msg_coupon_consumed",
         "核销状态：核销成功：" + kCrlf2 + "卡券ID：pFS7Fjg8kV1IdDz01r4SQwMkuCKc" + kCrlf2 +
             "核销时间：2024年12月15日9时30分12秒" + kCrlf2 + "用户微信：" + kNickname + "(" +
             kOpenid + ")",
         "核销成功", 20, 90},
        {"msg_coupon_query_error",
         "API查询卡券错误" + kCrlf2 + "错误代码：40056" + kCrlf2 +
             "错误信息：invalid serial code rid: 675e9b2c-1a2b3c4d-5e6f7a8b\",\"",
         "", 0, 50},
        {"msg_coupon_consume_unknown",
         "核销异常或网络错误" + kCrlf2 + "system error" + kCrlf2 +
             "{\"errcode\":-1,\"errmsg\":\"system error rid: 675e9b2c-1a2b3c4d-5e6f7a8b\"}",
         "", 0, 60},
        {"msg_coupon_hint", "卡券核销无需填写金额，直接在扫码区域扫描\r\n\r\n顾客的卡券即可。",
         "友情提醒", 50, 20},
        {"msg_follower",
         "openid：" + kOpenid + kCrlf2 + "微信昵称：" + kNickname + kCrlf2 +
             "用户性别：2（1为男性，2为女性，0为用户为设置）" + kCrlf2 +
             "所在地区：中国-新疆维吾尔自治区-伊犁哈萨克自治州",
         "根据openid查基本信息", 30, 60},
        {"msg_openid_help",
         "1、openid即为用户相对于商户的加密微信号；" + kCrlf2 +
             "2、用户与商户的每一次交互都会显示openid；" + kCrlf2 +
             "3、红包发送限额1-200元，裂变红包平均至少1-200元。",
         "openid提示", 120, 50},
        {"msg_red_envelopes_sent",
         "总共发送：100个红包；" + kCrlf2 + "发送成功：98个红包；" + kCrlf2 +
             "发送失败：2个红包；" + kCrlf2 + "红包发送记录已生产，软件运行目录下的redpacklogs下。",
         "", 100, 80},
        {"msg_red_envelope_one",
         "总共发送：1个红包；" + kCrlf2 + "发送成功：0个红包；" + kCrlf2 + "发送失败：1个红包。" +
             kCrlf2 + "结果提示：" + kOpenid + "：帐号余额不足，请到商户平台充值后再重试",
         "", 200, 80},
        {"msg_settings_help",
         " 刷 按钮：刷新全部本地账单和当日全部订单；\r\n\r\n"
         " 全 按钮：导出本地全部的历史账单，默认保存在软件的logs目录下；\r\n\r\n"
         " 当 按钮：导出本地全部的当天账单，默认保存在软件的logs目录下；\r\n\r\n"
         " 退 按钮：导出本地全部退款账单，默认保存在软件的logs目录下；\r\n\r\n"
         " 帮 按钮：帮助；\r\n\r\n"
         "F1:微信 F2:支付宝 F3:百度 F4:设置 F5:互动 F6:订单查询 F7:订单退款 F9:最小化 F10:最大化",
         "提醒：", 300, 150},
        {"msg_settings_not_saved", "保存设置失败，请检查config_p.ini是否可写。", "", 0, 0},
        {"msg_amount_range",
         "退款金额须是0.01至" + kAmount + "元之间的数字，最多两位小数，请重新输入！", "", 0, 0},
        {"msg_no_token",
         "无法获取access_token,参数配置错误或配置错误\r\n\r\n微信安全支付需调用IE证书，IE版本至少7."
         "0以上",
         "", 50, 50},
        {"msg_no_parameters", "您未配置参数，请联系客服或进入配置页面自助配置。", "", 50, 0},
        {"msg_no_alipay_app", "您未配置支付宝支付必要参数，无法使用，请联系客服。", "", 100, 0},
        {"msg_poll_ran_out", "超时，请通过订单号单独查询此笔订单是否交易成功。", "", 100, 0},
        {"msg_sign_in_refused",
         "友情提醒：抱歉，您的账号已于2024年12月15日到期，请联系客服续费后再使用，客服电话400-123-"
         "4567",
         "友情提醒", 100, 0},
        {"msg_guestbook_limit", "你今天已经成功留言5次了，你想和我搞基吗？", "", 50, 0},
        {"msg_update_offer", "发现新版本[3.2.1024.1215]，点击开始更新。", "程序更新", 0, 0},
        {"msg_bill_book_create_failed", "本地账单创建失败，请检查是否有防火墙或杀软拦截。", "", 20,
         0},
        {"msg_export_empty", "没有账单数据或未开启本地账单，无法导出", "", 0, 0},
        {"msg_start_failed", "初始化失败，请检查网络，3秒后自动关闭", "警告", 0, 0},
        {"msg_wrong_password", "密码错误", "", 0, 0},
        {"msg_statement_too_early",
         "1:当天的对账单当天不能查询，需等当天晚上9点后查询；\r\n\r\n2:"
         "选择的日期不能大于当前的日期。",
         "提醒", 60, 20},
        {"msg_statement_none", "该日期没有账单信息", "提示：", 0, 0},
        {"msg_statement_not_made", "该日期的账单还未生成", "提示：", 0, 0},
        {"msg_recovery",
         "程序上次在交易进行中退出，已向支付平台查询以下交易：\r\n\r\n微信支付付款 " + kOrder +
             " " + kAmount + "元：支付成功，已记入本地账单\r\n支付宝退款 " + kAlipayTrade + " " +
             kAmount + "元：支付宝没有答复，结果未知\r\n微信支付退款 " + kOrder + " " + kAmount +
             "元：微信支付没有办理这笔退款" + kCrlf2 + "结果未知的交易将在下次启动时再次查询。",
         "未完成的交易", 200, 40},
        {"msg_missing_parameters",
         "您还未配置收款参数，无法发起支付请求，请先联系软件商配置支付参数。\r\n\r\n"
         "如需先测试，可登录(账户:demo_shop_account 密码:demo_password_2024）测试支付效果。",
         "", 150, 20},
        {"msg_qr_not_closed",
         "订单未能关闭，支付结果未知，请通过订单号单独查询此笔订单是否交易成功。", "", 100, 0},
        {"msg_coupon_scan_hint", "请在扫码区域扫描顾客卡包中的优惠券码", "卡券核销提醒：", 0, 0},
        {"msg_coupon_cancelled", "你已经取消了卡券核销操作", "", 0, 0},
        {"msg_coupon_consume_failed",
         "卡券核销失败40099" + kCrlf2 + "invalid code, this code has consumed.", "", 0, 0},
        {"msg_wechat_refund_not_made",
         "微信支付没有办理这笔退款，款项没有退出。\r\n\r\n如仍需退款，请重新操作。", "未退款", 60,
         20},
        {"msg_wechat_refund_too_much", "退款的金额不能大于交易的金额，请重新输入退款金额", "提示：",
         0, 0},
        {"msg_wechat_refund_no_order", "请先输入需退款的关联订单号或者微信交易号", "提示：", 0, 0},
        {"msg_wechat_refund_cancelled", "退款操作取消", "", 0, 0},
        {"msg_wechat_query_no_order", "请输入需查询的关联订单号或者微信交易号", "提示：", 0, 0},
        {"msg_wechat_query_paying", "支付进行中，需要用户输入密码。", "提示：", 100, 0},
        {"msg_alipay_query_missing", "此笔交易不存在，请检查关联订单号是否正确", "交易不存在", 100,
         0},
        {"msg_alipay_refund_no_trade", "请输入你需要退款的支付宝交易号", "", 0, 0},
        {"msg_red_envelope_lookup_failed", "获取用户列表失败，请检查参数是否准确或网络", "", 0, 0},
        {"msg_red_envelope_no_fission_count", "裂变红包请填写裂变个数", "", 0, 0},
        {"msg_red_envelope_nobody", "你还没有勾选需发送红包的用户", "", 0, 0},
        {"msg_guestbook_fetch_failed", "数据获取失败", "错误", 0, 0},
        {"msg_guestbook_sent", "留言成功，请等待审核，审核后将出现在留言列表中。", "", 50, 0},
        {"msg_sign_in_welcome",
         "友情提醒：恭喜您登录成功，您的账号有效期至2025年12月31日，剩余381天", "友情提醒", 0, 0},
        {"msg_password_too_short", "密码长度必须大于6位数。", "", 0, 0},
        {"msg_parameters_uploaded", "参数上传成功，新的支付参数将在下次登录后生效。请重新登录", "",
         0, 0},
        {"msg_parameters_not_uploaded", "参数上传失败，请检查网络后重试", "", 0, 0},
        {"msg_settings_saved", "保存成功，请重新登录！", "", 0, 0},
        {"msg_settings_no_printer", "请选择打印机", "", 0, 0},
        {"msg_installer_incomplete", "安装程序不完整，请重新下载安装。", "", 0, 0},
        {"msg_export_done_wechat", "导出成功，默认导出目录为软件目录的logs\\wx目录下", "", 50, 0},
        {"msg_export_done_alipay", "导出成功，默认导出目录为软件目录的logs\\zfb目录下", "", 50, 0},
        {"msg_export_failed", "导出EXCEL失败", "", 0, 0},
        {"msg_no_last_receipt", "您没有上一单小票可以打印。", "", 0, 0},
        {"msg_bill_book_missing", "本地账单不存在，系统将自动创建本地账单。", "", 0, 0},
        {"msg_bill_book_row_failed", "添加到本地账单失败", "", 0, 0},
        {"msg_no_payment_code", "未读到付款码，请扫描顾客的付款码。", "", 0, 0},
        {"msg_no_amount", "请输入收款金额！", "", 0, 0},
        {"msg_no_goods_name", "商品名称不能为空", "", 0, 0},
        {"msg_no_order_number", "关联订单不能为空", "", 0, 0},
        {"msg_banned", "您正在被禁止使用，请联系管理员", "", 0, 0},
        {"msg_old_browser", "IE内核版本太低，请至少更新到7.0以上", "", 0, 0},
        {"msg_baidu", "请先配置百度支付参数", "", 0, 0},
    };
}

// Each message in the program's message box, as the program asks for it (its title and extra
// size), with the longest values it meets.
TEST_F(Gallery, EveryMessageShowsItsWholeText) {
    for (const Message& m : messages()) {
        SCOPED_TRACE(m.shot);
        bool looked = false;
        rt.post_to_ui([&] {
            Window* box = rt.find_window(names::message_box::kWindow);
            if (!box) return;
            looked = true;
            look_at(*box, m.shot);
            box->close();
        });
        show_message(m.text, m.title, m.extra_width, m.extra_height);
        EXPECT_TRUE(looked) << m.shot << ": the message box never showed";
    }
    report();
}

struct SystemText {
    const char* shot;
    std::string text, title;
    bool question;  // the system's question (Yes and No) rather than its message box
};

std::vector<SystemText> system_texts() {
    return {
        {"sys_already_running", "程序已运行，请勿重复运行", "友情提醒:", false},
        {"sys_no_printers", "枚举打印机失败", "信息：", false},
        {"sys_update_download_failed", "下载更新文件失败，请检查网络后重试。", "更新进度", false},
        {"sys_update_bad_signature", "更新文件的签名无效，软件未作更改。", "更新进度", false},
        {"sys_update_install_failed", "安装更新失败，软件未作更改。", "更新进度", false},
        {"sys_update_done", "更新完成", "更新进度", false},
        {"sys_updater_start_failed", "初始化失败，请检查网络，3秒后自动关闭", "警告", false},
        {"sys_up_to_date", "您的软件已经是最新版本了，无需再更新", "信息：", false},
        {"sys_update_not_https", "更新文件的下载地址不安全（不是https），软件未作更改。",
         "更新进度", false},
        {"sys_alipay_refund_question",
         "您的此次操作将退款：" + kAmount +
             " 元到原支付宝支付的账户；\r\n\r\n退款过程不可逆，确认需要退款给顾客？",
         "警告：", true},
    };
}

struct ScreenArea {
    int left = 0, top = 0, width = 0, height = 0;
};

// Where the X server shows the toolkit's box, the one window of this program shown while it is
// open; nothing while there is none. (Its title is found by no name search: a title that is not
// Latin-1 is no plain X name.)
std::optional<ScreenArea> shown_box() {
    const std::string command =
        "xdotool search --onlyvisible --class window_gallery_tests "
        "getwindowgeometry --shell 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return std::nullopt;
    std::map<std::string, int> values;
    char line[256];
    while (std::fgets(line, sizeof line, out)) {
        const std::string text(line);
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            values[text.substr(0, equals)] = std::atoi(text.c_str() + equals + 1);
    }
    pclose(out);
    if (!values.count("WIDTH") || values["WIDTH"] <= 0) return std::nullopt;
    return ScreenArea{values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

// The toolkit's own boxes lay out their text themselves: each shows on the screen, whole within
// it, is answered by the keys a person uses (Enter for OK, Escape for No), and leaves a picture.
TEST_F(Gallery, EverySystemMessageAndQuestionShowsOnTheScreen) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool finds and answers the toolkit's boxes";
    for (const SystemText& t : system_texts()) {
        SCOPED_TRACE(t.shot);
        int ticks_seen = 0;
        std::optional<ScreenArea> area;
        const int id = rt.start_timer(200, [&] {
            if (area) return;
            const std::optional<ScreenArea> now = shown_box();
            // Found, it is painted by the next tick.
            if (!now || ++ticks_seen < 2) return;
            area = now;
            probe::save_screenshot(std::string(CORVANTA_GALLERY) + "/" + t.shot + ".png", now->left,
                                   now->top, now->width, now->height);
            const std::string answer =
                std::string(
                    "xdotool search --onlyvisible --class window_gallery_tests "
                    "windowfocus --sync key ") +
                (t.question ? "Escape" : "Return") + " >/dev/null 2>&1";
            const int sent = std::system(answer.c_str());
            (void)sent;  // unanswered, the box stays and the test's time limit tells
        });
        if (t.question)
            EXPECT_FALSE(rt.system_question(t.text, t.title)) << "Escape answers No";
        else
            rt.system_message_box(t.text, t.title);
        rt.stop_timer(id);
        ASSERT_TRUE(area) << "answered without being seen";
        EXPECT_GE(area->left, 0);
        EXPECT_GE(area->top, 0);
        EXPECT_LE(area->left + area->width, rt.screen_width());
        EXPECT_LE(area->top + area->height, rt.screen_height());
    }
}

}  // namespace
}  // namespace corvanta

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!corvanta::wx_testing::start(argc, argv)) {
        std::fprintf(stderr, "window_gallery_tests need an X display: run them under xvfb-run\n");
        return 1;
    }
    corvanta::wx_testing::runtime().set_program_folder(CORVANTA_PROGRAM_DIR);
    corvanta::create_shared_state();
    return RUN_ALL_TESTS();
}
