#include "shell/shop_options.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/number_text.h"
#include "platform/services/ini_file.h"
#include "shared/cashier_looks.h"
#include "shared/program_files.h"

namespace corvanta {
namespace {

enum class Kind { Text, Option, PrinterIndex };

struct OptionKey {
    const char* key;
    const char* control;
    Kind kind;
};

// In the order the save writes them and the window set-up reads them.
constexpr OptionKey kKeys[] = {
    {"打印票头", "print_1", Kind::Text},
    {"票据台头", "print_2", Kind::Text},
    {"宣传标语", "print_3", Kind::Text},
    {"票据页尾", "print_4", Kind::Text},
    {"售后信息", "print_5", Kind::Text},
    {"用快捷键", "short_key", Kind::Option},
    {"是否打印", "print_ok", Kind::Option},
    {"扫码打印", "print_ok_sm", Kind::Option},
    {"推送副屏", "print_ok_sp", Kind::Option},
    {"允许手工", "text_in", Kind::Option},
    {"允许报数", "sys_sound", Kind::Option},
    {"男声报数", "man_voice", Kind::Option},
    {"本地账单", "local_bill", Kind::Option},
    {"运行限制", "app_runs", Kind::Option},
    {"打印份数", "print_6", Kind::Text},
    {"打印机器选择项", "组合框_选择打印机", Kind::PrinterIndex},
};

}  // namespace

// A backslash starts an escape: "\\" for a backslash, "\r" and "\n" for the line-break bytes.
// Texts without those bytes and without backslashes are stored exactly as they are.
std::string encode_option_text(std::string_view text) {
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
        char next = i + 1 < stored.size() ? stored[i + 1] : '\0';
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
                bool on = value == "1";
                control.set_checked(on);
                show_switch(cashier[std::string("btn_") + k.control], on);
                break;
            }
            case Kind::PrinterIndex:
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
                entries.emplace_back(k.key, control.checked() ? "1" : "0");
                break;
            case Kind::PrinterIndex:
                entries.emplace_back(k.key, std::to_string(control.value()));
                break;
        }
    }
    return ini_write_all(options_file_path(), kOptionsSection, entries);
}

}  // namespace corvanta
