// The shop's options in config_p.ini: what loads into the controls, what the save writes back.
#include <filesystem>
#include <fstream>

#include "common/encoding.h"
#include "forms/forms.h"
#include "names/cashier_window.h"
#include "platform/services/ini_file.h"
#include "shell/shop_options.h"
#include "shell_fixture.h"

namespace corvanta::testing {
namespace {

class ShopOptionsTest : public ShellTest {
  protected:
    Window& open_cashier() {
        return rt->load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr, nullptr);
    }
    // The file is read in binary, so the GBK bytes and the \r\n line ends reach the test
    // unchanged. A file that cannot be opened gives an empty string.
    std::string file_bytes(const std::string& name) {
        std::ifstream in(program_folder() + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// Each option: the box that holds it and the switch that shows it.
struct Option {
    const char* box;
    const char* toggle;
};
// The tests walk this table, so each option's checked state and switch picture are compared one by
// one. There are nine options, and each pairs a check box with the switch whose picture shows it.
const Option kOptions[] = {
    {names::cashier::kHotKeys, names::cashier::kHotKeysSwitch},
    {names::cashier::kPrintReceipts, names::cashier::kPrintReceiptsSwitch},
    {names::cashier::kPrintQrCode, names::cashier::kPrintQrCodeSwitch},
    {names::cashier::kQrCodeToPosDisplay, names::cashier::kQrCodeToPosDisplaySwitch},
    {names::cashier::kTypedCodes, names::cashier::kTypedCodesSwitch},
    {names::cashier::kAnnounceAmounts, names::cashier::kAnnounceAmountsSwitch},
    {names::cashier::kMaleVoice, names::cashier::kMaleVoiceSwitch},
    {names::cashier::kLocalBill, names::cashier::kLocalBillSwitch},
    {names::cashier::kManyInstances, names::cashier::kManyInstancesSwitch},
};

// Six boxes are stored as text. The copies box is among them, so its value round-trips as a string
// rather than as a number.
const char* const kTextBoxes[] = {
    names::cashier::kReceiptHeading, names::cashier::kReceiptTitle, names::cashier::kReceiptSlogan,
    names::cashier::kReceiptFooter,  names::cashier::kAfterSales,   names::cashier::kCopies,
};

// The heading is given text before the load to show that a missing file clears boxes. It does not
// just leave them untouched.
TEST_F(ShopOptionsTest, MissingFileLoadsEmptyTextsOptionsOffAndTheFirstPrinter) {
    Window& w = open_cashier();
    w[names::cashier::kReceiptHeading].set_text("design text");
    load_shop_options(w);
    for (const char* box : kTextBoxes) EXPECT_EQ(w[box].text(), "") << box;
    for (const Option& option : kOptions) {
        EXPECT_FALSE(w[option.box].checked()) << option.box;
        EXPECT_EQ(w[option.toggle].pictures().normal, "switch_off.png") << option.box;
    }
    EXPECT_EQ(w[names::cashier::kPrinterChoice].value(), 0);
}

// Only a value that is 1 after its outer spaces are trimmed turns an option on: " 1 " is on, while
// "01", "2" and "yes" are off. The file is written in GBK with \r\n line ends, and SCOPED_TRACE
// names the failing value.
TEST_F(ShopOptionsTest, OnlyExactlyOneSwitchesAnOptionOn) {
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{"1", true}, {"2", false},  {"yes", false},
                 {"", false}, {" 1 ", true}, {"01", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        write_program_file("config_p.ini",
                           utf8_to_gbk(std::string("[程序配置]\r\n用快捷键=") + c.value + "\r\n"));
        Window& w = open_cashier();
        load_shop_options(w);
        EXPECT_EQ(w[names::cashier::kHotKeys].checked(), c.on);
        EXPECT_EQ(w[names::cashier::kHotKeysSwitch].pictures().normal,
                  c.on ? "switch_on.png" : "switch_off.png");
        w.close();
    }
}

// A stored -1 reaches the printer choice as no selection instead of being moved to the first
// printer.
TEST_F(ShopOptionsTest, SavedPrinterIndexMinusOneLoadsAsNoSelection) {
    ASSERT_TRUE(ini_write(program_folder() + "/config_p.ini", "程序配置", "打印机器选择项", "-1"));
    Window& w = open_cashier();
    load_shop_options(w);
    EXPECT_EQ(w[names::cashier::kPrinterChoice].value(), -1);
}

// The file already holds a comment line, another section and an unknown key, and these must
// survive the save. The texts cover a line break, quotes, outer spaces and a literal backslash-n
// that must not turn into a line break.
TEST_F(ShopOptionsTest, SaveThenLoadGivesBackEveryControlAndKeepsOtherLines) {
    write_program_file(
        "config_p.ini",
        utf8_to_gbk("; 店铺设置\r\n[其他]\r\nx=1\r\n[程序配置]\r\n打印票头=旧\r\n未知键=留着\r\n"));
    Window& w = open_cashier();
    w[names::cashier::kReceiptHeading].set_text("好再来小卖部\r\n欢迎光临");
    w[names::cashier::kReceiptTitle].set_text("\"收款凭条\"");
    w[names::cashier::kReceiptSlogan].set_text("  前后空格  ");
    w[names::cashier::kReceiptFooter].set_text("C:\\票据\\n不是换行");
    w[names::cashier::kAfterSales].set_text("售后电话：400-000-0000");
    w[names::cashier::kCopies].set_text("2");
    w[names::cashier::kHotKeys].set_checked(true);
    w[names::cashier::kLocalBill].set_checked(true);
    w[names::cashier::kPrinterChoice].set_value(3);
    ASSERT_TRUE(save_shop_options(w));

    // A second window loaded from the file must match the first box by box, including the options
    // left off.
    Window& back = open_cashier();
    load_shop_options(back);
    for (const char* box : kTextBoxes) EXPECT_EQ(back[box].text(), w[box].text()) << box;
    for (const Option& option : kOptions)
        EXPECT_EQ(back[option.box].checked(), w[option.box].checked()) << option.box;
    EXPECT_EQ(back[names::cashier::kPrinterChoice].value(), 3);

    // The file is decoded from GBK first so the Chinese keys and values can be searched as UTF-8.
    const std::string file = gbk_to_utf8(file_bytes("config_p.ini"));
    EXPECT_NE(file.find("; 店铺设置\r\n[其他]\r\nx=1\r\n"), std::string::npos);
    EXPECT_NE(file.find("未知键=留着\r\n"), std::string::npos);
    EXPECT_NE(file.find("运行限制=0\r\n"),
              std::string::npos);  // an option that is off is written "0"
    EXPECT_NE(file.find("打印机器选择项=3\r\n"), std::string::npos);
    // The old heading value must be gone, so the key was rewritten rather than a second copy being
    // kept.
    EXPECT_EQ(file.find("打印票头=旧"), std::string::npos);
}

// GBK has no code for the emoji, so the save stores a question mark in its place. The same window
// is reused to load it back.
TEST_F(ShopOptionsTest, EmojiInAnOptionTextBecomesAQuestionMarkInTheGbkFile) {
    Window& w = open_cashier();
    w[names::cashier::kReceiptHeading].set_text("小店😀");
    ASSERT_TRUE(save_shop_options(w));
    load_shop_options(w);
    EXPECT_EQ(w[names::cashier::kReceiptHeading].text(), "小店?");
}

// When only config_P.ini exists, the load reads it and the save writes back to it. No second file
// is created under the other spelling.
TEST_F(ShopOptionsTest, TheOtherSpellingOfTheFileNameIsFoundAndKept) {
    write_program_file("config_P.ini", utf8_to_gbk("[程序配置]\r\n是否打印=1\r\n"));
    Window& w = open_cashier();
    load_shop_options(w);
    EXPECT_TRUE(w[names::cashier::kPrintReceipts].checked());
    w[names::cashier::kPrintReceipts].set_checked(false);
    ASSERT_TRUE(save_shop_options(w));
    EXPECT_FALSE(std::filesystem::exists(program_folder() + "/config_p.ini"));
    EXPECT_NE(gbk_to_utf8(file_bytes("config_P.ini")).find("是否打印=0"), std::string::npos);
}

// The stored form must hold no CR or LF, so a multi-line text fits on one ini line. Decoding must
// give back the exact input, even for a literal backslash-n and a backslash just before a line
// break.
TEST(OptionTextEncoding, LineBreaksAndBackslashesRoundTrip) {
    for (const char* text : {"", "plain", "a\r\nb", "\n\r", "\\", "\\n", "C:\\new\\r", "x\\\r\n"}) {
        std::string stored = encode_option_text(text);
        EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_EQ(decode_option_text(stored), text);
    }
    EXPECT_EQ(encode_option_text("plain 文本"),
              "plain 文本");  // ordinary texts are stored as they are
}

}  // namespace
}  // namespace corvanta::testing
