// The settings page: the printer list and choice (what the window set-up selects, the print toggle
// in both directions, the cashier's pick, a print system that does not answer), the receipt
// preview and the test print, the local-bill toggle, the option toggles, the save and the help
// message of the bill lists.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "forms/cashier_pictures.h"
#include "names/cashier_window.h"
#include "names/message_box_window.h"
#include "records/bill_book.h"
#include "records/receipts.h"
#include "records/test_bill_fixture.h"
#include "records/test_printing_fixture.h"
#include "shell/settings_page.h"
#include "shell/shop_options.h"

namespace corvanta::testing {
namespace {

namespace pictures = forms::pictures;

class SettingsPagePrintingTest : public PrintingTest {
  protected:
    // The printing fixture builds the cashier window; only the settings page's handlers are
    // attached to it.
    void attach_handlers(Window& cashier) override { attach_settings_page(cashier); }
};

class PrinterChoiceTest : public SettingsPagePrintingTest {
  protected:
    Control& list() { return w()[names::cashier::kPrinterChoice]; }
    /// The cashier picks an item of the list.
    void pick(int index) {
        list().set_value(index);
        ASSERT_TRUE(rt->click(list()));
    }
    /// Printing as the window set-up leaves it when "是否打印" is "1".
    void opened_with_printing_on() {
        // The controls are set up the way the window set-up leaves them with printing on, and
        // load_printer_choice runs last, once they are in place.
        w()[names::cashier::kPrintReceipts].set_checked(true);
        w()[names::cashier::kPrintReceiptsSwitch].set_pictures(pictures::kSwitchOn);
        list().set_enabled(true);
        w()[names::cashier::kPrintQrCode].set_enabled(true);
        load_printer_choice(w());
    }
};

// saved is the stored printer choice, installed the queues the print system reports, selected the
// expected list index and chosen the expected printer name.
struct SavedChoiceCase {
    const char* saved;  // nullptr: no key in the file
    std::vector<std::string> installed;
    int selected;
    const char* chosen;
};

const std::vector<std::string> kThree = {"Kitchen", "Receipt58", "Office"};
// The rows show how the stored value is read. A missing value or text that is not a number gives
// 0. An index past the end selects the last printer ("5" of three gives 2, "2" of one gives 0).
// "-1", or an empty list, selects nothing.
const std::vector<SavedChoiceCase> kSavedChoices = {
    {nullptr, kThree, 0, "Kitchen"}, {"1", kThree, 1, "Receipt58"}, {"5", kThree, 2, "Office"},
    {"-1", kThree, -1, ""},          {"abc", kThree, 0, "Kitchen"}, {"0", {}, -1, ""},
    {"2", {"Solo"}, 0, "Solo"},
};

TEST_F(PrinterChoiceTest, OpeningTheWindowSelectsTheSavedChoiceAndTakesItsName) {
    for (const SavedChoiceCase& c : kSavedChoices) {
        SCOPED_TRACE(c.saved ? c.saved : "(missing)");
        if (c.saved) save_choice(c.saved);
        printers.set_destinations(c.installed);
        // The system default is always the last queue, yet with no saved value the first one is
        // selected, so the default never decides the choice.
        printers.set_default(c.installed.empty() ? "" : c.installed.back());
        // The leftover item must disappear: the list is refilled, not added to.
        list().set_items({"left over"});
        load_printer_choice(w());
        EXPECT_EQ(list().items(), c.installed);
        EXPECT_EQ(list().value(), c.selected);
        EXPECT_EQ(settings().chosen_printer_name, c.chosen);
    }
    // None of the saved values above makes the window show a system message.
    EXPECT_TRUE(rt->system_messages().empty());
}

TEST_F(PrinterChoiceTest, SwitchingOnSelectsTheSavedChoiceButKeepsTheChosenName) {
    for (const SavedChoiceCase& c : kSavedChoices) {
        SCOPED_TRACE(c.saved ? c.saved : "(missing)");
        if (c.saved) save_choice(c.saved);
        printers.set_destinations(c.installed);
        // A name picked earlier must survive switching printing on, even when the list shows
        // another printer.
        settings().chosen_printer_name = "picked before";
        // Each row starts with printing off, and the second click at the end of the row turns it
        // off again.
        ASSERT_FALSE(w()[names::cashier::kPrintReceipts].checked());
        ASSERT_TRUE(rt->click(w()[names::cashier::kPrintReceiptsSwitch]));
        EXPECT_EQ(list().items(), c.installed);
        EXPECT_EQ(list().value(), c.selected);
        EXPECT_EQ(settings().chosen_printer_name, "picked before");
        ASSERT_TRUE(
            rt->click(w()[names::cashier::kPrintReceiptsSwitch]));  // off again for the next case
    }
}

TEST_F(PrinterChoiceTest, SwitchingOffDisablesTheListAndTheQrPrint) {
    save_choice("1");
    opened_with_printing_on();
    w()[names::cashier::kPrintQrCode].set_checked(true);
    w()[names::cashier::kPrintQrCodeSwitch].set_pictures(pictures::kSwitchOn);

    ASSERT_TRUE(rt->click(w()[names::cashier::kPrintReceiptsSwitch]));
    EXPECT_FALSE(w()[names::cashier::kPrintReceipts].checked());
    EXPECT_EQ(w()[names::cashier::kPrintReceiptsSwitch].pictures(), pictures::kSwitchOff);
    // Switching printing off clears the selection and disables the list, but the chosen name stays
    // as it was.
    EXPECT_EQ(list().value(), -1);
    EXPECT_FALSE(list().enabled());
    EXPECT_FALSE(w()[names::cashier::kPrintQrCode].checked());
    EXPECT_FALSE(w()[names::cashier::kPrintQrCode].enabled());
    EXPECT_FALSE(w()[names::cashier::kPrintQrCodeSwitch].enabled());
    EXPECT_EQ(w()[names::cashier::kPrintQrCodeSwitch].pictures(), pictures::kSwitchOff);
    EXPECT_EQ(settings().chosen_printer_name, "Receipt58");
}

TEST_F(PrinterChoiceTest, SwitchingOnEnablesTheQrPrintUntickedAndRefreshesTheList) {
    save_choice("1");
    ASSERT_TRUE(rt->click(w()[names::cashier::kPrintReceiptsSwitch]));  // on
    ASSERT_TRUE(rt->click(w()[names::cashier::kPrintReceiptsSwitch]));  // off
    // The QR switch's picture is set to on while its box stays unticked. Switching printing on
    // later leaves this picture alone.
    w()[names::cashier::kPrintQrCodeSwitch].set_pictures(
        pictures::kSwitchOn);  // whatever it shows stays
    printers.set_destinations(std::vector<std::string>{"Kitchen", "Receipt58", "Office", "Bar"});
    printers.set_default("Bar");

    ASSERT_TRUE(rt->click(w()[names::cashier::kPrintReceiptsSwitch]));
    EXPECT_TRUE(w()[names::cashier::kPrintReceipts].checked());
    EXPECT_EQ(w()[names::cashier::kPrintReceiptsSwitch].pictures(), pictures::kSwitchOn);
    EXPECT_TRUE(list().enabled());
    EXPECT_TRUE(w()[names::cashier::kPrintQrCode].enabled());
    EXPECT_FALSE(w()[names::cashier::kPrintQrCode].checked());
    EXPECT_TRUE(w()[names::cashier::kPrintQrCodeSwitch].enabled());
    EXPECT_EQ(w()[names::cashier::kPrintQrCodeSwitch].pictures(), pictures::kSwitchOn);
    // The list is read again from the print system, so the queue added since shows up.
    EXPECT_EQ(list().items(), (std::vector<std::string>{"Kitchen", "Receipt58", "Office", "Bar"}));
}

TEST_F(PrinterChoiceTest, OffAndOnShowsTheSavedChoiceWhileReceiptsGoToTheLastPick) {
    save_choice("0");
    opened_with_printing_on();
    ASSERT_EQ(settings().chosen_printer_name, "Kitchen");
    pick(2);
    EXPECT_EQ(settings().chosen_printer_name, "Office");

    ASSERT_TRUE(rt->click(w()[names::cashier::kPrintReceiptsSwitch]));  // off
    ASSERT_TRUE(rt->click(w()[names::cashier::kPrintReceiptsSwitch]));  // on
    // After off and on, the list shows the saved choice (0). The receipt still follows the name
    // from the last pick.
    EXPECT_EQ(list().value(), 0);                                       // the list shows Kitchen...
    w()[names::cashier::kCopies].set_text("1");
    print_receipt("支付状态：成功");
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].printer, "Office");  // ...the receipt goes to the printer picked last
}

TEST_F(PrinterChoiceTest, ClearingTheChoiceSwitchesPrintingOffButNothingElse) {
    save_choice("1");
    opened_with_printing_on();
    w()[names::cashier::kPrintQrCode].set_checked(true);
    // An index of -1 is what clearing the selection gives. It turns printing off and empties the
    // name, but leaves both the switch picture and the QR print as they were.
    pick(-1);
    EXPECT_FALSE(list().enabled());
    EXPECT_FALSE(w()[names::cashier::kPrintReceipts].checked());
    EXPECT_EQ(settings().chosen_printer_name, "");
    // The toggle still shows on and the QR print keeps its state, as they were.
    EXPECT_EQ(w()[names::cashier::kPrintReceiptsSwitch].pictures(), pictures::kSwitchOn);
    EXPECT_TRUE(w()[names::cashier::kPrintQrCode].checked());
    EXPECT_TRUE(w()[names::cashier::kPrintQrCode].enabled());
}

TEST_F(PrinterChoiceTest, APrintSystemThatDoesNotAnswerIsReportedAndTheWindowGoesOn) {
    // nullopt stands for a print system that does not answer, as opposed to one that reports no
    // queues.
    printers.set_destinations(std::nullopt);
    save_choice("1");
    list().set_items({"left over"});
    load_printer_choice(w());
    ASSERT_EQ(rt->system_messages().size(), 1u);
    EXPECT_EQ(rt->system_messages()[0].text, "枚举打印机失败");
    EXPECT_EQ(rt->system_messages()[0].title, "信息：");
    EXPECT_TRUE(list().items().empty());
    EXPECT_EQ(list().value(), -1);
    EXPECT_EQ(settings().chosen_printer_name, "");

    // Switching printing on asks again; once the print system is back, its queues are listed.
    ASSERT_TRUE(rt->click(w()[names::cashier::kPrintReceiptsSwitch]));
    EXPECT_EQ(rt->system_messages().size(), 2u);
    ASSERT_TRUE(rt->click(w()[names::cashier::kPrintReceiptsSwitch]));
    printers.set_destinations(kThree);
    // Once the print system answers, no message is shown and the saved choice "1" is selected
    // again.
    ASSERT_TRUE(rt->click(w()[names::cashier::kPrintReceiptsSwitch]));
    EXPECT_EQ(rt->system_messages().size(), 2u);
    EXPECT_EQ(list().items(), kThree);
    EXPECT_EQ(list().value(), 1);
}

const std::string kRule = "==================================";

using ReceiptPreviewTest = SettingsPagePrintingTest;

// The fixed body the preview places between its second and third rules.
const std::string kSampleBody =
    "操 作 员：cashier01(测试)\r\n订 单 号：1022039283848884921\r\n用 户 名：微信用户名\r\n"
    "商品名称：购买xxx商品\r\n关联订单：20151201000012\r\n消费金额：15元\r\n"
    "支付时间：2015年12月1日\r\n支付方式：微信刷卡支付\r\n支付状态：成功";

// The preview stays empty until a receipt text changes. With only the slogan set, it holds an
// empty heading line, a rule, an empty title line, the slogan, a rule, the body, a rule and two
// empty footer lines, each ended by CRLF.
TEST_F(ReceiptPreviewTest, EditingAnyReceiptTextRefreshesThePreviewAtOnce) {
    EXPECT_EQ(w()[names::cashier::kReceiptPreview].text(), "");
    w()[names::cashier::kReceiptSlogan].set_text("全场八折");
    EXPECT_EQ(w()[names::cashier::kReceiptPreview].text(), "\r\n" + kRule + "\r\n\r\n全场八折\r\n" +
                                                               kRule + "\r\n" + kSampleBody +
                                                               "\r\n" + kRule + "\r\n\r\n\r\n");
    const std::vector<std::string> texts = {"好运超市", "收款凭证", "全场七折", "谢谢惠顾",
                                            "售后：0571-1234567"};
    // The five boxes, in the order their texts appear in the preview: heading, title and slogan
    // above the body, then the two footer lines below it.
    for (int i = 0; i < 5; ++i) w()[kReceiptTextBoxes[i]].set_text(texts[i]);
    EXPECT_EQ(w()[names::cashier::kReceiptPreview].text(),
              "好运超市\r\n" + kRule + "\r\n收款凭证\r\n全场七折\r\n" + kRule + "\r\n" +
                  kSampleBody + "\r\n" + kRule + "\r\n谢谢惠顾\r\n售后：0571-1234567\r\n");
}

// The test print sends the preview's own text, hand edits included, split into lines at each CRLF,
// and it goes to the chosen printer.
TEST_F(ReceiptPreviewTest, TestPrintPrintsThePreviewAsItStands) {
    w()[names::cashier::kReceiptHeading].set_text("好运超市");
    w()[names::cashier::kReceiptPreview].set_text("好运超市\r\n手工改过的预览");
    printing_on("1");
    ASSERT_TRUE(rt->click(w()[names::cashier::kTestPrint]));
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].job.lines, (std::vector<std::string>{"好运超市", "手工改过的预览"}));
    EXPECT_EQ(jobs()[0].printer, "Receipt58");

    printers.clear_jobs();
    w()[names::cashier::kPrintReceipts].set_checked(false);
    // With printing unticked, the test print sends nothing.
    ASSERT_TRUE(rt->click(w()[names::cashier::kTestPrint]));
    EXPECT_TRUE(jobs().empty());
}

// The message the bill add shows when its row cannot be stored.
const std::string kFailedRow = "添加到本地账单失败";

class LocalBillToggleTest : public BillBookTest {
  protected:
    void attach_handlers(Window& cashier) override { attach_settings_page(cashier); }
};

// The toggle on the settings page: (file there, option before) -> messages, option after.
struct ToggleCase {
    const char* name;
    // Book is a proper empty book, Missing a folder with no file, Empty a file of no bytes,
    // NoFolder no folder at all, and Foreign a file with other content.
    enum { Book, Missing, Empty, NoFolder, Foreign } file;
    bool ticked;
    // Each message is paired with the extra width its box asks for.
    std::vector<std::pair<std::string, int>> messages;  // text, extra width
    bool ticked_after;
};

const std::string kMissing = "本地账单不存在，系统将自动创建本地账单。";
const std::string kCreated = "本地账单创建成功。";
const std::string kNotCreated = "本地账单创建失败，请检查是否有防火墙或杀软拦截。";

// Any file that has bytes counts as the book and is only switched. A missing or empty file is
// created first, with two messages. If it cannot be created, the option keeps whatever state it
// had.
const ToggleCase kToggles[] = {
    {"book_there_switches_on", ToggleCase::Book, false, {}, true},
    {"book_there_switches_off", ToggleCase::Book, true, {}, false},
    {"foreign_file_counts_as_there", ToggleCase::Foreign, false, {}, true},
    {"missing_created_then_on", ToggleCase::Missing, false, {{kMissing, 0}, {kCreated, 0}}, true},
    {"missing_created_then_off", ToggleCase::Missing, true, {{kMissing, 0}, {kCreated, 0}}, false},
    {"empty_file_is_missing", ToggleCase::Empty, false, {{kMissing, 0}, {kCreated, 0}}, true},
    {"not_created_stays_off",
     ToggleCase::NoFolder,
     false,
     {{kMissing, 0}, {kNotCreated, 20}},
     false},
    {"not_created_stays_on", ToggleCase::NoFolder, true, {{kMissing, 0}, {kNotCreated, 20}}, true},
};

TEST_F(LocalBillToggleTest, TheToggleMakesSureTheBookExistsThenSwitches) {
    for (const ToggleCase& c : kToggles) {
        SCOPED_TRACE(c.name);
        // The folder is removed for every row, so no row sees what the previous one created.
        std::filesystem::remove_all(ldb());
        if (c.file != ToggleCase::NoFolder) std::filesystem::create_directory(ldb());
        if (c.file == ToggleCase::Book) write_bill_store_template(book());
        if (c.file == ToggleCase::Foreign) write_file(book(), "not a book");
        if (c.file == ToggleCase::Empty) write_file(book(), "");
        const auto before = file_bytes(book());
        set_option(c.ticked);
        // The switch picture is set to match the option, so rows where the option stays the same
        // can check that the picture did not change either.
        const Pictures look_before = c.ticked ? pictures::kSwitchOn : pictures::kSwitchOff;
        cashier()[names::cashier::kLocalBillSwitch].set_pictures(look_before);
        messages.clear();
        // Exactly the number of message boxes in the row are armed. The armed_left check below
        // confirms each one was shown.
        expect_messages(static_cast<int>(c.messages.size()));

        click(names::cashier::kLocalBillSwitch);

        std::vector<std::pair<std::string, int>> shown;
        for (const auto& m : messages) shown.emplace_back(m.text, m.extra_width);
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(rt->armed_left(names::message_box::kWindow), 0);
        EXPECT_EQ(cashier()[names::cashier::kLocalBill].checked(), c.ticked_after);
        EXPECT_EQ(cashier()[names::cashier::kLocalBillSwitch].pictures(),
                  c.ticked_after == c.ticked ? look_before
                  : c.ticked_after           ? pictures::kSwitchOn
                                             : pictures::kSwitchOff);
        // A created book holds exactly the template. A failed creation leaves no folder behind,
        // and an existing file, foreign or not, keeps its bytes.
        if (c.file == ToggleCase::Missing || c.file == ToggleCase::Empty)
            EXPECT_EQ(file_bytes(book()), std::string(bill_store_template()));
        else if (c.file == ToggleCase::NoFolder)
            EXPECT_FALSE(std::filesystem::exists(ldb()));
        else
            EXPECT_EQ(file_bytes(book()), before);
    }
}

// The toggle creates the book and ticks the option, yet neither the summary query nor the row
// added afterwards reaches it: the add reports kFailedRow and the file holds no rows.
TEST_F(LocalBillToggleTest, TheToggleDoesNotOpenTheBook) {
    expect_messages(2);
    click(names::cashier::kLocalBillSwitch);  // creates the file and ticks the option
    ASSERT_EQ(messages.size(), 2u);
    ASSERT_TRUE(cashier()[names::cashier::kLocalBill].checked());
    EXPECT_EQ(query_bill_summary({}), "-1||");
    messages.clear();
    expect_messages(1);
    add_local_bill_row(bill_row("微信", kAccount, kToday, "成功", "1"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kFailedRow);
    EXPECT_TRUE(stored_rows(book()).empty());
}

// The options that only switch: (box, switch).
const std::pair<const char*, const char*> kPlainToggles[] = {
    {names::cashier::kTypedCodes, names::cashier::kTypedCodesSwitch},
    {names::cashier::kManyInstances, names::cashier::kManyInstancesSwitch},
    {names::cashier::kMaleVoice, names::cashier::kMaleVoiceSwitch},
    {names::cashier::kPrintQrCode, names::cashier::kPrintQrCodeSwitch},
    {names::cashier::kQrCodeToPosDisplay, names::cashier::kQrCodeToPosDisplaySwitch},
};

using OptionToggleTest = SettingsPagePrintingTest;

TEST_F(OptionToggleTest, EachToggleSwitchesItsBoxAndLookBackAndForthAndTouchesNothingElse) {
    // The QR print is enabled, as it is while receipts print, so that its switch can be clicked in
    // the loop below.
    w()[names::cashier::kPrintQrCode].set_enabled(true);  // as while receipts are printed
    w()[names::cashier::kPrintQrCodeSwitch].set_enabled(true);
    for (const auto& [box, toggle] : kPlainToggles) {
        SCOPED_TRACE(box);
        ASSERT_FALSE(w()[box].checked());
        ASSERT_TRUE(rt->click(w()[toggle]));
        EXPECT_TRUE(w()[box].checked());
        EXPECT_EQ(w()[toggle].pictures(), pictures::kSwitchOn);
        // Only the clicked option changes. Every other box in the table stays unticked.
        for (const auto& [other, other_toggle] : kPlainToggles) {
            if (other != box) {
                EXPECT_FALSE(w()[other].checked()) << other;
            }
        }
        ASSERT_TRUE(rt->click(w()[toggle]));
        EXPECT_FALSE(w()[box].checked());
        EXPECT_EQ(w()[toggle].pictures(), pictures::kSwitchOff);
    }
    // Switching options writes nothing to config_p.ini; only the save does.
    EXPECT_FALSE(std::filesystem::exists(program_folder() + "/config_p.ini"));
}

TEST_F(OptionToggleTest, VoiceOffGreysTheMaleVoiceAndVoiceOnLeavesItOffButEnabled) {
    for (bool male_before : {true, false}) {
        SCOPED_TRACE(male_before);
        Control& voice = w()[names::cashier::kAnnounceAmounts];
        Control& male = w()[names::cashier::kMaleVoice];
        Control& male_switch = w()[names::cashier::kMaleVoiceSwitch];
        voice.set_checked(true);
        male.set_checked(male_before);
        male_switch.set_pictures(male_before ? pictures::kSwitchOn : pictures::kSwitchOff);

        // Turning the voice off unticks the male voice and greys it, and a click on the greyed
        // switch does not get through.
        ASSERT_TRUE(rt->click(w()[names::cashier::kAnnounceAmountsSwitch]));  // off
        EXPECT_FALSE(voice.checked());
        EXPECT_EQ(w()[names::cashier::kAnnounceAmountsSwitch].pictures(), pictures::kSwitchOff);
        EXPECT_FALSE(male.checked());
        EXPECT_FALSE(male.enabled());
        EXPECT_FALSE(male_switch.enabled());
        EXPECT_EQ(male_switch.pictures().disabled, "switch_grey.png");
        EXPECT_FALSE(rt->click(male_switch));  // greyed: the click does not arrive
        EXPECT_FALSE(male.checked());

        // Turning the voice on enables the male voice again but leaves it unticked with the off
        // picture, whatever it was before.
        ASSERT_TRUE(rt->click(w()[names::cashier::kAnnounceAmountsSwitch]));  // on
        EXPECT_TRUE(voice.checked());
        EXPECT_EQ(w()[names::cashier::kAnnounceAmountsSwitch].pictures(), pictures::kSwitchOn);
        EXPECT_FALSE(male.checked());
        EXPECT_TRUE(male.enabled());
        EXPECT_TRUE(male_switch.enabled());
        EXPECT_EQ(male_switch.pictures(), pictures::kSwitchOff);
        ASSERT_TRUE(rt->click(male_switch));  // and it switches again
        EXPECT_TRUE(male.checked());
        // The male voice is reset so the next round starts from its own value. The voice itself is
        // set again at the top of the loop.
        male.set_checked(false);
    }
}

class SaveSettingsTest : public SettingsPagePrintingTest {
  protected:
    std::string options_file() const { return program_folder() + "/config_p.ini"; }
    // nullopt for a missing file, so a file that never existed can be told apart from an empty
    // one.
    std::optional<std::string> bytes() const {
        std::ifstream in(options_file(), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    /// Clicks 保存设置 and returns the one message it showed (title, text).
    ShownMessage save() {
        messages.clear();
        confirm_message();
        EXPECT_TRUE(rt->click(w()[names::cashier::kSaveSettings]));
        EXPECT_EQ(rt->armed_left(names::message_box::kWindow), 0);
        return messages.size() == 1 ? messages[0] : ShownMessage{"", "(no single message)"};
    }
};

const std::string kSaved = "保存成功，请重新登录！";
const std::string kNotSaved = "保存设置失败，请检查config_p.ini是否可写。";

TEST_F(SaveSettingsTest, WhatIsSavedLoadsBackIntoAFreshWindow) {
    // Texts the file's lines could break: line breaks, "=", "[", an escape, a long text.
    const std::vector<std::string> texts = {"好运超市\r\n欢迎光临", "a=b", "[程序配置]", "C:\\n",
                                            std::string(10240, 'x')};
    for (int i = 0; i < 5; ++i) w()[kReceiptTextBoxes[i]].set_text(texts[i]);
    w()[names::cashier::kCopies].set_text("2");
    for (const char* box : {names::cashier::kTypedCodesSwitch, names::cashier::kManyInstancesSwitch,
                            names::cashier::kAnnounceAmountsSwitch})
        ASSERT_TRUE(rt->click(w()[box]));
    ASSERT_TRUE(rt->click(w()[names::cashier::kPrintReceiptsSwitch]));
    w()[names::cashier::kPrinterChoice].set_value(2);

    const ShownMessage shown = save();
    EXPECT_EQ(shown.text, kSaved);
    EXPECT_EQ(shown.title, "提示");

    // A new window reads the saved file with load_shop_options, so everything compared below has
    // gone through the file.
    Window& back = rt->load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr, nullptr);
    load_shop_options(back);
    for (const char* box : kReceiptTextBoxes) EXPECT_EQ(back[box].text(), w()[box].text()) << box;
    EXPECT_EQ(back[names::cashier::kCopies].text(), "2");
    for (const char* box : {names::cashier::kTypedCodes, names::cashier::kManyInstances,
                            names::cashier::kAnnounceAmounts, names::cashier::kPrintReceipts})
        EXPECT_TRUE(back[box].checked()) << box;
    // The male voice was never switched and stays off after loading.
    EXPECT_FALSE(back[names::cashier::kMaleVoice].checked());
    EXPECT_EQ(back[names::cashier::kPrinterChoice].value(), 2);
}

TEST_F(SaveSettingsTest, PrintingOnWithoutAPrinterAsksForOneAndWritesNothing) {
    for (bool file_there : {false, true}) {
        SCOPED_TRACE(file_there);
        if (file_there) save_choice("1");
        // When no file exists, before and after are both nullopt, so the check also shows that no
        // file was created.
        const auto before = bytes();
        w()[names::cashier::kPrintReceipts].set_checked(true);
        w()[names::cashier::kPrinterChoice].set_value(-1);
        w()[names::cashier::kReceiptHeading].set_text("changed");
        EXPECT_EQ(save().text, "请选择打印机");
        EXPECT_EQ(bytes(), before);
    }
    // Printing off, no printer: saved, the choice as -1.
    w()[names::cashier::kPrintReceipts].set_checked(false);
    EXPECT_EQ(save().text, kSaved);
    EXPECT_EQ(ini_read(options_file(), "程序配置", "打印机器选择项"), "-1");
}

TEST_F(SaveSettingsTest, AReadOnlyFileIsReportedAndKeptByteForByte) {
    save_choice("1");
    // The file is made read-only. After the failed save, both its bytes and its mode must be
    // unchanged.
    ASSERT_EQ(::chmod(options_file().c_str(), 0444), 0);
    const auto before = bytes();
    w()[names::cashier::kReceiptHeading].set_text("changed");
    EXPECT_EQ(save().text, kNotSaved);
    EXPECT_EQ(bytes(), before);
    struct stat st {};
    ASSERT_EQ(::stat(options_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(SaveSettingsTest, ALinkIsReplacedAndItsTargetKept) {
    const std::string target = program_folder() + "/elsewhere.ini";
    ASSERT_TRUE(ini_write(target, "程序配置", "打印票头", "old"));
    // config_p.ini is a link to another file.
    ASSERT_EQ(::symlink(target.c_str(), options_file().c_str()), 0);
    std::ifstream in(target, std::ios::binary);
    const std::string target_before(std::istreambuf_iterator<char>(in), {});
    w()[names::cashier::kReceiptHeading].set_text("new");
    EXPECT_EQ(save().text, kSaved);
    std::ifstream again(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), target_before);
    // The save replaces the link with a file of its own and leaves the link's target untouched.
    EXPECT_FALSE(std::filesystem::is_symlink(options_file()));
    EXPECT_EQ(ini_read(options_file(), "程序配置", "打印票头"), "new");
}

// Root writes into any folder: the save runs in a child that has given root up.
TEST_F(SaveSettingsTest, AReadOnlyFolderIsReportedAndTheFileKept) {
    save_choice("1");
    // The file itself is writable, so only the read-only folder can make the save fail.
    ASSERT_EQ(::chmod(options_file().c_str(), 0666), 0);  // only the folder refuses
    ASSERT_EQ(::chmod(program_folder().c_str(), 0555), 0);
    const auto before = bytes();
    w()[names::cashier::kReceiptHeading].set_text("changed");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // If the child runs as root, it gives root up before saving and exits with 3 when it
        // cannot.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        // The child exits 0 only if the save reported kNotSaved.
        const ShownMessage shown = save();
        ::_exit(shown.text == kNotSaved ? 0 : 1);
    }
    int status = 0;
    // The folder is made writable again straight after the child ends, before any assertion below
    // can stop the test early.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(program_folder().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another message, 3: root could not be given up";
    EXPECT_EQ(bytes(), before);
    // The folder holds only config_p.ini, so a failed save leaves no other file in it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program_folder()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left";
}

using BillListHelpTest = SettingsPagePrintingTest;

TEST_F(BillListHelpTest, WechatAndAlipayShowTheHelpInAWiderBoxAndBaiduNothing) {
    const std::string help =
        " 刷 按钮：刷新全部本地账单和当日全部订单；\r\n\r\n"
        " 全 按钮：导出本地全部的历史账单，默认保存在软件的logs目录下；\r\n\r\n"
        " 当 按钮：导出本地全部的当天账单，默认保存在软件的logs目录下；\r\n\r\n"
        " 退 按钮：导出本地全部退款账单，默认保存在软件的logs目录下；\r\n\r\n"
        " 帮 按钮：帮助；\r\n\r\n"
        "F1:微信 F2:支付宝 F3:百度 F4:设置 F5:互动 F6:订单查询 F7:订单退款 F9:最小化 F10:最大化";
    // The help buttons of the WeChat page (0) and the Alipay page (1). Each is clicked with its
    // own page selected.
    const std::pair<int, const char*> buttons[] = {{0, names::cashier::kWechatPage.help},
                                                   {1, names::cashier::kAlipayPage.help}};
    for (const auto& [page, button] : buttons) {
        SCOPED_TRACE(button);
        w()[names::cashier::kPages].set_value(page);
        messages.clear();
        int extra_width = 0, extra_height = 0;
        // The text is read from the shared request rather than from the box's label, whose line
        // breaks take a form of its own.
        rt->arm(names::message_box::kWindow, [&](Window& box) {
            // The request as given: the box's label shows the line breaks in its own form.
            messages.push_back(
                {box[names::message_box::kTitle].text(), shared_state().message_box.message_text});
            extra_width = shared_state().message_box.extra_width;
            extra_height = shared_state().message_box.extra_height;
            rt->click(box[names::message_box::kConfirmButton]);
        });
        ASSERT_TRUE(rt->click(w()[button]));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, "提醒：");
        EXPECT_EQ(messages[0].text, help);
        // Both pages ask for the same wider and taller box: 300 extra width and 150 extra height.
        EXPECT_EQ(extra_width, 300);
        EXPECT_EQ(extra_height, 150);
    }
    w()[names::cashier::kPages].set_value(2);
    const std::size_t shown_before = rt->shown_windows().size();
    // On the Baidu page (2) the help button shows no window at all.
    ASSERT_TRUE(rt->click(w()[names::cashier::kBaiduPage.help]));
    EXPECT_EQ(rt->shown_windows().size(), shown_before);
}

}  // namespace
}  // namespace corvanta::testing
