/*
 * Loads and saves the shop's options between config_p.ini and the cashier window's controls,
 * driven by one table of keys. Each entry pairs an INI key with a control and a kind. Text is
 * escaped so that one line holds it, an option is stored as "1" or "0" and also sets its switch's
 * look, and the printer choice is stored as an integer index. Loading reads each key on its own;
 * saving gathers every entry and writes them all with a single call, returning whether it
 * succeeded.
 */
#include "shell/shop_options.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/number_text.h"
#include "names/cashier_window.h"
#include "platform/services/ini_file.h"
#include "shared/cashier_looks.h"
#include "shared/program_files.h"

namespace corvanta {
namespace {

// Chooses how a value is stored and how it is applied to its control.
enum class Kind { Text, Option, PrinterIndex };

struct OptionKey {
    const char* key;
    const char* control;
    Kind kind;
    // Loading uses this for every Option entry, so an Option entry needs a non-null toggle.
    const char* toggle = nullptr;  // the switch that shows an option
};

// In the order the save writes them and the window set-up reads them.
constexpr OptionKey kKeys[] = {
    {"打印票头", names::cashier::kReceiptHeading, Kind::Text},
    {"票据台头", names::cashier::kReceiptTitle, Kind::Text},
    {"宣传标语", names::cashier::kReceiptSlogan, Kind::Text},
    {"票据页尾", names::cashier::kReceiptFooter, Kind::Text},
    {"售后信息", names::cashier::kAfterSales, Kind::Text},
    {"用快捷键", names::cashier::kHotKeys, Kind::Option, names::cashier::kHotKeysSwitch},
    {"是否打印", names::cashier::kPrintReceipts, Kind::Option,
     names::cashier::kPrintReceiptsSwitch},
    {"扫码打印", names::cashier::kPrintQrCode, Kind::Option, names::cashier::kPrintQrCodeSwitch},
    {"推送副屏", names::cashier::kQrCodeToPosDisplay, Kind::Option,
     names::cashier::kQrCodeToPosDisplaySwitch},
    {"允许手工", names::cashier::kTypedCodes, Kind::Option, names::cashier::kTypedCodesSwitch},
    {"允许报数", names::cashier::kAnnounceAmounts, Kind::Option,
     names::cashier::kAnnounceAmountsSwitch},
    {"男声报数", names::cashier::kMaleVoice, Kind::Option, names::cashier::kMaleVoiceSwitch},
    {"本地账单", names::cashier::kLocalBill, Kind::Option, names::cashier::kLocalBillSwitch},
    {"运行限制", names::cashier::kManyInstances, Kind::Option,
     names::cashier::kManyInstancesSwitch},
    {"自动对账", names::cashier::kAutoReconcile, Kind::Option,
     names::cashier::kAutoReconcileSwitch},
    {"打印份数", names::cashier::kCopies, Kind::Text},
    {kPrinterChoiceKey, names::cashier::kPrinterChoice, Kind::PrinterIndex},
};

}  // namespace

// A backslash starts an escape: "\\" for a backslash, "\r" and "\n" for the line-break bytes.
// Texts without those bytes and without backslashes are stored exactly as they are.
std::string encode_option_text(std::string_view text) {
    // For example, the text a, CR, LF, b, backslash is stored as the eight characters a\r\nb\\.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string decode_option_text(std::string_view stored) {
    std::string out;
    out.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // At the end of the text the sentinel matches no escape, so a trailing lone backslash is
        // copied as it is.
        char next = i + 1 < stored.size() ? stored[i + 1] : '\0';
        // A backslash before any other character is kept together with that character. Texts the
        // encoder wrote therefore decode exactly back to what was encoded.
        if (stored[i] == '\\' && (next == '\\' || next == 'r' || next == 'n')) {
            out += next == '\\' ? '\\' : next == 'r' ? '\r' : '\n';
            ++i;
        } else {
            out += stored[i];
        }
    }
    return out;
}

void load_shop_options(Window& cashier) {
    const std::string path = options_file_path();
    for (const OptionKey& k : kKeys) {
        std::string value = ini_read(path, kOptionsSection, k.key);
        Control& control = cashier[k.control];
        switch (k.kind) {
            case Kind::Text:
                control.set_text(decode_option_text(value));
                break;
            case Kind::Option: {
                // Any value other than exactly "1", including an empty one, leaves the option off.
                bool on = value == "1";
                control.set_checked(on);
                show_switch(cashier[k.toggle], on);
                break;
            }
            case Kind::PrinterIndex:
                // The stored integer is clamped to the int range before narrowing, so an oversized
                // value becomes INT32_MAX rather than wrapping.
                control.set_value(static_cast<int>(
                    std::clamp<std::int64_t>(text_to_integer(value), INT32_MIN, INT32_MAX)));
                break;
        }
    }
}

bool save_shop_options(Window& cashier) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const OptionKey& k : kKeys) {
        const Control& control = cashier[k.control];
        switch (k.kind) {
            case Kind::Text:
                entries.emplace_back(k.key, encode_option_text(control.text()));
                break;
            case Kind::Option:
                // "1" here matches the exact check on load, so a saved option reads back the same.
                entries.emplace_back(k.key, control.checked() ? "1" : "0");
                break;
            case Kind::PrinterIndex:
                entries.emplace_back(k.key, std::to_string(control.value()));
                break;
        }
    }
    // All entries go to one ini_write_all call, in table order, and its result is the return
    // value.
    return ini_write_all(options_file_path(), kOptionsSection, entries);
}

}  // namespace corvanta
