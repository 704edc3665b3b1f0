// The settings page: the printer list and choice (what the window set-up selects, the print toggle
// in both directions, the cashier's pick, a print system that does not answer), the receipt
// preview and the test print, and the local-bill toggle.
#include <filesystem>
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

namespace corvanta::testing {
namespace {

namespace pictures = forms::pictures;

class SettingsPagePrintingTest : public PrintingTest {
  protected:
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
        w()[names::cashier::kPrintReceipts].set_checked(true);
        w()[names::cashier::kPrintReceiptsSwitch].set_pictures(pictures::kSwitchOn);
        list().set_enabled(true);
        w()[names::cashier::kPrintQrCode].set_enabled(true);
        load_printer_choice(w());
    }
};

struct SavedChoiceCase {
    const char* saved;  // nullptr: no key in the file
    std::vector<std::string> installed;
    int selected;
    const char* chosen;
};

const std::vector<std::string> kThree = {"Kitchen", "Receipt58", "Office"};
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
        printers.set_default(c.installed.empty() ? "" : c.installed.back());
        list().set_items({"left over"});
        load_printer_choice(w());
        EXPECT_EQ(list().items(), c.installed);
        EXPECT_EQ(list().value(), c.selected);
        EXPECT_EQ(settings().chosen_printer_name, c.chosen);
    }
    EXPECT_TRUE(rt->system_messages().empty());
}

TEST_F(PrinterChoiceTest, SwitchingOnSelectsTheSavedChoiceButKeepsTheChosenName) {
    for (const SavedChoiceCase& c : kSavedChoices) {
        SCOPED_TRACE(c.saved ? c.saved : "(missing)");
        if (c.saved) save_choice(c.saved);
        printers.set_destinations(c.installed);
        settings().chosen_printer_name = "picked before";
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
    ASSERT_TRUE(rt->click(w()[names::cashier::kPrintReceiptsSwitch]));
    EXPECT_EQ(rt->system_messages().size(), 2u);
    EXPECT_EQ(list().items(), kThree);
    EXPECT_EQ(list().value(), 1);
}

const std::string kRule = "==================================";

using ReceiptPreviewTest = SettingsPagePrintingTest;

const std::string kSampleBody =
    "操 作 员：cashier01(测试)\r\n订 单 号：1022039283848884921\r\n用 户 名：微信用户名\r\n"
    "商品名称：购买xxx商品\r\n关联订单：20151201000012\r\n消费金额：15元\r\n"
    "支付时间：2015年12月1日\r\n支付方式：微信刷卡支付\r\n支付状态：成功";

TEST_F(ReceiptPreviewTest, EditingAnyReceiptTextRefreshesThePreviewAtOnce) {
    EXPECT_EQ(w()[names::cashier::kReceiptPreview].text(), "");
    w()[names::cashier::kReceiptSlogan].set_text("全场八折");
    EXPECT_EQ(w()[names::cashier::kReceiptPreview].text(), "\r\n" + kRule + "\r\n\r\n全场八折\r\n" +
                                                               kRule + "\r\n" + kSampleBody +
                                                               "\r\n" + kRule + "\r\n\r\n\r\n");
    const std::vector<std::string> texts = {"好运超市", "收款凭证", "全场七折", "谢谢惠顾",
                                            "售后：0571-1234567"};
    for (int i = 0; i < 5; ++i) w()[kReceiptTextBoxes[i]].set_text(texts[i]);
    EXPECT_EQ(w()[names::cashier::kReceiptPreview].text(),
              "好运超市\r\n" + kRule + "\r\n收款凭证\r\n全场七折\r\n" + kRule + "\r\n" +
                  kSampleBody + "\r\n" + kRule + "\r\n谢谢惠顾\r\n售后：0571-1234567\r\n");
}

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
    ASSERT_TRUE(rt->click(w()[names::cashier::kTestPrint]));
    EXPECT_TRUE(jobs().empty());
}

const std::string kFailedRow = "添加到本地账单失败";

class LocalBillToggleTest : public BillBookTest {
  protected:
    void attach_handlers(Window& cashier) override { attach_settings_page(cashier); }
};

// The toggle on the settings page: (file there, option before) -> messages, option after.
struct ToggleCase {
    const char* name;
    enum { Book, Missing, NoFolder, Foreign } file;
    bool ticked;
    std::vector<std::pair<std::string, int>> messages;  // text, extra width
    bool ticked_after;
};

const std::string kMissing = "本地账单不存在，系统将自动创建本地账单。";
const std::string kCreated = "本地账单创建成功。";
const std::string kNotCreated = "本地账单创建失败，请检查是否有防火墙或杀软拦截。";

const ToggleCase kToggles[] = {
    {"book_there_switches_on", ToggleCase::Book, false, {}, true},
    {"book_there_switches_off", ToggleCase::Book, true, {}, false},
    {"foreign_file_counts_as_there", ToggleCase::Foreign, false, {}, true},
    {"missing_created_then_on", ToggleCase::Missing, false, {{kMissing, 0}, {kCreated, 0}}, true},
    {"missing_created_then_off", ToggleCase::Missing, true, {{kMissing, 0}, {kCreated, 0}}, false},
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
        std::filesystem::remove_all(ldb());
        if (c.file != ToggleCase::NoFolder) std::filesystem::create_directory(ldb());
        if (c.file == ToggleCase::Book) write_bill_store_template(book());
        if (c.file == ToggleCase::Foreign) write_file(book(), "not a book");
        const auto before = file_bytes(book());
        set_option(c.ticked);
        const Pictures look_before = c.ticked ? pictures::kSwitchOn : pictures::kSwitchOff;
        cashier()[names::cashier::kLocalBillSwitch].set_pictures(look_before);
        messages.clear();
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
        if (c.file == ToggleCase::Missing)
            EXPECT_EQ(file_bytes(book()), std::string(bill_store_template()));
        else if (c.file == ToggleCase::NoFolder)
            EXPECT_FALSE(std::filesystem::exists(ldb()));
        else
            EXPECT_EQ(file_bytes(book()), before);
    }
}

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

}  // namespace
}  // namespace corvanta::testing
