// Announcements on the virtual clock: which pieces start, when, and when announce_amount returns.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "names/cashier_window.h"
#include "platform/headless/headless_runtime.h"
#include "platform/headless/recording_sound.h"
#include "platform/services/sound.h"
#include "records/voice.h"

namespace corvanta::testing {
namespace {

namespace fs = std::filesystem;

// Each name here is copied from CORVANTA_SOUND_PIECES into a fresh temporary folder for every
// test, so a name without its ".wav" file there makes copy_file throw in SetUp and fails every
// test of the fixture.
const std::vector<std::string> kShippedPieces = {"0",
                                                 "1",
                                                 "2",
                                                 "3",
                                                 "4",
                                                 "5",
                                                 "6",
                                                 "7",
                                                 "8",
                                                 "9",
                                                 "十",
                                                 "百",
                                                 "千",
                                                 "万",
                                                 "亿",
                                                 "点",
                                                 "元",
                                                 "元整",
                                                 "微信收费",
                                                 "支付宝收费",
                                                 "收费成功",
                                                 "微信成功退款",
                                                 "支付宝成功退款"};

// One played piece as heard(): its file name without ".wav" and its start in virtual ms after the
// announcement began. The defaulted == and the << below let EXPECT_EQ compare and print whole
// vectors of them.
struct Heard {
    std::string piece;
    std::int64_t at_ms;
    bool operator==(const Heard&) const = default;
};

// Prints as piece@ms, for example 百@1500, so a failing comparison shows both the pieces and their
// times.
std::ostream& operator<<(std::ostream& out, const Heard& h) {
    return out << h.piece << "@" << h.at_ms;
}

/// The pieces of an announcement written as the examples of the design are: "piece" starts the
/// next piece 500 ms later, "piece(ms)" that many ms later; the closing words "元" and "元整" end
/// it.
struct Expected {
    // Every piece with the time it should start, counted from the start of the announcement.
    std::vector<Heard> heard;
    // How far the virtual clock should have moved when announce_amount returns: the sum of all
    // pauses, so it equals the start of a closing word, which adds no pause.
    std::int64_t returns_at = 0;
};

// A running clock `at` starts at 0. Each token's piece starts at the current value, then the clock
// moves on by that token's pause. For {"支付宝收费(1200)", "8", "元整"} the starts are 0, 1200 and 1700,
// and returns_at is 1700.
Expected expect(const std::vector<std::string>& tokens) {
    Expected e;
    std::int64_t at = 0;
    for (const std::string& token : tokens) {
        std::string piece = token;
        // Closing words add nothing, so the announcement returns at the moment its last piece
        // starts.
        std::int64_t pause = (token == "元" || token == "元整") ? 0 : 500;
        // "5(800)" splits into the piece "5" and a pause of 800. stoll reads the digits after "("
        // and stops at ")".
        if (auto open = token.find('('); open != std::string::npos) {
            piece = token.substr(0, open);
            pause = std::stoll(token.substr(open + 1));
        }
        e.heard.push_back({piece, at});
        at += pause;
    }
    // The pause after the last token counts too: a list that ends in "5(800)" would return 800 ms
    // after that piece starts.
    e.returns_at = at;
    return e;
}

// Each test gets its own headless runtime with a virtual clock, a recording sound service, a
// temporary program folder holding the pieces, and a cashier window with amount announcements
// switched on.
class VoiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The runtime comes first because every later step of SetUp goes through it.
        rt = std::make_unique<HeadlessRuntime>();
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
        // string literal.
        char folder_template[] = "/tmp/corvanta-voice-XXXXXX";
        folder_ = mkdtemp(folder_template);
        fs::create_directories(pieces_folder());
        for (const std::string& piece : kShippedPieces)
            fs::copy_file(fs::path(CORVANTA_SOUND_PIECES) / (piece + ".wav"),
                          fs::path(pieces_folder()) / (piece + ".wav"));
        // heard() expects every played path to begin with pieces_folder(), which lies under this
        // folder.
        rt->set_program_folder(folder_);
        // The runtime and the sound service are set globally for the code under test, and TearDown
        // clears them in the reverse order.
        set_runtime(rt.get());
        set_sound_service(&sound);
        // The window belongs to the runtime; only a pointer is kept, and it is valid until rt is
        // reset.
        cashier_ = &rt->load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr, {});
        (*cashier_)[names::cashier::kAnnounceAmounts].set_checked(true);
    }

    // Both global services are cleared before rt is destroyed, so nothing global still points at a
    // destroyed runtime or at `sound`.
    void TearDown() override {
        set_sound_service(nullptr);
        set_runtime(nullptr);
        rt.reset();
        // With the error_code overload, remove_all does not throw; a folder it cannot remove is
        // simply left behind.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string pieces_folder() const { return folder_ + "/sound/feman"; }
    Window& cashier() { return *cashier_; }
    // Going by the cases below, page 0 brings the 微信 prefixes, page 1 the 支付宝 ones, and pages 2
    // and 3 none.
    void show_page(int page) { cashier()[names::cashier::kPages].set_value(page); }

    /// The pieces played since the last call, named as the files are, with their start relative to
    /// `since`.
    std::vector<Heard> heard(std::int64_t since) {
        // The result comes from the recording service's list of plays, in play order.
        std::vector<Heard> out;
        const std::string prefix = pieces_folder() + "/";
        for (const auto& played : sound.played()) {
            // rfind(prefix, 0) == 0 is a starts-with test: every play must lie in the pieces
            // folder.
            EXPECT_EQ(played.path.rfind(prefix, 0), 0u) << played.path;
            EXPECT_TRUE(played.path.ends_with(".wav")) << played.path;
            std::string piece = played.path.substr(prefix.size());
            // Drops the four characters of ".wav", so ".../百.wav" becomes "百".
            piece.resize(piece.size() - 4);
            out.push_back({piece, played.at_ms - since});
        }
        // Clearing the record means the next call sees only what was played after this one.
        sound.clear();
        return out;
    }

    /// Runs one announcement from the current time; checks its pieces and when it returned.
    void check(const std::string& amount, const std::string& paid, const std::string& refunded,
               const Expected& expected) {
        // The virtual clock is read before the call. announce_amount waits on that clock, so the
        // difference afterwards is exactly the sum of the pauses it took.
        const std::int64_t start = rt->steady_ms();
        announce_amount(amount, paid, refunded);
        EXPECT_EQ(heard(start), expected.heard);
        EXPECT_EQ(rt->steady_ms() - start, expected.returns_at);
    }

    // Public so that tests can schedule work on the clock and read the plays.
    std::unique_ptr<HeadlessRuntime> rt;
    RecordingSoundService sound;

  private:
    std::string folder_;
    Window* cashier_ = nullptr;
};

// One row: the page shown before the call, the three arguments of announce_amount, and the
// expected pieces in the token form that expect() reads.
struct Case {
    const char* name;
    int page;
    std::string amount, paid, refunded;
    std::vector<std::string> pieces;
};

// All cases run on one fixture one after another. The clock keeps advancing between them, but
// check() measures from each start. For example, "charge 105.5" plays 微信收费@0, 1@1000, 百@1500,
// 0@2000, 十@2500, 5@3000, 点@3500, 5@4000, 元@4800, and returns at 4800.
TEST_F(VoiceTest, SpeaksEachModeOnTheClock) {
    const std::vector<Case> cases = {
        // The worked examples.
        {"charge 105.5",
         0,
         "105.5",
         "",
         "",
         {"微信收费(1000)", "1", "百", "0", "十", "5", "点", "5(800)", "元"}},
        {"charge 8 on Alipay", 1, "8", "", "", {"支付宝收费(1200)", "8", "元整"}},
        {"charge 20.05",
         0,
         "20.05",
         "",
         "",
         {"微信收费(1000)", "2", "十", "0", "点", "0(800)", "5(800)", "元"}},
        {"charge on the Baidu page",
         2,
         "1000",
         "",
         "",
         {"1", "千", "0", "百", "0", "十", "0", "元整"}},
        {"charge of eleven digits", 0, "12345678901", "", "", {"微信收费(1000)", "元整"}},
        {"success", 0, "15", "15", "", {"收费成功(800)"}},
        {"refund 12.34 on Alipay",
         1,
         "50",
         "",
         "12.34",
         {"支付宝成功退款(2000)", "1", "十", "2", "点", "3(800)", "4(800)", "元"}},
        {"refund 0.5", 0, "30", "", "0.5", {"微信成功退款(1500)", "0", "点", "5(800)", "元"}},
        // Zeros are spoken with their units, none dropped or merged.
        {"0", 0, "0", "", "", {"微信收费(1000)", "0", "元整"}},
        {"0.01", 0, "0.01", "", "", {"微信收费(1000)", "0", "点", "0(800)", "1(800)", "元"}},
        {"10", 0, "10", "", "", {"微信收费(1000)", "1", "十", "0", "元整"}},
        {"10.5", 0, "10.5", "", "", {"微信收费(1000)", "1", "十", "0", "点", "5(800)", "元"}},
        {"100", 0, "100", "", "", {"微信收费(1000)", "1", "百", "0", "十", "0", "元整"}},
        {"1000.05",
         0,
         "1000.05",
         "",
         "",
         {"微信收费(1000)", "1", "千", "0", "百", "0", "十", "0", "点", "0(800)", "5(800)", "元"}},
        {"10000",
         0,
         "10000",
         "",
         "",
         {"微信收费(1000)", "1", "万", "0", "千", "0", "百", "0", "十", "0", "元整"}},
        // Six to nine digits: the units of the ten-thousands repeat, the ninth digit is 亿.
        {"987654.32",
         1,
         "987654.32",
         "",
         "",
         {"支付宝收费(1200)", "9", "十", "8", "万", "7", "千", "6", "百", "5", "十", "4", "点",
          "3(800)", "2(800)", "元"}},
        {"seven digits",
         2,
         "1234567",
         "",
         "",
         {"1", "百", "2", "十", "3", "万", "4", "千", "5", "百", "6", "十", "7", "元整"}},
        {"eight digits",
         2,
         "12345678",
         "",
         "",
         {"1", "千", "2", "百", "3", "十", "4", "万", "5", "千", "6", "百", "7", "十", "8",
          "元整"}},
        {"nine digits",
         2,
         "123456789",
         "",
         "",
         {"1", "亿", "2", "千", "3", "百", "4", "十", "5", "万", "6", "千", "7", "百", "8", "十",
          "9", "元整"}},
        // Beyond nine digits the whole part is not spoken, the rest is.
        {"ten digits", 0, "1234567890", "", "", {"微信收费(1000)", "元整"}},
        {"ten digits and a fraction",
         0,
         "1234567890.12",
         "",
         "",
         {"微信收费(1000)", "点", "1(800)", "2(800)", "元"}},
        // Fractions: more than two digits are not spoken; the whole part ends at the first point,
        // the fraction starts after the last.
        {"three decimals", 0, "1.234", "", "", {"微信收费(1000)", "1", "点", "元"}},
        {"trailing point", 0, "5.", "", "", {"微信收费(1000)", "5", "点", "元"}},
        {"no whole digits", 0, ".5", "", "", {"微信收费(1000)", "点", "5(800)", "元"}},
        {"two points", 0, "1.2.3", "", "", {"微信收费(1000)", "1", "点", "3(800)", "元"}},
        // A character that is not a digit names a piece that does not exist; its slot stays.
        {"letters", 2, "abc", "", "", {"a", "百", "b", "十", "c", "元整"}},
        {"minus", 2, "-5", "", "", {"-", "十", "5", "元整"}},
        {"a two-byte character counts once", 2, "¥5", "", "", {"¥", "十", "5", "元整"}},
        // The refund speaks `refunded`, not the amount, and only the two channel pages have
        // prefixes.
        {"refund on the Baidu page", 2, "88", "", "9", {"9", "元整"}},
        {"refund with a three-digit fraction",
         0,
         "1",
         "",
         "2.345",
         {"微信成功退款(1500)", "2", "点", "元"}},
        // A success ignores the page and the amounts.
        {"success on Alipay", 1, "15", "0.01", "", {"收费成功(800)"}},
        {"success on the settings page", 3, "15", "x", "", {"收费成功(800)"}},
        // Any other combination says nothing.
        {"nothing given", 0, "", "", "", {}},
        {"refund without amount", 0, "", "", "5", {}},
        {"success without amount", 1, "", "5", "", {}},
        {"paid and refunded", 0, "5", "5", "5", {}},
    };
    // SCOPED_TRACE puts the case name on every failure inside the loop, because plain EXPECTs do
    // not stop at the first failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show_page(c.page);
        check(c.amount, c.paid, c.refunded, expect(c.pieces));
    }
}

// The three calls between them cover every digit, 亿 through 十, 点, both closing words, the success
// phrase and the Alipay refund prefix. Every one must have been found on disk.
TEST_F(VoiceTest, EveryPieceItPlaysForDigitsIsShipped) {
    show_page(0);
    announce_amount("123456789.05");
    announce_amount("0.5", "0.5");
    show_page(1);
    announce_amount("1", "", "67.8");
    std::vector<std::string> missing;
    for (const auto& played : sound.played())
        if (!played.found) missing.push_back(played.path);
    // gtest evaluates the streamed message only when the check fails, so front() is called only
    // when `missing` is not empty.
    EXPECT_TRUE(missing.empty()) << missing.front();
}

// 11600 is the 1000 ms prefix, plus 17 pieces for the nine digits with their units at 500 ms each
// (8500), plus 点 (500), plus two decimals at 800 ms each (1600). 元 starts at that moment and adds
// nothing.
TEST_F(VoiceTest, NineDigitsAndTwoDecimalsReachTheClosingWordAfter11600Ms) {
    show_page(0);
    const std::int64_t start = rt->steady_ms();
    announce_amount("999999999.99");
    ASSERT_FALSE(sound.played().empty());
    EXPECT_EQ(sound.played().back().at_ms - start, 11600);
    EXPECT_EQ(rt->steady_ms() - start, 11600);
}

// With the option off nothing plays and the clock does not move, so the expected time is 0.
TEST_F(VoiceTest, SaysNothingWhileTheOptionIsOff) {
    cashier()[names::cashier::kAnnounceAmounts].set_checked(false);
    show_page(0);
    check("105.5", "", "", {});
    check("15", "15", "", {});
    show_page(1);
    check("30", "", "12.5", {});
}

// A missing file is still handed to the sound service, recorded with found false, and keeps its
// full slot in the timing.
TEST_F(VoiceTest, MissingPiecesAreSilentAndKeepTheirSlots) {
    fs::remove(pieces_folder() + "/5.wav");
    fs::remove(pieces_folder() + "/百.wav");
    fs::remove(pieces_folder() + "/微信收费.wav");
    show_page(0);
    const std::int64_t start = rt->steady_ms();
    announce_amount("105.5");
    std::vector<std::string> silent;
    for (const auto& played : sound.played())
        if (!played.found) silent.push_back(played.path.substr(pieces_folder().size() + 1));
    // 5.wav is listed twice, once for the last whole digit of 105 and once for the decimal .5.
    EXPECT_EQ(silent, (std::vector<std::string>{"微信收费.wav", "百.wav", "5.wav", "5.wav"}));
    EXPECT_EQ(heard(start),
              expect({"微信收费(1000)", "1", "百", "0", "十", "5", "点", "5(800)", "元"}).heard);

    // Without any sound folder at all the timing is the same.
    fs::remove_all(pieces_folder());
    show_page(1);
    check("12.34", "", "",
          expect({"支付宝收费(1200)", "1", "十", "2", "点", "3(800)", "4(800)", "元"}));
}

TEST_F(VoiceTest, ThePageIsReadAgainBeforeTheAlipayPrefix) {
    // The cashier switches to the Alipay page while the WeChat prefix sounds: both prefixes play.
    show_page(0);
    // The switch lands 400 ms in, inside the 1000 ms pause after 微信收费. The timing then gives
    // 支付宝收费@1000, 8@2200 and 元整@2700.
    rt->schedule_at(rt->steady_ms() + 400, [this] { show_page(1); });
    check("8", "", "", expect({"微信收费(1000)", "支付宝收费(1200)", "8", "元整"}));

    show_page(0);
    // 1499 is one millisecond before the 1500 ms pause after the WeChat refund prefix runs out, so
    // the switch is still seen and the Alipay refund prefix plays as well.
    rt->schedule_at(rt->steady_ms() + 1499, [this] { show_page(1); });
    check("1", "", "0.5",
          expect({"微信成功退款(1500)", "支付宝成功退款(2000)", "0", "点", "5(800)", "元"}));
}

// The second announcement is scheduled 300 ms into the first one's 1000 ms prefix pause and runs
// from inside it. Its 800 ms ends at 1100, after the 1000 ms mark, so 8 starts at once at 1100 and
// 元整 500 ms later.
TEST_F(VoiceTest, AnAnnouncementDuringAPauseRunsInsideItAndTheFirstGoesOn) {
    show_page(0);
    const std::int64_t start = rt->steady_ms();
    rt->schedule_at(start + 300, [] { announce_amount("15", "15"); });
    announce_amount("8");
    // The success phrase waits its 800 ms inside the prefix's pause, which then has run out.
    EXPECT_EQ(heard(start), (std::vector<Heard>{
                                {"微信收费", 0}, {"收费成功", 300}, {"8", 1100}, {"元整", 1600}}));
}

}  // namespace
}  // namespace corvanta::testing
