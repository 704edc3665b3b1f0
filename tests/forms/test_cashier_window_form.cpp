// The cashier window's form: every control its handlers name, where it lives, and what its boxes
// let through. Handlers find controls by name and fail at once on a missing one, so a rename or a
// move here is caught before any handler runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "forms/cashier_pictures.h"
#include "forms/forms.h"
#include "platform/ui/form.h"

namespace corvanta {
namespace {

using K = ControlKind;

const FormDef& form() {
    return forms::cashier_window();
}

const ControlDef* find(const std::string& name) {
    for (const ControlDef& c : form().controls)
        if (c.name == name) return &c;
    return nullptr;
}

const ControlDef& get(const std::string& name) {
    const ControlDef* c = find(name);
    if (!c) throw std::runtime_error("the cashier window has no control " + name);
    return *c;
}

bool is_container(ControlKind kind) {
    return kind == K::TabControl || kind == K::GroupBox || kind == K::ShapeBox;
}

struct PageControls {
    int page;  // -1: on the window itself
    std::vector<std::pair<std::string, ControlKind>> controls;
};

// Every control of the window, by page. Adding a control to the form means adding it here.
const std::vector<PageControls> kControls = {
    // Frame, header band, tab buttons and the unseen controls.
    {-1,
     {{"外形框1", K::ShapeBox},
      {"图片框_minlogo", K::PictureBox},
      {"bq_软件主名称", K::TransparentLabel},
      {"btn_set", K::PictureButton},
      {"btn_min", K::PictureButton},
      {"btn_shutdown", K::PictureButton},
      {"微信支付", K::PictureButton},
      {"支付宝支付", K::PictureButton},
      {"百度钱包", K::PictureButton},
      {"参数设置", K::PictureButton},
      {"网友互动", K::PictureButton},
      {"选择夹1", K::TabControl},
      {"透明标签_公告", K::TransparentLabel},
      {"热键标签", K::Label},
      {"超级列表框_dzd", K::ListView},
      {"时钟_公告", K::Timer},
      {"时钟_access_token", K::Timer},
      {"菜单", K::Menu}}},
    // WeChat Pay.
    {0,
     {{"btn_1", K::PictureButton},
      {"btn_2", K::PictureButton},
      {"btn_3", K::PictureButton},
      {"btn_4", K::PictureButton},
      {"btn_5", K::PictureButton},
      {"btn_6", K::PictureButton},
      {"btn_7", K::PictureButton},
      {"btn_8", K::PictureButton},
      {"btn_9", K::PictureButton},
      {"btn_0", K::PictureButton},
      {"btn_point", K::PictureButton},
      {"btn_00", K::PictureButton},
      {"btn_esc", K::PictureButton},
      {"btn_ent", K::PictureButton},
      {"图形按钮1", K::PictureButton},
      {"标签25", K::Label},
      {"allcash", K::EditBox},
      {"标签27", K::Label},
      {"code_sk", K::EditBox},
      {"bjk_body", K::EditBox},
      {"bjk_attach", K::EditBox},
      {"auto_order", K::CheckBox},
      {"btn_auto_order", K::PictureButton},
      {"商户刷卡_bq", K::Label},
      {"商户刷卡", K::RadioBox},
      {"顾客扫码_bq", K::Label},
      {"顾客扫码", K::RadioBox},
      {"卡券核销_bq", K::Label},
      {"卡券核销", K::RadioBox},
      {"bjk_orderquery", K::EditBox},
      {"btn_orderquery", K::PictureButton},
      {"btn_orderback", K::PictureButton},
      {"超级列表框_1", K::ListView},
      {"标签_wx_商户全称", K::Label},
      {"标签_wx_商户状态", K::Label},
      {"标签_wx_appid", K::Label},
      {"标签_wx_mch_id", K::Label},
      {"标签3", K::Label},
      {"bill_bq1", K::TransparentLabel},
      {"bill_bq6", K::TransparentLabel},
      {"标签4", K::Label},
      {"bill_bq2", K::TransparentLabel},
      {"bill_bq7", K::TransparentLabel},
      {"标签5", K::Label},
      {"bill_bq3", K::TransparentLabel},
      {"bill_bq8", K::TransparentLabel},
      {"标签6", K::Label},
      {"bill_bq4", K::TransparentLabel},
      {"bill_bq9", K::TransparentLabel},
      {"标签7", K::Label},
      {"bill_bq5", K::TransparentLabel},
      {"bill_bq10", K::TransparentLabel},
      {"btn_wx_flash", K::PictureButton},
      {"btn_wx_导出全部", K::PictureButton},
      {"btn_wx_导出当天", K::PictureButton},
      {"btn_wx_导出退款", K::PictureButton},
      {"wx_帮助", K::PictureButton},
      {"图片框0", K::PictureBox},
      {"图片框1", K::PictureBox},
      {"标签29", K::Label},
      {"日期框1", K::DateBox},
      {"下载微信对账单", K::PictureButton}}},
    // Alipay.
    {1,
     {{"zfb_btn_1", K::PictureButton},
      {"zfb_btn_2", K::PictureButton},
      {"zfb_btn_3", K::PictureButton},
      {"zfb_btn_4", K::PictureButton},
      {"zfb_btn_5", K::PictureButton},
      {"zfb_btn_6", K::PictureButton},
      {"zfb_btn_7", K::PictureButton},
      {"zfb_btn_8", K::PictureButton},
      {"zfb_btn_9", K::PictureButton},
      {"zfb_btn_0", K::PictureButton},
      {"zfb_btn_point", K::PictureButton},
      {"zfb_btn_00", K::PictureButton},
      {"zfb_btn_esc", K::PictureButton},
      {"zfb_btn_ent", K::PictureButton},
      {"图形按钮2", K::PictureButton},
      {"标签26", K::Label},
      {"zfb_allcash", K::EditBox},
      {"标签28", K::Label},
      {"zfb_code_sk", K::EditBox},
      {"zfb_bjk_body", K::EditBox},
      {"zfb_bjk_attach", K::EditBox},
      {"zfb_auto_order", K::CheckBox},
      {"btn_zfb_auto_order", K::PictureButton},
      {"zfb_商户刷卡_bq", K::Label},
      {"zfb_商户刷卡", K::RadioBox},
      {"zfb_顾客扫码_bq", K::Label},
      {"zfb_顾客扫码", K::RadioBox},
      {"zfb_bjk_orderquery", K::EditBox},
      {"zfb_btn_orderquery", K::PictureButton},
      {"zfb_btn_orderback", K::PictureButton},
      {"超级列表框_2", K::ListView},
      {"标签_zfb_商户全称", K::Label},
      {"标签_zfb_商户状态", K::Label},
      {"标签1", K::Label},
      {"标签2", K::Label},
      {"标签11", K::Label},
      {"bill_bq11", K::TransparentLabel},
      {"bill_bq16", K::TransparentLabel},
      {"标签12", K::Label},
      {"bill_bq12", K::TransparentLabel},
      {"bill_bq17", K::TransparentLabel},
      {"标签14", K::Label},
      {"bill_bq13", K::TransparentLabel},
      {"bill_bq18", K::TransparentLabel},
      {"标签20", K::Label},
      {"bill_bq14", K::TransparentLabel},
      {"bill_bq19", K::TransparentLabel},
      {"标签19", K::Label},
      {"bill_bq15", K::TransparentLabel},
      {"bill_bq20", K::TransparentLabel},
      {"btn_zfb_flash", K::PictureButton},
      {"btn_zfb_导出全部", K::PictureButton},
      {"btn_zfb_导出当天", K::PictureButton},
      {"btn_zfb_导出退款", K::PictureButton},
      {"zfb_帮助", K::PictureButton},
      {"zfb_图片框0", K::PictureBox},
      {"zfb_图片框1", K::PictureBox}}},
    // Baidu wallet.
    {2,
     {{"bd_btn_1", K::PictureButton},
      {"bd_btn_2", K::PictureButton},
      {"bd_btn_3", K::PictureButton},
      {"bd_btn_4", K::PictureButton},
      {"bd_btn_5", K::PictureButton},
      {"bd_btn_6", K::PictureButton},
      {"bd_btn_7", K::PictureButton},
      {"bd_btn_8", K::PictureButton},
      {"bd_btn_9", K::PictureButton},
      {"bd_btn_0", K::PictureButton},
      {"bd_btn_point", K::PictureButton},
      {"bd_btn_00", K::PictureButton},
      {"bd_btn_esc", K::PictureButton},
      {"bd_btn_ent", K::PictureButton},
      {"图形按钮3", K::PictureButton},
      {"标签31", K::Label},
      {"标签_bd_扫码框", K::Label},
      {"bd_allcash", K::EditBox},
      {"bd_code_sk", K::EditBox},
      {"bd_bjk_body", K::EditBox},
      {"bd_bjk_attach", K::EditBox},
      {"bd_auto_order", K::CheckBox},
      {"btn_bd_auto_order", K::PictureButton},
      {"bd_商户刷卡_bq", K::Label},
      {"bd_商户刷卡", K::RadioBox},
      {"bd_顾客扫码_bq", K::Label},
      {"bd_顾客扫码", K::RadioBox},
      {"bd_bjk_orderquery", K::EditBox},
      {"bd_btn_orderquery", K::PictureButton},
      {"bd_btn_orderback", K::PictureButton},
      {"超级列表框_3", K::ListView},
      {"标签_bd_商户全称", K::Label},
      {"标签_bd_商户状态", K::Label},
      {"标签35", K::Label},
      {"bill_bq21", K::TransparentLabel},
      {"bill_bq26", K::TransparentLabel},
      {"标签36", K::Label},
      {"bill_bq22", K::TransparentLabel},
      {"bill_bq27", K::TransparentLabel},
      {"标签37", K::Label},
      {"bill_bq23", K::TransparentLabel},
      {"bill_bq28", K::TransparentLabel},
      {"标签38", K::Label},
      {"bill_bq24", K::TransparentLabel},
      {"bill_bq29", K::TransparentLabel},
      {"标签39", K::Label},
      {"bill_bq25", K::TransparentLabel},
      {"bill_bq30", K::TransparentLabel},
      {"btn_bd_flash", K::PictureButton},
      {"btn_bd_导出全部", K::PictureButton},
      {"btn_bd_导出当天", K::PictureButton},
      {"btn_bd_导出退款", K::PictureButton},
      {"bd_帮助", K::PictureButton},
      {"bd_图片框0", K::PictureBox},
      {"bd_图片框1", K::PictureBox}}},
    // Settings and notice.
    {3,
     {{"标签_打印机", K::Label},
      {"组合框_选择打印机", K::ComboBox},
      {"标签_打印份数", K::Label},
      {"print_6", K::EditBox},
      {"标签_打印票头", K::Label},
      {"print_1", K::EditBox},
      {"标签_票据台头", K::Label},
      {"print_2", K::EditBox},
      {"标签_宣传标语", K::Label},
      {"print_3", K::EditBox},
      {"标签_票据页尾", K::Label},
      {"print_4", K::EditBox},
      {"标签_售后信息", K::Label},
      {"print_5", K::EditBox},
      {"预览效果", K::EditBox},
      {"测试打印", K::PictureButton},
      {"标签_short_key", K::Label},
      {"short_key", K::CheckBox},
      {"btn_short_key", K::PictureButton},
      {"标签_print_ok", K::Label},
      {"print_ok", K::CheckBox},
      {"btn_print_ok", K::PictureButton},
      {"标签_print_ok_sm", K::Label},
      {"print_ok_sm", K::CheckBox},
      {"btn_print_ok_sm", K::PictureButton},
      {"标签_print_ok_sp", K::Label},
      {"print_ok_sp", K::CheckBox},
      {"btn_print_ok_sp", K::PictureButton},
      {"标签_text_in", K::Label},
      {"text_in", K::CheckBox},
      {"btn_text_in", K::PictureButton},
      {"标签_sys_sound", K::Label},
      {"sys_sound", K::CheckBox},
      {"btn_sys_sound", K::PictureButton},
      {"标签_man_voice", K::Label},
      {"man_voice", K::CheckBox},
      {"btn_man_voice", K::PictureButton},
      {"标签_app_runs", K::Label},
      {"app_runs", K::CheckBox},
      {"btn_app_runs", K::PictureButton},
      {"标签_local_bill", K::Label},
      {"local_bill", K::CheckBox},
      {"btn_local_bill", K::PictureButton},
      {"保存设置", K::PictureButton},
      {"超文本浏览框1", K::WebBrowser}}},
    // Feedback board.
    {4,
     {{"超级列表框1", K::ListView},
      {"编辑框_留言内容", K::EditBox},
      {"查看全部留言", K::PictureButton},
      {"查看我的留言", K::PictureButton},
      {"标签_留言数量", K::Label},
      {"编辑框_留言数量", K::EditBox},
      {"编辑框_留言验证码", K::EditBox},
      {"图片框2", K::PictureBox},
      {"我要提交留言", K::PictureButton}}},
};

TEST(CashierWindowForm, HoldsExactlyTheControlsOfTheTableOnTheirPages) {
    std::set<std::string> listed;
    for (const PageControls& group : kControls) {
        for (const auto& [name, kind] : group.controls) {
            SCOPED_TRACE(name);
            listed.insert(name);
            const ControlDef* c = find(name);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->kind, kind);
            EXPECT_EQ(c->page, group.page);
            EXPECT_EQ(c->parent, group.page < 0 ? "" : "选择夹1");
        }
    }
    for (const ControlDef& c : form().controls)
        EXPECT_TRUE(listed.count(c.name)) << c.name << " is not listed";
    EXPECT_EQ(form().name, "CashierWindow");
}

TEST(CashierWindowForm, NamesAreUniqueAndParentsAreContainersWithThatPage) {
    std::map<std::string, int> seen;
    for (const ControlDef& c : form().controls) ++seen[c.name];
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;

    for (const ControlDef& c : form().controls) {
        SCOPED_TRACE(c.name);
        if (c.parent.empty()) {
            EXPECT_EQ(c.page, -1);
            continue;
        }
        const ControlDef* parent = find(c.parent);
        ASSERT_NE(parent, nullptr);
        EXPECT_TRUE(is_container(parent->kind));
        if (parent->kind == K::TabControl) {
            EXPECT_GE(c.page, 0);
            EXPECT_LT(c.page, static_cast<int>(parent->items.size()));
        } else {
            EXPECT_EQ(c.page, -1);
        }
    }
    // The window loads: the model takes the definition as it stands.
    Window window(form());
    EXPECT_EQ(window.controls().size(), form().controls.size());
}

TEST(CashierWindowForm, EveryPictureItNamesIsCarried) {
    const std::filesystem::path folder = CORVANTA_PICTURES_DIR;
    std::set<std::string> named = {form().background};
    auto add = [&](const Pictures& p) {
        for (const std::string* name : {&p.normal, &p.hover, &p.pressed, &p.disabled})
            if (!name->empty()) named.insert(*name);
    };
    for (const ControlDef& c : form().controls) add(c.pictures);
    // The looks the handlers switch to are carried too.
    namespace pic = forms::pictures;
    for (const Pictures& p :
         {pic::kSwitchOn, pic::kSwitchOff, pic::kCashierTab, pic::kCashierTabSelected})
        add(p);
    for (const char* name :
         {pic::kRadioOn, pic::kRadioOff, pic::kAmountFrameWx, pic::kAmountFrameWxFocus,
          pic::kAmountFrameZfb, pic::kAmountFrameZfbFocus, pic::kAmountFrameBd,
          pic::kAmountFrameBdFocus, pic::kScanFrameIdle, pic::kScanFrameWx, pic::kScanFrameZfb})
        named.insert(name);

    EXPECT_FALSE(form().background.empty());
    for (const std::string& name : named)
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / name))
            << name << " is missing from " << folder;
}

TEST(CashierWindowForm, ScanAndAmountBoxesTakeOnlyWhatTheirModeAndLimitAllow) {
    struct Box {
        const char* name;
        InputMode mode;
        int limit;
        Align align;
        bool enabled;
    };
    const Box boxes[] = {
        {"code_sk", InputMode::WholeNumber, 18, Align::Centre, false},
        {"zfb_code_sk", InputMode::WholeNumber, 18, Align::Centre, false},
        {"allcash", InputMode::Decimal, 9, Align::Right, true},
        {"zfb_allcash", InputMode::Decimal, 9, Align::Right, true},
        {"bd_allcash", InputMode::Decimal, 9, Align::Right, true},
    };
    Window window(form());
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.name);
        const ControlDef& def = get(b.name);
        EXPECT_EQ(def.kind, K::EditBox);
        EXPECT_EQ(def.input_mode, b.mode);
        EXPECT_EQ(def.max_length, b.limit);
        EXPECT_EQ(def.align, b.align);
        EXPECT_EQ(def.enabled, b.enabled);

        Control& box = window[b.name];
        box.set_text(std::string(b.limit - 1, '1'));
        EXPECT_TRUE(box.accepts_character(U'7'));
        EXPECT_TRUE(box.accepts_character(U'-'));
        EXPECT_EQ(box.accepts_character(U'.'), b.mode == InputMode::Decimal);
        EXPECT_FALSE(box.accepts_character(U'a'));
        box.set_text(std::string(b.limit, '1'));
        EXPECT_FALSE(box.accepts_character(U'7')) << "a character past the limit";
    }
    // Scan boxes rest disabled behind their placeholder.
    EXPECT_EQ(get("code_sk").text, "手机付款码扫描区");
    EXPECT_EQ(get("zfb_code_sk").text, "手机付款码扫描区");
}

TEST(CashierWindowForm, EveryOptionIsAHiddenBoxUnderItsOwnSwitch) {
    const std::vector<std::string> options = {
        "short_key", "print_ok", "print_ok_sm", "print_ok_sp", "text_in",        "sys_sound",
        "man_voice", "app_runs", "local_bill",  "auto_order",  "zfb_auto_order", "bd_auto_order"};
    for (const std::string& option : options) {
        SCOPED_TRACE(option);
        const ControlDef& box = get(option);
        const ControlDef& toggle = get("btn_" + option);
        EXPECT_EQ(box.kind, K::CheckBox);
        EXPECT_FALSE(box.visible);
        EXPECT_FALSE(box.checked);
        EXPECT_EQ(toggle.kind, K::PictureButton);
        EXPECT_TRUE(toggle.visible);
        EXPECT_EQ(toggle.pictures, forms::pictures::kSwitchOff);
        EXPECT_EQ(toggle.page, box.page);
        EXPECT_EQ(std::make_pair(toggle.left, toggle.top), std::make_pair(box.left, box.top));
    }
    // Every hidden check box of the window is one of these options.
    for (const ControlDef& c : form().controls) {
        if (c.kind == K::CheckBox) {
            EXPECT_NE(std::find(options.begin(), options.end(), c.name), options.end()) << c.name;
        }
    }
    // The QR print and the printer list wait for printing to be switched on.
    EXPECT_FALSE(get("print_ok_sm").enabled);
    EXPECT_FALSE(get("组合框_选择打印机").enabled);
    EXPECT_TRUE(get("btn_print_ok_sm").enabled);
}

TEST(CashierWindowForm, MenuTabsAndListsKeepTheOrderHandlersCountOn) {
    EXPECT_EQ(get("菜单").items,
              (std::vector<std::string>{"打开主窗口", "重打上一单小票", "-", "导出微信报表",
                                        "导出支付宝报表", "-", "帮助", "退出"}));

    const ControlDef& tabs = get("选择夹1");
    EXPECT_EQ(tabs.items.size(), 5u);
    EXPECT_EQ(tabs.value, 0);
    const std::vector<std::string> tab_buttons = {"微信支付", "支付宝支付", "百度钱包", "参数设置",
                                                  "网友互动"};
    for (std::size_t i = 0; i < tab_buttons.size(); ++i) {
        SCOPED_TRACE(tab_buttons[i]);
        const ControlDef& b = get(tab_buttons[i]);
        EXPECT_EQ(b.pictures,
                  i == 0 ? forms::pictures::kCashierTabSelected : forms::pictures::kCashierTab);
        EXPECT_LE(b.top + b.height, tabs.top) << "tab buttons sit above the page area";
    }

    struct List {
        const char* name;
        std::vector<std::string> columns;
    };
    const List lists[] = {
        {"超级列表框_1",
         {"店铺", "关联订单号", "金额", "用户微信(openid)", "优惠", "支付时间", "状态",
          "备注/微信交易号"}},
        {"超级列表框_2",
         {"店铺", "关联订单号", "金额", "支付宝账户", "优惠", "支付时间", "状态",
          "备注/支付宝交易号"}},
        {"超级列表框_3",
         {"店铺", "关联订单号", "金额", "百度钱包账户", "优惠", "支付时间", "状态",
          "备注/百度交易号"}},
        {"超级列表框1", {"GID", "留言内容", "管理回复", "留言时间", "作者"}},
    };
    for (const List& l : lists) {
        SCOPED_TRACE(l.name);
        const ControlDef& list = get(l.name);
        EXPECT_EQ(list.items, l.columns);
        EXPECT_EQ(list.column_widths.size(), l.columns.size());
    }
    EXPECT_EQ(get("超级列表框1").column_widths, (std::vector<int>{58, 350, 236, 93, 80}));
    EXPECT_EQ(get("超级列表框_dzd").items.size(), 24u);
    EXPECT_EQ(get("超级列表框_dzd").items.back(), "费率");
}

// The controls that are meant to lie on another one: a box on its frame, a figure in its caption's
// gap, a mode radio over its indicator picture. Any other overlap of two visible controls on one
// page is a layout fault.
const std::map<std::string, std::string> kBackdrops = {
    {"allcash", "标签25"},        {"zfb_allcash", "标签26"}, {"bd_allcash", "标签31"},
    {"code_sk", "标签27"},        {"zfb_code_sk", "标签28"}, {"bd_code_sk", "标签_bd_扫码框"},
    {"print_6", "标签_打印份数"},
};

std::string caption_of_figure(const std::string& name) {
    // bill_bq1..30: five rows of two figures per page, ten figures a page.
    static const std::vector<std::string> captions = {
        "标签3",  "标签4",  "标签5",  "标签6",  "标签7",  "标签11", "标签12", "标签14",
        "标签20", "标签19", "标签35", "标签36", "标签37", "标签38", "标签39"};
    const int number = std::stoi(name.substr(7)) - 1;
    return captions[(number / 10) * 5 + number % 5];
}

bool may_overlap(const ControlDef& a, const ControlDef& b) {
    for (const auto& [x, y] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        auto it = kBackdrops.find(x->name);
        if (it != kBackdrops.end() && it->second == y->name) return true;
        if (x->name.rfind("bill_bq", 0) == 0 && caption_of_figure(x->name) == y->name) return true;
        if (x->kind == K::RadioBox && y->name == x->name + "_bq") return true;
    }
    return false;
}

TEST(CashierWindowForm, PagesKeepTheirControlsInsideAndApart) {
    const ControlDef& tabs = get("选择夹1");
    std::vector<const ControlDef*> shown;
    for (const ControlDef& c : form().controls)
        if (c.parent == "选择夹1" && c.visible) shown.push_back(&c);

    for (const ControlDef* c : shown) {
        SCOPED_TRACE(c->name);
        EXPECT_GE(c->left, 0);
        EXPECT_GE(c->top, 0);
        EXPECT_LE(c->left + c->width, tabs.width);
        EXPECT_LE(c->top + c->height, tabs.height);
        EXPECT_GT(c->width, 0);
        EXPECT_GT(c->height, 0);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const ControlDef& a = *shown[i];
            const ControlDef& b = *shown[j];
            if (a.page != b.page) continue;
            const bool apart = a.left + a.width <= b.left || b.left + b.width <= a.left ||
                               a.top + a.height <= b.top || b.top + b.height <= a.top;
            EXPECT_TRUE(apart || may_overlap(a, b)) << a.name << " overlaps " << b.name;
        }
    }
}

}  // namespace
}  // namespace corvanta
