// The printer list and choice: what the window set-up selects, the print toggle in both
// directions, the cashier's pick, and a print system that does not answer.
#include <optional>
#include <string>
#include <vector>

#include "forms/cashier_pictures.h"
#include "records/receipts.h"
#include "test_printing_fixture.h"

namespace corvanta::testing {
namespace {

namespace pictures = forms::pictures;

// list() finds the printer combo box by its control name; pick() sets its value and then clicks
// it, so the window's own handler runs as it would for a cashier.
class PrinterChoiceTest : public PrintingTest {
  protected:
    Control& list() { return w()["组合框_选择打印机"]; }
    /// The cashier picks an item of the list.
    void pick(int index) {
        list().set_value(index);
        ASSERT_TRUE(rt->click(list()));
    }
    /// Printing as the window set-up leaves it when "是否打印" is "1".
    void opened_with_printing_on() {
        w()["print_ok"].set_checked(true);
        w()["btn_print_ok"].set_pictures(pictures::kSwitchOn);
        list().set_enabled(true);
        w()["print_ok_sm"].set_enabled(true);
        load_printer_choice(w());
    }
};

// Holds one case: the saved index string, the queues the print system reports, the list index
// expected afterwards and the chosen name expected.
struct SavedChoiceCase {
    const char* saved;  // nullptr: no key in the file
    std::vector<std::string> installed;
    int selected;
    const char* chosen;
};

const std::vector<std::string> kThree = {"Kitchen", "Receipt58", "Office"};
// Worked cases: with three queues, "5" selects index 2, so an index past the end goes to the last
// item; "-1" selects nothing and leaves the name empty; "abc" counts as 0. With no queues, "0"
// selects -1; with one queue, "2" selects that queue.
const std::vector<SavedChoiceCase> kSavedChoices = {
    {nullptr, kThree, 0, "Kitchen"}, {"1", kThree, 1, "Receipt58"}, {"5", kThree, 2, "Office"},
    {"-1", kThree, -1, ""},          {"abc", kThree, 0, "Kitchen"}, {"0", {}, -1, ""},
    {"2", {"Solo"}, 0, "Solo"},
};

TEST_F(PrinterChoiceTest, OpeningTheWindowSelectsTheSavedChoiceAndTakesItsName) {
    for (const SavedChoiceCase& c : kSavedChoices) {
        SCOPED_TRACE(c.saved ? c.saved : "(missing)");
        // The missing-key case only has no key because it runs first; each later case overwrites
        // the saved value.
        if (c.saved) save_choice(c.saved);
        printers.set_destinations(c.installed);
        printers.set_default(c.installed.empty() ? "" : c.installed.back());
        // A stale item is put in first to prove that loading replaces the items instead of
        // appending to them.
        list().set_items({"left over"});
        load_printer_choice(w());
        EXPECT_EQ(list().items(), c.installed);
        EXPECT_EQ(list().value(), c.selected);
        EXPECT_EQ(settings().chosen_printer_name, c.chosen);
        EXPECT_EQ(settings().default_printer_name, printers.default_destination());
    }
    EXPECT_TRUE(rt->system_messages().empty());
}

TEST_F(PrinterChoiceTest, SwitchingOnSelectsTheSavedChoiceButKeepsTheChosenName) {
    for (const SavedChoiceCase& c : kSavedChoices) {
        SCOPED_TRACE(c.saved ? c.saved : "(missing)");
        if (c.saved) save_choice(c.saved);
        printers.set_destinations(c.installed);
        // Set beforehand to prove that switching on re-selects the saved index without renaming
        // the chosen printer.
        settings().chosen_printer_name = "picked before";
        // Each case must start with printing off; the second click at the end of the loop restores
        // that.
        ASSERT_FALSE(w()["print_ok"].checked());
        ASSERT_TRUE(rt->click(w()["btn_print_ok"]));
        EXPECT_EQ(list().items(), c.installed);
        EXPECT_EQ(list().value(), c.selected);
        EXPECT_EQ(settings().chosen_printer_name, "picked before");
        ASSERT_TRUE(rt->click(w()["btn_print_ok"]));  // off again for the next case
    }
}

TEST_F(PrinterChoiceTest, SwitchingOffDisablesTheListAndTheQrPrint) {
    save_choice("1");
    opened_with_printing_on();
    w()["print_ok_sm"].set_checked(true);
    w()["btn_print_ok_sm"].set_pictures(pictures::kSwitchOn);

    ASSERT_TRUE(rt->click(w()["btn_print_ok"]));
    EXPECT_FALSE(w()["print_ok"].checked());
    EXPECT_EQ(w()["btn_print_ok"].pictures(), pictures::kSwitchOff);
    EXPECT_EQ(list().value(), -1);
    EXPECT_FALSE(list().enabled());
    EXPECT_FALSE(w()["print_ok_sm"].checked());
    EXPECT_FALSE(w()["print_ok_sm"].enabled());
    EXPECT_FALSE(w()["btn_print_ok_sm"].enabled());
    EXPECT_EQ(w()["btn_print_ok_sm"].pictures(), pictures::kSwitchOff);
    // Switching off clears the selection shown in the list but keeps the name receipts would use.
    EXPECT_EQ(settings().chosen_printer_name, "Receipt58");
    EXPECT_EQ(settings().default_printer_name, "Office");
}

TEST_F(PrinterChoiceTest, SwitchingOnEnablesTheQrPrintUntickedAndRefreshesListAndDefault) {
    save_choice("1");
    ASSERT_TRUE(rt->click(w()["btn_print_ok"]));               // on
    ASSERT_TRUE(rt->click(w()["btn_print_ok"]));               // off
    w()["btn_print_ok_sm"].set_pictures(pictures::kSwitchOn);  // whatever it shows stays
    // The queues and default change while printing is off, so the checks below show that switching
    // on asks the print system again.
    printers.set_destinations(std::vector<std::string>{"Kitchen", "Receipt58", "Office", "Bar"});
    printers.set_default("Bar");

    ASSERT_TRUE(rt->click(w()["btn_print_ok"]));
    EXPECT_TRUE(w()["print_ok"].checked());
    EXPECT_EQ(w()["btn_print_ok"].pictures(), pictures::kSwitchOn);
    EXPECT_TRUE(list().enabled());
    EXPECT_TRUE(w()["print_ok_sm"].enabled());
    EXPECT_FALSE(w()["print_ok_sm"].checked());
    EXPECT_TRUE(w()["btn_print_ok_sm"].enabled());
    EXPECT_EQ(w()["btn_print_ok_sm"].pictures(), pictures::kSwitchOn);
    EXPECT_EQ(list().items(), (std::vector<std::string>{"Kitchen", "Receipt58", "Office", "Bar"}));
    EXPECT_EQ(settings().default_printer_name, "Bar");
}

// Switching back on shows the saved index again, but receipts follow chosen_printer_name, which
// the last pick set to "Office".
TEST_F(PrinterChoiceTest, OffAndOnShowsTheSavedChoiceWhileReceiptsGoToTheLastPick) {
    save_choice("0");
    opened_with_printing_on();
    ASSERT_EQ(settings().chosen_printer_name, "Kitchen");
    pick(2);
    EXPECT_EQ(settings().chosen_printer_name, "Office");

    ASSERT_TRUE(rt->click(w()["btn_print_ok"]));  // off
    ASSERT_TRUE(rt->click(w()["btn_print_ok"]));  // on
    EXPECT_EQ(list().value(), 0);                 // the list shows Kitchen...
    w()["print_6"].set_text("1");
    print_receipt("支付状态：成功");
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].printer, "Office");  // ...the receipt goes to the printer picked last
}

TEST_F(PrinterChoiceTest, ClearingTheChoiceSwitchesPrintingOffButNothingElse) {
    save_choice("1");
    opened_with_printing_on();
    w()["print_ok_sm"].set_checked(true);
    // Index -1 stands for a cleared selection; this unticks printing and empties the chosen name.
    pick(-1);
    EXPECT_FALSE(list().enabled());
    EXPECT_FALSE(w()["print_ok"].checked());
    EXPECT_EQ(settings().chosen_printer_name, "");
    // The toggle still shows on and the QR print keeps its state, as they were.
    EXPECT_EQ(w()["btn_print_ok"].pictures(), pictures::kSwitchOn);
    EXPECT_TRUE(w()["print_ok_sm"].checked());
    EXPECT_TRUE(w()["print_ok_sm"].enabled());
}

TEST_F(PrinterChoiceTest, APrintSystemThatDoesNotAnswerIsReportedAndTheWindowGoesOn) {
    // nullopt stands for a print system that does not answer, which is handled apart from an empty
    // queue list.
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
    EXPECT_EQ(settings().default_printer_name, "");

    // Switching printing on asks again; once the print system is back, its queues are listed.
    ASSERT_TRUE(rt->click(w()["btn_print_ok"]));
    // Each time printing is switched on, the print system is asked again and a failure is reported
    // again; switching off asks nothing.
    EXPECT_EQ(rt->system_messages().size(), 2u);
    ASSERT_TRUE(rt->click(w()["btn_print_ok"]));
    printers.set_destinations(kThree);
    ASSERT_TRUE(rt->click(w()["btn_print_ok"]));
    // No further message once the queues are back, and index 1 comes from the saved "1".
    EXPECT_EQ(rt->system_messages().size(), 2u);
    EXPECT_EQ(list().items(), kThree);
    EXPECT_EQ(list().value(), 1);
}

}  // namespace
}  // namespace corvanta::testing
