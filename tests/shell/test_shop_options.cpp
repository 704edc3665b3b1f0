// The shop's options in config_p.ini: what loads into the controls, what the save writes back.
#include <filesystem>
#include <fstream>

#include "common/encoding.h"
#include "forms/forms.h"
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
    std::string file_bytes(const std::string& name) {
        std::ifstream in(program_folder() + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

const char* const kOptions[] = {"short_key", "print_ok",  "print_ok_sm", "print_ok_sp", "text_in",
                                "sys_sound", "man_voice", "local_bill",  "app_runs"};

TEST_F(ShopOptionsTest, MissingFileLoadsEmptyTextsOptionsOffAndTheFirstPrinter) {
    Window& w = open_cashier();
    w["print_1"].set_text("design text");
    load_shop_options(w);
    for (const char* box : {"print_1", "print_2", "print_3", "print_4", "print_5", "print_6"})
        EXPECT_EQ(w[box].text(), "") << box;
    for (const char* option : kOptions) {
        EXPECT_FALSE(w[option].checked()) << option;
        EXPECT_EQ(w[std::string("btn_") + option].pictures().normal, "switch_off.png") << option;
    }
    EXPECT_EQ(w["组合框_选择打印机"].value(), 0);
}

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
        EXPECT_EQ(w["short_key"].checked(), c.on);
        EXPECT_EQ(w["btn_short_key"].pictures().normal, c.on ? "switch_on.png" : "switch_off.png");
        w.close();
    }
}

TEST_F(ShopOptionsTest, SavedPrinterIndexMinusOneLoadsAsNoSelection) {
    ASSERT_TRUE(ini_write(program_folder() + "/config_p.ini", "程序配置", "打印机器选择项", "-1"));
    Window& w = open_cashier();
    load_shop_options(w);
    EXPECT_EQ(w["组合框_选择打印机"].value(), -1);
}

TEST_F(ShopOptionsTest, SaveThenLoadGivesBackEveryControlAndKeepsOtherLines) {
    write_program_file(
        "config_p.ini",
        utf8_to_gbk("; 店铺设置\r\n[其他]\r\nx=1\r\n[程序配置]\r\n打印票头=旧\r\n未知键=留着\r\n"));
    Window& w = open_cashier();
    w["print_1"].set_text("好再来小卖部\r\n欢迎光临");
    w["print_2"].set_text("\"收款凭条\"");
    w["print_3"].set_text("  前后空格  ");
    w["print_4"].set_text("C:\\票据\\n不是换行");
    w["print_5"].set_text("售后电话：400-000-0000");
    w["print_6"].set_text("2");
    w["short_key"].set_checked(true);
    w["local_bill"].set_checked(true);
    w["组合框_选择打印机"].set_value(3);
    ASSERT_TRUE(save_shop_options(w));

    Window& back = open_cashier();
    load_shop_options(back);
    for (const char* box : {"print_1", "print_2", "print_3", "print_4", "print_5", "print_6"})
        EXPECT_EQ(back[box].text(), w[box].text()) << box;
    for (const char* option : kOptions)
        EXPECT_EQ(back[option].checked(), w[option].checked()) << option;
    EXPECT_EQ(back["组合框_选择打印机"].value(), 3);

    const std::string file = gbk_to_utf8(file_bytes("config_p.ini"));
    EXPECT_NE(file.find("; 店铺设置\r\n[其他]\r\nx=1\r\n"), std::string::npos);
    EXPECT_NE(file.find("未知键=留着\r\n"), std::string::npos);
    EXPECT_NE(file.find("运行限制=0\r\n"),
              std::string::npos);  // an option that is off is written "0"
    EXPECT_NE(file.find("打印机器选择项=3\r\n"), std::string::npos);
    EXPECT_EQ(file.find("打印票头=旧"), std::string::npos);
}

TEST_F(ShopOptionsTest, EmojiInAnOptionTextBecomesAQuestionMarkInTheGbkFile) {
    Window& w = open_cashier();
    w["print_1"].set_text("小店😀");
    ASSERT_TRUE(save_shop_options(w));
    load_shop_options(w);
    EXPECT_EQ(w["print_1"].text(), "小店?");
}

TEST_F(ShopOptionsTest, TheOtherSpellingOfTheFileNameIsFoundAndKept) {
    write_program_file("config_P.ini", utf8_to_gbk("[程序配置]\r\n是否打印=1\r\n"));
    Window& w = open_cashier();
    load_shop_options(w);
    EXPECT_TRUE(w["print_ok"].checked());
    w["print_ok"].set_checked(false);
    ASSERT_TRUE(save_shop_options(w));
    EXPECT_FALSE(std::filesystem::exists(program_folder() + "/config_p.ini"));
    EXPECT_NE(gbk_to_utf8(file_bytes("config_P.ini")).find("是否打印=0"), std::string::npos);
}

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
