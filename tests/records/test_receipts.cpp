// Receipts: the frame byte for byte, the copies and their pauses on the virtual clock, where each
// job goes, the QR picture print and the reprint.
#include <optional>
#include <string>
#include <vector>

#include "names/cashier_window.h"
#include "records/receipts.h"
#include "test_printing_fixture.h"

namespace corvanta::testing {
namespace {

// The rule printed between receipt sections; the frame test asserts its 34-character width before
// comparing, so a changed width fails on its own line rather than inside a long frame diff.
const std::string kRule = "==================================";
const std::string kDash = "----------------------------------";
// What a Full receipt appends and a Short one lacks: a dash line and two text lines, with no break
// after the last; its final line carries the hotline value the fixture puts into the environment.
const std::string kTail =
    "----------------------------------\r\n"
    "Kaf互联网收款利器（微信/支付宝等）\r\n"
    "软件24小时商务热线：400-123-4567";

using ReceiptTest = PrintingTest;

// One table row: the five box texts set before framing, the body and form handed to frame_receipt,
// and the exact text it must return.
struct FrameCase {
    const char* name;
    std::vector<std::string> options;  // print_1 .. print_5
    std::string body;
    ReceiptForm form;
    std::string expected;
};

TEST_F(ReceiptTest, FrameIsExactInBothForms) {
    ASSERT_EQ(kRule.size(), 34u);
    ASSERT_EQ(kDash.size(), 34u);
    const std::vector<std::string> shop = {"好运超市", "收款凭证", "多买多送", "谢谢惠顾",
                                           "售后电话：0571-1234567"};
    const std::string body = "商品名称：矿泉水\r\n消费金额：2元";
    // Order taken from the expected texts: heading, rule, title, slogan, rule, body, rule, footer,
    // after-sales, each ending in CR LF, so the tail of a Full receipt follows that last CR LF
    // directly.
    const std::string framed_body = "好运超市\r\n" + kRule + "\r\n收款凭证\r\n多买多送\r\n" +
                                    kRule + "\r\n商品名称：矿泉水\r\n消费金额：2元\r\n" + kRule +
                                    "\r\n谢谢惠顾\r\n售后电话：0571-1234567\r\n";
    // With every box empty each one still contributes its own CR LF, so an empty receipt keeps its
    // shape: it opens with a bare CR LF, and two empty lines sit between the rules.
    const std::vector<FrameCase> cases = {
        {"full", shop, body, ReceiptForm::Full, framed_body + kTail},
        {"short", shop, body, ReceiptForm::Short, framed_body},
        {"empty options, full",
         {"", "", "", "", ""},
         "支付状态：成功",
         ReceiptForm::Full,
         "\r\n" + kRule + "\r\n\r\n\r\n" + kRule + "\r\n支付状态：成功\r\n" + kRule +
             "\r\n\r\n\r\n" + kTail},
        {"empty options, short",
         {"", "", "", "", ""},
         "",
         ReceiptForm::Short,
         "\r\n" + kRule + "\r\n\r\n\r\n" + kRule + "\r\n\r\n" + kRule + "\r\n\r\n\r\n"},
        // Several lines in a box go in as they stand, whatever ends their lines.
        {"multi-line options",
         {"好运超市\r\n人民路店", "收款凭证", "满100减10\n满200减30", "谢谢惠顾", "a\r\nb"},
         "消费金额：2元",
         ReceiptForm::Short,
         "好运超市\r\n人民路店\r\n" + kRule + "\r\n收款凭证\r\n满100减10\n满200减30\r\n" + kRule +
             "\r\n消费金额：2元\r\n" + kRule + "\r\n谢谢惠顾\r\na\r\nb\r\n"},
    };
    for (const FrameCase& c : cases) {
        // frame_receipt takes only the body and the form, so the shop texts come from these boxes;
        // every case writes all five so nothing is carried over from the case before.
        for (int i = 0; i < 5; ++i) w()[kReceiptTextBoxes[i]].set_text(c.options[i]);
        EXPECT_EQ(frame_receipt(c.body, c.form), c.expected) << c.name;
    }
}

TEST_F(ReceiptTest, EveryLineBreakStartsAPrintedLine) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"", {""}},
        {"x\r\n", {"x", ""}},
        {"\r\n\r\n", {"", "", ""}},
        {"\n\r", {"", "", ""}},  // LF then a lone CR: two breaks, not one CR LF
    };
    // A break is CR LF, a lone CR or a lone LF, and each starts a new line, so n breaks give n+1
    // lines: "\r\n\r\n" gives three empty lines and an empty text gives one.
    for (const auto& c : cases) EXPECT_EQ(receipt_lines(c.text), c.lines) << c.text;
}

TEST_F(ReceiptTest, CopiesAreSeparateJobsOneSecondApart) {
    // Moving the clock off zero first makes t 500, so copies at 500, 1500 and 2500 prove the times
    // count from the call rather than from clock zero.
    rt->advance(500);
    printing_on("3");
    const std::int64_t t = rt->steady_ms();
    print_receipt("好运超市\r\n" + kRule + "\r\n支付状态：成功");

    ASSERT_EQ(jobs().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto& job = jobs()[i];
        EXPECT_EQ(job.at_ms, t + 1000 * i);
        EXPECT_EQ(job.printer, "Receipt58");
        EXPECT_EQ(job.job.destination, "Receipt58");
        EXPECT_EQ(job.job.document_name, "互联网支付票据");
        // The text is only split into lines, not framed again: the caller passes an already framed
        // receipt.
        EXPECT_EQ(job.job.lines, (std::vector<std::string>{"好运超市", kRule, "支付状态：成功"}));
        EXPECT_TRUE(job.job.pictures.empty());
    }
    // The pause follows the last copy too.
    EXPECT_EQ(rt->steady_ms(), t + 3000);
}

TEST_F(ReceiptTest, TheShopKeepsWorkingDuringThePauses) {
    printing_on("2");
    int ticks_seen = 0;
    // With two copies the pauses run from 0 to 2000; the task at 1500 falls inside the second
    // pause and runs, so the wait moves through scheduled work instead of skipping it.
    rt->schedule_at(1500, [&] { ++ticks_seen; });
    print_receipt("支付状态：成功");
    EXPECT_EQ(ticks_seen, 1);
    EXPECT_EQ(rt->steady_ms(), 2000);
}

TEST_F(ReceiptTest, NoCopiesForZeroEmptyNegativeOrNonNumericCounts) {
    // Jobs stay empty across the loop because no round adds one; the clock is re-read each round,
    // so each round also proves that no pause was taken.
    for (const char* copies : {"0", "", "-1", "x"}) {
        printing_on(copies);
        const std::int64_t t = rt->steady_ms();
        print_receipt("支付状态：成功");
        EXPECT_TRUE(jobs().empty()) << copies;
        EXPECT_EQ(rt->steady_ms(), t) << copies;
    }
}

TEST_F(ReceiptTest, NothingIsPrintedWhilePrintingIsOff) {
    printing_on("2");
    // printing_on leaves a valid count of two, so only this checkbox stops the print; the clock
    // still at 0 shows that no pause ran either.
    w()[names::cashier::kPrintReceipts].set_checked(false);
    print_receipt("支付状态：成功");
    EXPECT_TRUE(jobs().empty());
    EXPECT_EQ(rt->steady_ms(), 0);
}

TEST_F(ReceiptTest, AJobGoesToTheChosenPrinterOrElseTheCurrentDefault) {
    const struct {
        const char* name;
        std::string chosen;
        std::optional<std::vector<std::string>> installed;
        std::string default_printer;
        std::string printed_on;  // empty: nothing printed
    } cases[] = {
        {"chosen exists", "Kitchen", std::vector<std::string>{"Kitchen", "Office"}, "Office",
         "Kitchen"},
        {"none chosen", "", std::vector<std::string>{"Kitchen", "Office"}, "Office", "Office"},
        {"chosen printer removed", "Receipt58", std::vector<std::string>{"Kitchen", "Office"},
         "Office", "Office"},
        {"no printer at all", "Receipt58", std::vector<std::string>{}, "", ""},
        {"print system not answering", "Receipt58", std::nullopt, "Office", ""},
    };
    for (const auto& c : cases) {
        // Cleared per case so each comparison sees only that case's copies; the clock keeps
        // running across cases, which is why t is read afresh.
        printers.clear_jobs();
        printers.set_destinations(c.installed);
        printers.set_default(c.default_printer);
        printing_on("2", c.chosen);
        const std::int64_t t = rt->steady_ms();
        print_receipt("支付状态：成功");

        std::vector<std::string> printed_on;
        for (const auto& job : jobs()) printed_on.push_back(job.printer);
        // Every case prints two copies, so a case that prints expects its printer name twice.
        EXPECT_EQ(printed_on, c.printed_on.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>(2, c.printed_on))
            << c.name;
        // A failed copy is not reported and changes nothing: same pauses, same choice.
        EXPECT_EQ(rt->steady_ms(), t + 2000) << c.name;
        // Falling back to the default leaves the saved choice as it was.
        EXPECT_EQ(settings().chosen_printer_name, c.chosen) << c.name;
    }
    EXPECT_TRUE(rt->system_messages().empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(ReceiptTest, QrPictureIsPrintedOnceWhileQrPrintingIsOnEvenWithReceiptsOff) {
    // A copy count of three and receipts turned off both leave the picture alone: only the QR box
    // decides, and the picture goes out once on the chosen printer.
    printing_on("3", "Kitchen");
    w()[names::cashier::kPrintReceipts].set_checked(false);
    w()[names::cashier::kPrintQrCode].set_checked(true);
    rt->advance(700);
    const std::string picture = "BM\x36\x00\x00\x00 a QR bitmap";
    print_qr_picture(picture);

    ASSERT_EQ(jobs().size(), 1u);
    const auto& job = jobs()[0];
    EXPECT_EQ(job.printer, "Kitchen");
    EXPECT_EQ(job.job.document_name, "互联网支付票据");
    EXPECT_TRUE(job.job.lines.empty());
    EXPECT_EQ(job.job.pictures, (std::vector<PrintPicture>{{picture, 1, 1, 470, 470}}));
    EXPECT_EQ(job.at_ms, 700);
    EXPECT_EQ(rt->steady_ms(), 700);  // no pause after a picture

    // Swapping the boxes shows the reverse: receipts on with QR off print no picture.
    printers.clear_jobs();
    w()[names::cashier::kPrintReceipts].set_checked(true);
    w()[names::cashier::kPrintQrCode].set_checked(false);
    print_qr_picture(picture);
    EXPECT_TRUE(jobs().empty());
}

TEST_F(ReceiptTest, ReprintWithoutAReceiptSaysSoWhetherPrintingIsOnOrOff) {
    for (bool printing : {false, true}) {
        messages.clear();
        printing_on("1");
        w()[names::cashier::kPrintReceipts].set_checked(printing);
        // Armed again each round, since one arming answers only the next box; the message appears
        // whether or not printing is on.
        confirm_message();
        reprint_last_receipt();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, "提示");
        EXPECT_EQ(messages[0].text, "您没有上一单小票可以打印。");
    }
    EXPECT_TRUE(jobs().empty());
}

TEST_F(ReceiptTest, ReprintPrintsTheLastReceiptOnlyWhilePrintingIsOn) {
    // A stored last receipt goes through the same copy path as a new one.
    shared_state().cashier.last_receipt = "商品名称：矿泉水\r\n消费金额：2元";
    printing_on("2");
    w()[names::cashier::kPrintReceipts].set_checked(false);
    reprint_last_receipt();  // no answer armed: a message box would fail the test
    EXPECT_TRUE(jobs().empty());

    w()[names::cashier::kPrintReceipts].set_checked(true);
    reprint_last_receipt();
    // Two jobs for a count of two, each carrying the stored text split into lines with no frame
    // added; the stored text itself stays unchanged.
    ASSERT_EQ(jobs().size(), 2u);
    EXPECT_EQ(jobs()[1].job.lines, (std::vector<std::string>{"商品名称：矿泉水", "消费金额：2元"}));
    EXPECT_EQ(shared_state().cashier.last_receipt, "商品名称：矿泉水\r\n消费金额：2元");
}

}  // namespace
}  // namespace corvanta::testing
