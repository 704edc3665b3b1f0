#include "records/voice.h"

#include <array>
#include <string_view>
#include <vector>

#include "common/encoding.h"
#include "platform/services/sound.h"
#include "shared/program_files.h"
#include "shared/shared_routines.h"
#include "shared/shop_options.h"

namespace corvanta {
namespace {

// Time from the start of a piece to the start of the next one, in milliseconds. The recordings are
// made to end within these.
constexpr int kWholeDigitPause = 500;  // a digit, a place unit or "点"
constexpr int kFractionDigitPause = 800;
constexpr int kSuccessPause = 800;
constexpr int kWeChatChargePause = 1000;
constexpr int kAlipayChargePause = 1200;
constexpr int kWeChatRefundPause = 1500;
constexpr int kAlipayRefundPause = 2000;

constexpr int kWeChatPage = 0;
constexpr int kAlipayPage = 1;

// The unit spoken after a digit, by how many digits follow it (nine digits at most are spoken).
constexpr std::array<std::string_view, 9> kPlaceUnits = {"",   "十", "百", "千", "万",
                                                         "十", "百", "千", "亿"};

/// Starts the piece and, when it has a pause, waits that long with events handled. A missing piece
/// is silent but keeps its pause, so the rest of the announcement stays in step.
void play_piece(std::string_view piece, int pause_ms = 0) {
    sound_service().play_sound(program_path("sound/feman/" + std::string(piece) + ".wav"));
    if (pause_ms > 0) wait_processing_events(pause_ms, 0);
}

// A digit position holding anything but a digit names a piece that does not exist, and stays
// silent.
void speak_whole_part(std::string_view whole) {
    const std::vector<std::string_view> digits = utf8_characters(whole);
    if (digits.empty() || digits.size() > kPlaceUnits.size()) return;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        play_piece(digits[i], kWholeDigitPause);
        const std::string_view unit = kPlaceUnits[digits.size() - 1 - i];
        if (!unit.empty()) play_piece(unit, kWholeDigitPause);
    }
}

void speak_fraction(std::string_view fraction) {
    const std::vector<std::string_view> digits = utf8_characters(fraction);
    if (digits.size() > 2) return;
    for (std::string_view digit : digits) play_piece(digit, kFractionDigitPause);
}

/// Speaks a yuan amount: the whole part digit by digit with its place units, then "点" and at most
/// two fraction digits and "元", or "元整" when there is no point.
void speak_number(std::string_view text) {
    const std::size_t first_point = text.find('.');
    if (first_point == std::string_view::npos) {
        speak_whole_part(text);
        play_piece("元整");
        return;
    }
    speak_whole_part(text.substr(0, first_point));
    play_piece("点", kWholeDigitPause);
    speak_fraction(text.substr(text.rfind('.') + 1));
    play_piece("元");
}

/// The page is read again before the second prefix: the cashier may switch pages while the first
/// one sounds.
void speak_prefix(std::string_view wechat_piece, int wechat_pause, std::string_view alipay_piece,
                  int alipay_pause) {
    if (cashier_page() == kWeChatPage) play_piece(wechat_piece, wechat_pause);
    if (cashier_page() == kAlipayPage) play_piece(alipay_piece, alipay_pause);
}

}  // namespace

void announce_amount(const std::string& amount, const std::string& paid,
                     const std::string& refunded) {
    if (amount.empty() || !options::announce_amounts()) return;
    if (paid.empty() && refunded.empty()) {
        speak_prefix("微信收费", kWeChatChargePause, "支付宝收费", kAlipayChargePause);
        speak_number(amount);
    } else if (refunded.empty()) {
        play_piece("收费成功", kSuccessPause);
    } else if (paid.empty()) {
        speak_prefix("微信成功退款", kWeChatRefundPause, "支付宝成功退款", kAlipayRefundPause);
        speak_number(refunded);
    }
}

}  // namespace corvanta
