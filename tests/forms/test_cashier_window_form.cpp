// The cashier window's form: every control its handlers name, where it lives, and what its boxes
// let through. Handlers find controls by name and fail at once on a missing one, so a rename or a
// move here is caught before any handler runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "forms/cashier_pictures.h"
#include "forms/forms.h"
#include "names/cashier_window.h"
#include "platform/ui/form.h"

namespace corvanta {
namespace {

using K = ControlKind;
namespace n = names::cashier;

// Every check reads the one cashier definition through this accessor, so all tests see the same
// form.
const FormDef& form() {
    return forms::cashier_window();
}

// Linear search by name over the form's controls, returning the first match or nullptr. A
// duplicated name would hide its second control here, which the uniqueness test catches.
const ControlDef* find(const std::string& name) {
    for (const ControlDef& c : form().controls)
        if (c.name == name) return &c;
    return nullptr;
}

// Works like find but throws when the name is absent. gtest catches the exception and fails only
// the current test, with a message naming the control, before any null is used.
const ControlDef& get(const std::string& name) {
    const ControlDef* c = find(name);
    if (!c) throw std::runtime_error("the cashier window has no control " + name);
    return *c;
}

// Only these kinds may be a parent: a tab control, a group box or a shape box.
bool is_container(ControlKind kind) {
    return kind == K::TabControl || kind == K::GroupBox || kind == K::ShapeBox;
}

// One group of the table: the page its controls sit on, and each control's name with its kind.
struct PageControls {
    int page;  // -1: on the window itself
    std::vector<std::pair<std::string, ControlKind>> controls;
};

// Every control of the window, by page. Adding a control to the form means adding it here.
const std::vector<PageControls> kControls = {
    // Frame, header band, tab buttons and the unseen controls.
    {-1,
     {{n::kFrame, K::ShapeBox},
      {n::kLogo, K::PictureBox},
      {n::kTitle, K::TransparentLabel},
      {n::kAccountButton, K::PictureButton},
      {n::kMinimiseButton, K::PictureButton},
      {n::kCloseButton, K::PictureButton},
      {n::kWechatTab, K::PictureButton},
      {n::kAlipayTab, K::PictureButton},
      {n::kBaiduTab, K::PictureButton},
      {n::kSettingsTab, K::PictureButton},
      {n::kGuestbookTab, K::PictureButton},
      {n::kPages, K::TabControl},
      {n::kNoticeLine, K::TransparentLabel},
      {n::kHotKeyReceiver, K::Label},
      {n::kStatementList, K::ListView},
      {n::kNoticeTimer, K::Timer},
      {n::kAccessTokenTimer, K::Timer},
      {n::kTrayMenu, K::Menu}}},
    // WeChat Pay.
    {0,
     {{n::kWechatPage.digit_keys[1], K::PictureButton},
      {n::kWechatPage.digit_keys[2], K::PictureButton},
      {n::kWechatPage.digit_keys[3], K::PictureButton},
      {n::kWechatPage.digit_keys[4], K::PictureButton},
      {n::kWechatPage.digit_keys[5], K::PictureButton},
      {n::kWechatPage.digit_keys[6], K::PictureButton},
      {n::kWechatPage.digit_keys[7], K::PictureButton},
      {n::kWechatPage.digit_keys[8], K::PictureButton},
      {n::kWechatPage.digit_keys[9], K::PictureButton},
      {n::kWechatPage.digit_keys[0], K::PictureButton},
      {n::kWechatPage.point_key, K::PictureButton},
      {n::kWechatPage.erase_key, K::PictureButton},
      {n::kWechatPage.cancel_key, K::PictureButton},
      {n::kWechatPage.collect_key, K::PictureButton},
      {n::kWechatPage.page_button, K::PictureButton},
      {n::kWechatPage.amount_frame, K::Label},
      {n::kWechatPage.amount, K::EditBox},
      {n::kWechatPage.scan_frame, K::Label},
      {n::kWechatPage.scan, K::EditBox},
      {n::kWechatPage.goods, K::EditBox},
      {n::kWechatPage.attach, K::EditBox},
      {n::kWechatPage.auto_order, K::CheckBox},
      {n::kWechatPage.auto_order_switch, K::PictureButton},
      {n::kWechatPage.merchant_scans_indicator, K::Label},
      {n::kWechatPage.merchant_scans, K::RadioBox},
      {n::kWechatPage.customer_scans_indicator, K::Label},
      {n::kWechatPage.customer_scans, K::RadioBox},
      {n::kWechatCouponModeIndicator, K::Label},
      {n::kWechatCouponMode, K::RadioBox},
      {n::kWechatPage.order_query_box, K::EditBox},
      {n::kWechatPage.order_query, K::PictureButton},
      {n::kWechatPage.refund, K::PictureButton},
      {n::kWechatPage.bill_list, K::ListView},
      {n::kWechatPage.merchant_name, K::Label},
      {n::kWechatPage.merchant_status, K::Label},
      {n::kWechatAppid, K::Label},
      {n::kWechatMchId, K::Label},
      {n::kWechatPage.statistics_captions[0], K::Label},
      {n::kWechatPage.figures[0], K::TransparentLabel},
      {n::kWechatPage.figures[5], K::TransparentLabel},
      {n::kWechatPage.statistics_captions[1], K::Label},
      {n::kWechatPage.figures[1], K::TransparentLabel},
      {n::kWechatPage.figures[6], K::TransparentLabel},
      {n::kWechatPage.statistics_captions[2], K::Label},
      {n::kWechatPage.figures[2], K::TransparentLabel},
      {n::kWechatPage.figures[7], K::TransparentLabel},
      {n::kWechatPage.statistics_captions[3], K::Label},
      {n::kWechatPage.figures[3], K::TransparentLabel},
      {n::kWechatPage.figures[8], K::TransparentLabel},
      {n::kWechatPage.statistics_captions[4], K::Label},
      {n::kWechatPage.figures[4], K::TransparentLabel},
      {n::kWechatPage.figures[9], K::TransparentLabel},
      {n::kWechatPage.refresh_statistics, K::PictureButton},
      {n::kWechatPage.export_all, K::PictureButton},
      {n::kWechatPage.export_day, K::PictureButton},
      {n::kWechatPage.export_refunds, K::PictureButton},
      {n::kWechatPage.help, K::PictureButton},
      {n::kWechatPage.idle_picture, K::PictureBox},
      {n::kWechatPage.qr_picture, K::PictureBox},
      {n::kStatementCaption, K::Label},
      {n::kStatementDate, K::DateBox},
      {n::kDownloadStatement, K::PictureButton},
      {n::kWechatReconcile, K::PictureButton},
      {n::kWechatDayReport, K::PictureButton}}},
    // Alipay.
    {1,
     {{n::kAlipayPage.digit_keys[1], K::PictureButton},
      {n::kAlipayPage.digit_keys[2], K::PictureButton},
      {n::kAlipayPage.digit_keys[3], K::PictureButton},
      {n::kAlipayPage.digit_keys[4], K::PictureButton},
      {n::kAlipayPage.digit_keys[5], K::PictureButton},
      {n::kAlipayPage.digit_keys[6], K::PictureButton},
      {n::kAlipayPage.digit_keys[7], K::PictureButton},
      {n::kAlipayPage.digit_keys[8], K::PictureButton},
      {n::kAlipayPage.digit_keys[9], K::PictureButton},
      {n::kAlipayPage.digit_keys[0], K::PictureButton},
      {n::kAlipayPage.point_key, K::PictureButton},
      {n::kAlipayPage.erase_key, K::PictureButton},
      {n::kAlipayPage.cancel_key, K::PictureButton},
      {n::kAlipayPage.collect_key, K::PictureButton},
      {n::kAlipayPage.page_button, K::PictureButton},
      {n::kAlipayPage.amount_frame, K::Label},
      {n::kAlipayPage.amount, K::EditBox},
      {n::kAlipayPage.scan_frame, K::Label},
      {n::kAlipayPage.scan, K::EditBox},
      {n::kAlipayPage.goods, K::EditBox},
      {n::kAlipayPage.attach, K::EditBox},
      {n::kAlipayPage.auto_order, K::CheckBox},
      {n::kAlipayPage.auto_order_switch, K::PictureButton},
      {n::kAlipayPage.merchant_scans_indicator, K::Label},
      {n::kAlipayPage.merchant_scans, K::RadioBox},
      {n::kAlipayPage.customer_scans_indicator, K::Label},
      {n::kAlipayPage.customer_scans, K::RadioBox},
      {n::kAlipayPage.order_query_box, K::EditBox},
      {n::kAlipayPage.order_query, K::PictureButton},
      {n::kAlipayPage.refund, K::PictureButton},
      {n::kAlipayPage.bill_list, K::ListView},
      {n::kAlipayPage.merchant_name, K::Label},
      {n::kAlipayPage.merchant_status, K::Label},
      {n::kAlipayAccount, K::Label},
      {n::kAlipayAppid, K::Label},
      {n::kAlipayPage.statistics_captions[0], K::Label},
      {n::kAlipayPage.figures[0], K::TransparentLabel},
      {n::kAlipayPage.figures[5], K::TransparentLabel},
      {n::kAlipayPage.statistics_captions[1], K::Label},
      {n::kAlipayPage.figures[1], K::TransparentLabel},
      {n::kAlipayPage.figures[6], K::TransparentLabel},
      {n::kAlipayPage.statistics_captions[2], K::Label},
      {n::kAlipayPage.figures[2], K::TransparentLabel},
      {n::kAlipayPage.figures[7], K::TransparentLabel},
      {n::kAlipayPage.statistics_captions[3], K::Label},
      {n::kAlipayPage.figures[3], K::TransparentLabel},
      {n::kAlipayPage.figures[8], K::TransparentLabel},
      {n::kAlipayPage.statistics_captions[4], K::Label},
      {n::kAlipayPage.figures[4], K::TransparentLabel},
      {n::kAlipayPage.figures[9], K::TransparentLabel},
      {n::kAlipayPage.refresh_statistics, K::PictureButton},
      {n::kAlipayPage.export_all, K::PictureButton},
      {n::kAlipayPage.export_day, K::PictureButton},
      {n::kAlipayPage.export_refunds, K::PictureButton},
      {n::kAlipayPage.help, K::PictureButton},
      {n::kAlipayPage.idle_picture, K::PictureBox},
      {n::kAlipayPage.qr_picture, K::PictureBox},
      {n::kAlipayReconcileCaption, K::Label},
      {n::kAlipayReconcileDate, K::DateBox},
      {n::kAlipayReconcile, K::PictureButton},
      {n::kAlipayDayReport, K::PictureButton}}},
    // Baidu wallet.
    {2,
     {{n::kBaiduPage.digit_keys[1], K::PictureButton},
      {n::kBaiduPage.digit_keys[2], K::PictureButton},
      {n::kBaiduPage.digit_keys[3], K::PictureButton},
      {n::kBaiduPage.digit_keys[4], K::PictureButton},
      {n::kBaiduPage.digit_keys[5], K::PictureButton},
      {n::kBaiduPage.digit_keys[6], K::PictureButton},
      {n::kBaiduPage.digit_keys[7], K::PictureButton},
      {n::kBaiduPage.digit_keys[8], K::PictureButton},
      {n::kBaiduPage.digit_keys[9], K::PictureButton},
      {n::kBaiduPage.digit_keys[0], K::PictureButton},
      {n::kBaiduPage.point_key, K::PictureButton},
      {n::kBaiduPage.erase_key, K::PictureButton},
      {n::kBaiduPage.cancel_key, K::PictureButton},
      {n::kBaiduPage.collect_key, K::PictureButton},
      {n::kBaiduPage.page_button, K::PictureButton},
      {n::kBaiduPage.amount_frame, K::Label},
      {n::kBaiduPage.scan_frame, K::Label},
      {n::kBaiduPage.amount, K::EditBox},
      {n::kBaiduPage.scan, K::EditBox},
      {n::kBaiduPage.goods, K::EditBox},
      {n::kBaiduPage.attach, K::EditBox},
      {n::kBaiduPage.auto_order, K::CheckBox},
      {n::kBaiduPage.auto_order_switch, K::PictureButton},
      {n::kBaiduPage.merchant_scans_indicator, K::Label},
      {n::kBaiduPage.merchant_scans, K::RadioBox},
      {n::kBaiduPage.customer_scans_indicator, K::Label},
      {n::kBaiduPage.customer_scans, K::RadioBox},
      {n::kBaiduPage.order_query_box, K::EditBox},
      {n::kBaiduPage.order_query, K::PictureButton},
      {n::kBaiduPage.refund, K::PictureButton},
      {n::kBaiduPage.bill_list, K::ListView},
      {n::kBaiduPage.merchant_name, K::Label},
      {n::kBaiduPage.merchant_status, K::Label},
      {n::kBaiduPage.statistics_captions[0], K::Label},
      {n::kBaiduPage.figures[0], K::TransparentLabel},
      {n::kBaiduPage.figures[5], K::TransparentLabel},
      {n::kBaiduPage.statistics_captions[1], K::Label},
      {n::kBaiduPage.figures[1], K::TransparentLabel},
      {n::kBaiduPage.figures[6], K::TransparentLabel},
      {n::kBaiduPage.statistics_captions[2], K::Label},
      {n::kBaiduPage.figures[2], K::TransparentLabel},
      {n::kBaiduPage.figures[7], K::TransparentLabel},
      {n::kBaiduPage.statistics_captions[3], K::Label},
      {n::kBaiduPage.figures[3], K::TransparentLabel},
      {n::kBaiduPage.figures[8], K::TransparentLabel},
      {n::kBaiduPage.statistics_captions[4], K::Label},
      {n::kBaiduPage.figures[4], K::TransparentLabel},
      {n::kBaiduPage.figures[9], K::TransparentLabel},
      {n::kBaiduPage.refresh_statistics, K::PictureButton},
      {n::kBaiduPage.export_all, K::PictureButton},
      {n::kBaiduPage.export_day, K::PictureButton},
      {n::kBaiduPage.export_refunds, K::PictureButton},
      {n::kBaiduPage.help, K::PictureButton},
      {n::kBaiduPage.idle_picture, K::PictureBox},
      {n::kBaiduPage.qr_picture, K::PictureBox}}},
    // Settings and notice.
    {3,
     {{n::kPrinterCaption, K::Label},
      {n::kPrinterChoice, K::ComboBox},
      {n::kCopiesCaption, K::Label},
      {n::kCopies, K::EditBox},
      {n::kReceiptHeadingCaption, K::Label},
      {n::kReceiptHeading, K::EditBox},
      {n::kReceiptTitleCaption, K::Label},
      {n::kReceiptTitle, K::EditBox},
      {n::kReceiptSloganCaption, K::Label},
      {n::kReceiptSlogan, K::EditBox},
      {n::kReceiptFooterCaption, K::Label},
      {n::kReceiptFooter, K::EditBox},
      {n::kAfterSalesCaption, K::Label},
      {n::kAfterSales, K::EditBox},
      {n::kReceiptPreview, K::EditBox},
      {n::kTestPrint, K::PictureButton},
      {n::kHotKeysCaption, K::Label},
      {n::kHotKeys, K::CheckBox},
      {n::kHotKeysSwitch, K::PictureButton},
      {n::kPrintReceiptsCaption, K::Label},
      {n::kPrintReceipts, K::CheckBox},
      {n::kPrintReceiptsSwitch, K::PictureButton},
      {n::kPrintQrCodeCaption, K::Label},
      {n::kPrintQrCode, K::CheckBox},
      {n::kPrintQrCodeSwitch, K::PictureButton},
      {n::kQrCodeToPosDisplayCaption, K::Label},
      {n::kQrCodeToPosDisplay, K::CheckBox},
      {n::kQrCodeToPosDisplaySwitch, K::PictureButton},
      {n::kTypedCodesCaption, K::Label},
      {n::kTypedCodes, K::CheckBox},
      {n::kTypedCodesSwitch, K::PictureButton},
      {n::kAnnounceAmountsCaption, K::Label},
      {n::kAnnounceAmounts, K::CheckBox},
      {n::kAnnounceAmountsSwitch, K::PictureButton},
      {n::kMaleVoiceCaption, K::Label},
      {n::kMaleVoice, K::CheckBox},
      {n::kMaleVoiceSwitch, K::PictureButton},
      {n::kManyInstancesCaption, K::Label},
      {n::kManyInstances, K::CheckBox},
      {n::kManyInstancesSwitch, K::PictureButton},
      {n::kLocalBillCaption, K::Label},
      {n::kLocalBill, K::CheckBox},
      {n::kLocalBillSwitch, K::PictureButton},
      {n::kAutoReconcileCaption, K::Label},
      {n::kAutoReconcile, K::CheckBox},
      {n::kAutoReconcileSwitch, K::PictureButton},
      {n::kSaveSettings, K::PictureButton},
      {n::kNoticeBrowser, K::WebBrowser}}},
    // Feedback board.
    {4,
     {{n::kGuestbookList, K::ListView},
      {n::kGuestbookMessage, K::EditBox},
      {n::kShowAllMessages, K::PictureButton},
      {n::kShowMyMessages, K::PictureButton},
      {n::kMessageCountCaption, K::Label},
      {n::kMessageCount, K::EditBox},
      {n::kGuestbookCaptcha, K::EditBox},
      {n::kGuestbookCaptchaPicture, K::PictureBox},
      {n::kSubmitMessage, K::PictureButton}}},
};

// Checks both directions: each table entry exists with its kind, page and parent, and each control
// of the form appears in the table, so a control added to only one of the two fails.
TEST(CashierWindowForm, HoldsExactlyTheControlsOfTheTableOnTheirPages) {
    // Names met in the table, kept for the reverse check below.
    std::set<std::string> listed;
    for (const PageControls& group : kControls) {
        for (const auto& [name, kind] : group.controls) {
            // Every failure inside this iteration carries the control's name.
            SCOPED_TRACE(name);
            listed.insert(name);
            const ControlDef* c = find(name);
            // ASSERT stops this test here, because the checks below would dereference null.
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->kind, kind);
            EXPECT_EQ(c->page, group.page);
            // Controls on a page are children of the tab control, and window-level controls have
            // no parent, so no table entry may sit inside a group or shape box.
            EXPECT_EQ(c->parent, group.page < 0 ? "" : n::kPages);
        }
    }
    // Reverse direction: any control in the form that is absent from the table is reported by
    // name.
    for (const ControlDef& c : form().controls)
        EXPECT_TRUE(listed.count(c.name)) << c.name << " is not listed";
    // The form must carry the window name declared alongside the control names.
    EXPECT_EQ(form().name, n::kWindow);
}

// Names are counted first, because find returns the first match and would hide a duplicate. Then
// each control's parent and page are checked against each other.
TEST(CashierWindowForm, NamesAreUniqueAndParentsAreContainersWithThatPage) {
    std::map<std::string, int> seen;
    // operator[] starts a count at zero on first sight, so each name ends with its number of uses.
    for (const ControlDef& c : form().controls) ++seen[c.name];
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;

    for (const ControlDef& c : form().controls) {
        SCOPED_TRACE(c.name);
        // A top-level control is on no page, which the form marks as -1.
        if (c.parent.empty()) {
            EXPECT_EQ(c.page, -1);
            continue;
        }
        const ControlDef* parent = find(c.parent);
        ASSERT_NE(parent, nullptr);
        EXPECT_TRUE(is_container(parent->kind));
        // A child of a tab control must name one of its pages, from 0 up to one less than the
        // number of tab items. A child of a group or shape box is on no page.
        if (parent->kind == K::TabControl) {
            EXPECT_GE(c.page, 0);
            EXPECT_LT(c.page, static_cast<int>(parent->items.size()));
        } else {
            EXPECT_EQ(c.page, -1);
        }
    }
    // The window loads: the model takes the definition as it stands.
    Window window(form());
    // Constructing the runtime Window must keep one control per definition, with none dropped or
    // merged.
    EXPECT_EQ(window.controls().size(), form().controls.size());
}

// Collects every picture name the window can show, at load or later, into a set so each file is
// checked once, then requires each one to exist in the pictures folder.
TEST(CashierWindowForm, EveryPictureItNamesIsCarried) {
    // CORVANTA_PICTURES_DIR comes from the build, as the folder the picture names are resolved
    // against.
    const std::filesystem::path folder = CORVANTA_PICTURES_DIR;
    // The form's background starts the set.
    std::set<std::string> named = {form().background};
    // Adds the four state pictures of a set, skipping empty names, which mean no picture for that
    // state.
    auto add = [&](const Pictures& p) {
        for (const std::string* name : {&p.normal, &p.hover, &p.pressed, &p.disabled})
            if (!name->empty()) named.insert(*name);
    };
    for (const ControlDef& c : form().controls) add(c.pictures);
    // The looks the handlers switch to are carried too.
    namespace pic = forms::pictures;
    // These picture sets are on no control at load. Handlers switch to them later, so a missing
    // file would only show at run time.
    for (const Pictures& p :
         {pic::kSwitchOn, pic::kSwitchOff, pic::kCashierTab, pic::kCashierTabSelected})
        add(p);
    // Single pictures that handlers assign: the radio states and the plain and focused amount and
    // scan frames.
    for (const char* name :
         {pic::kRadioOn, pic::kRadioOff, pic::kAmountFrameWx, pic::kAmountFrameWxFocus,
          pic::kAmountFrameZfb, pic::kAmountFrameZfbFocus, pic::kAmountFrameBd,
          pic::kAmountFrameBdFocus, pic::kScanFrameIdle, pic::kScanFrameWx, pic::kScanFrameZfb})
        named.insert(name);

    // An empty background would otherwise enter the set as the folder itself, which is not a
    // regular file, and fail with a blank name.
    EXPECT_FALSE(form().background.empty());
    for (const std::string& name : named)
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / name))
            << name << " is missing from " << folder;
}

// For each box, checks the input mode, length limit, alignment and starting enabled state in the
// definition, then what the runtime control accepts below and at its limit.
TEST(CashierWindowForm, ScanAmountAndCopiesBoxesTakeWhatTheirModeAndLimitAllow) {
    struct Box {
        const char* name;
        InputMode mode;
        int limit;
        Align align;
        bool enabled;
    };
    const Box boxes[] = {
        {n::kWechatPage.scan, InputMode::WholeNumber, 18, Align::Centre, false},
        {n::kAlipayPage.scan, InputMode::WholeNumber, 18, Align::Centre, false},
        {n::kWechatPage.amount, InputMode::Decimal, 9, Align::Right, true},
        {n::kAlipayPage.amount, InputMode::Decimal, 9, Align::Right, true},
        {n::kBaiduPage.amount, InputMode::Decimal, 9, Align::Right, true},
        // The number of receipts: one digit, never a sign.
        {n::kCopies, InputMode::Digits, 1, Align::Left, true},
    };
    // One runtime window serves every box. Each box's text is set before it is tested, so the
    // order of the boxes does not matter.
    Window window(form());
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.name);
        const ControlDef& def = get(b.name);
        EXPECT_EQ(def.kind, K::EditBox);
        EXPECT_EQ(def.input_mode, b.mode);
        EXPECT_EQ(def.max_length, b.limit);
        EXPECT_EQ(def.align, b.align);
        EXPECT_EQ(def.enabled, b.enabled);

        // window[name] is the runtime control built from the definition, whose text and input
        // rules the checks drive.
        Control& box = window[b.name];
        // One character short of the limit leaves room for exactly one more: a scan box with limit
        // 18 gets seventeen 1s, and the copies box, with limit 1, is left empty.
        box.set_text(std::string(b.limit - 1, '1'));
        EXPECT_TRUE(box.accepts_character(U'7'));
        // A minus is accepted in whole-number and decimal modes, but never in digits mode.
        EXPECT_EQ(box.accepts_character(U'-'), b.mode != InputMode::Digits);
        // An amount box takes every character, for its payment to refuse what is no amount.
        EXPECT_EQ(box.accepts_character(U'.'), b.mode == InputMode::Decimal);
        // A letter is refused in whole-number and digits modes.
        EXPECT_EQ(box.accepts_character(U'e'), b.mode == InputMode::Decimal);
        // At the limit even a digit is refused: eighteen 1s in a scan box leave no room for a 7.
        box.set_text(std::string(b.limit, '1'));
        EXPECT_FALSE(box.accepts_character(U'7')) << "a character past the limit";
    }
    // Scan boxes rest disabled behind their placeholder.
    EXPECT_EQ(get(n::kWechatPage.scan).text, "手机付款码扫描区");
    EXPECT_EQ(get(n::kAlipayPage.scan).text, "手机付款码扫描区");
}

TEST(CashierWindowForm, EveryOptionIsAHiddenBoxUnderItsOwnSwitch) {
    // Each option's check box and the switch over it.
    const std::map<std::string, std::string> options = {
        {n::kHotKeys, n::kHotKeysSwitch},
        {n::kPrintReceipts, n::kPrintReceiptsSwitch},
        {n::kPrintQrCode, n::kPrintQrCodeSwitch},
        {n::kQrCodeToPosDisplay, n::kQrCodeToPosDisplaySwitch},
        {n::kTypedCodes, n::kTypedCodesSwitch},
        {n::kAnnounceAmounts, n::kAnnounceAmountsSwitch},
        {n::kMaleVoice, n::kMaleVoiceSwitch},
        {n::kManyInstances, n::kManyInstancesSwitch},
        {n::kLocalBill, n::kLocalBillSwitch},
        {n::kAutoReconcile, n::kAutoReconcileSwitch},
        {n::kWechatPage.auto_order, n::kWechatPage.auto_order_switch},
        {n::kAlipayPage.auto_order, n::kAlipayPage.auto_order_switch},
        {n::kBaiduPage.auto_order, n::kBaiduPage.auto_order_switch},
    };
    // get throws for a name missing from the form, which fails this test with that name.
    for (const auto& [option, switch_name] : options) {
        SCOPED_TRACE(option);
        const ControlDef& box = get(option);
        const ControlDef& toggle = get(switch_name);
        EXPECT_EQ(box.kind, K::CheckBox);
        EXPECT_FALSE(box.visible);
        EXPECT_FALSE(box.checked);
        EXPECT_EQ(toggle.kind, K::PictureButton);
        EXPECT_TRUE(toggle.visible);
        // The switch starts in the off look, matching the unchecked box under it.
        EXPECT_EQ(toggle.pictures, forms::pictures::kSwitchOff);
        EXPECT_EQ(toggle.page, box.page);
        // Only the top-left corners are compared; the switch may differ from the box in size.
        EXPECT_EQ(std::make_pair(toggle.left, toggle.top), std::make_pair(box.left, box.top));
    }
    // Every hidden check box of the window is one of these options.
    for (const ControlDef& c : form().controls) {
        if (c.kind == K::CheckBox) {
            EXPECT_TRUE(options.count(c.name)) << c.name;
        }
    }
    // The QR print and the printer list wait for printing to be switched on.
    EXPECT_FALSE(get(n::kPrintQrCode).enabled);
    EXPECT_FALSE(get(n::kPrinterChoice).enabled);
    EXPECT_TRUE(get(n::kPrintQrCodeSwitch).enabled);
}

// Items are compared in full order, separators included. A dash counts as an item, so each entry's
// index also counts the dashes before it.
TEST(CashierWindowForm, MenuTabsAndListsKeepTheOrderHandlersCountOn) {
    EXPECT_EQ(get(n::kTrayMenu).items,
              (std::vector<std::string>{"打开主窗口", "重打上一单小票", "-", "导出微信报表",
                                        "导出支付宝报表", "日结报表", "-", "帮助", "退出"}));

    // The tab control that holds the five pages.
    const ControlDef& tabs = get(n::kPages);
    EXPECT_EQ(tabs.items.size(), 5u);
    // The value 0 means the first page is selected at load.
    EXPECT_EQ(tabs.value, 0);
    // Tab buttons are listed in page order. The first has the selected look because page 0 is the
    // selected page.
    const std::vector<std::string> tab_buttons = {n::kWechatTab, n::kAlipayTab, n::kBaiduTab,
                                                  n::kSettingsTab, n::kGuestbookTab};
    for (std::size_t i = 0; i < tab_buttons.size(); ++i) {
        SCOPED_TRACE(tab_buttons[i]);
        const ControlDef& b = get(tab_buttons[i]);
        EXPECT_EQ(b.pictures,
                  i == 0 ? forms::pictures::kCashierTabSelected : forms::pictures::kCashierTab);
        // Buttons and tab control are both window-level, so their coordinates compare directly:
        // each button's bottom edge must be at or above the top of the page area.
        EXPECT_LE(b.top + b.height, tabs.top) << "tab buttons sit above the page area";
    }

    // A list view's expected column headers; the number of widths must match them one to one.
    struct List {
        const char* name;
        std::vector<std::string> columns;
    };
    // Headers are compared in full, so their order is fixed. The three payment lists differ only
    // in the account and trade-number columns.
    const List lists[] = {
        {n::kWechatPage.bill_list,
         {"店铺", "关联订单号", "金额", "用户微信(openid)", "优惠", "支付时间", "状态",
          "备注/微信交易号"}},
        {n::kAlipayPage.bill_list,
         {"店铺", "关联订单号", "金额", "支付宝账户", "优惠", "支付时间", "状态",
          "备注/支付宝交易号"}},
        {n::kBaiduPage.bill_list,
         {"店铺", "关联订单号", "金额", "百度钱包账户", "优惠", "支付时间", "状态",
          "备注/百度交易号"}},
        {n::kGuestbookList, {"GID", "留言内容", "管理回复", "留言时间", "作者"}},
    };
    for (const List& l : lists) {
        SCOPED_TRACE(l.name);
        const ControlDef& list = get(l.name);
        EXPECT_EQ(list.items, l.columns);
        EXPECT_EQ(list.column_widths.size(), l.columns.size());
    }
    // The exact guestbook widths, one per column, in the same order as its headers.
    EXPECT_EQ(get(n::kGuestbookList).column_widths, (std::vector<int>{58, 350, 236, 93, 80}));
    // The statement list has 24 columns, and the last is headed 费率.
    EXPECT_EQ(get(n::kStatementList).items.size(), 24u);
    EXPECT_EQ(get(n::kStatementList).items.back(), "费率");
}

// The controls that are meant to lie on another one: a box on its frame, a figure in its caption's
// gap, a mode radio over its indicator picture. Any other overlap of two visible controls on one
// page is a layout fault.
std::map<std::string, std::string> backdrops() {
    // Each permitted overlap maps a control to the one control it may lie on. may_overlap tries
    // the relation in both directions.
    std::map<std::string, std::string> on = {
        {n::kCopies, n::kCopiesCaption},
        {n::kWechatCouponMode, n::kWechatCouponModeIndicator},
    };
    // Each payment page puts its amount and scan boxes on their frames and its mode radios on
    // their indicators.
    for (const n::PaymentPage* page : {&n::kWechatPage, &n::kAlipayPage, &n::kBaiduPage}) {
        on[page->amount] = page->amount_frame;
        on[page->scan] = page->scan_frame;
        on[page->merchant_scans] = page->merchant_scans_indicator;
        // Statistic figures i and i+5 share caption i % 5, so figures 2 and 7 both lie on caption
        // 2.
        on[page->customer_scans] = page->customer_scans_indicator;
        // Five rows of two figures.
        for (int i = 0; i < 10; ++i) on[page->figures[i]] = page->statistics_captions[i % 5];
    }
    return on;
}

// True when either control is listed as lying on the other. Any other overlapping pair fails the
// layout test.
bool may_overlap(const ControlDef& a, const ControlDef& b) {
    // Built once, on the first call, and reused for every pair.
    static const std::map<std::string, std::string> kBackdrops = backdrops();
    // The map holds only one direction, so both orders are tried.
    for (const auto& [x, y] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        auto it = kBackdrops.find(x->name);
        if (it != kBackdrops.end() && it->second == y->name) return true;
    }
    return false;
}

// Only visible children of the tab control are checked. The hidden check boxes sit at their
// switches' corners and would otherwise overlap them.
TEST(CashierWindowForm, PagesKeepTheirControlsInsideAndApart) {
    const ControlDef& tabs = get(n::kPages);
    std::vector<const ControlDef*> shown;
    // Window-level controls are left out, because the bounds and overlaps here concern the page
    // area only.
    for (const ControlDef& c : form().controls)
        if (c.parent == n::kPages && c.visible) shown.push_back(&c);

    // The bounds used are 0 and the tab control's width and height, which treats child coordinates
    // as relative to it. Each control must also have a positive size.
    for (const ControlDef* c : shown) {
        SCOPED_TRACE(c->name);
        EXPECT_GE(c->left, 0);
        EXPECT_GE(c->top, 0);
        EXPECT_LE(c->left + c->width, tabs.width);
        EXPECT_LE(c->top + c->height, tabs.height);
        EXPECT_GT(c->width, 0);
        EXPECT_GT(c->height, 0);
    }
    // Each unordered pair is compared once.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const ControlDef& a = *shown[i];
            const ControlDef& b = *shown[j];
            // Controls on different pages are never shown together, so they may overlap.
            if (a.page != b.page) continue;
            // Two rectangles are apart when one lies wholly to the left of, right of, above or
            // below the other. Touching edges count as apart: a control that ends at x 30 and one
            // that starts at 30 pass.
            const bool apart = a.left + a.width <= b.left || b.left + b.width <= a.left ||
                               a.top + a.height <= b.top || b.top + b.height <= a.top;
            // A reported pair that is not meant to overlap needs its layout changed, or an entry
            // in backdrops.
            EXPECT_TRUE(apart || may_overlap(a, b)) << a.name << " overlaps " << b.name;
        }
    }
}

}  // namespace
}  // namespace corvanta
