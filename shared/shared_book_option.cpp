#include "shared/shared_book_option.h"

#include "common/base64.h"
#include "platform/services/data_protection.h"
#include "platform/services/ini_file.h"
#include "platform/services/processes.h"
#include "platform/services/shared_book.h"
#include "shared/program_files.h"

namespace corvanta {
namespace {

constexpr const char* kConnectionKey = "共享账单库";
constexpr const char* kPasswordKey = "共享账单库密码";
constexpr const char* kCounterKey = "收款台名称";
// The password protected for this user, as Base64 behind this mark (as the remembered one).
constexpr std::string_view kProtectedMark = "dp1:";

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::optional<SharedBookOption> read_shared_book_option(const std::string& ini_path) {
    const std::string conninfo = trimmed(ini_read(ini_path, kOptionsSection, kConnectionKey));
    if (conninfo.empty()) return std::nullopt;
    std::optional<SplitConnection> split = split_connection_password(conninfo);
    if (!split) return std::nullopt;

    SharedBookOption option;
    option.conninfo = split->conninfo;
    option.counter = trimmed(ini_read(ini_path, kOptionsSection, kCounterKey));
    if (option.counter.empty()) option.counter = host_name();

    if (!split->password.empty()) {
        // Written in the clear by whoever set the option up: protected, and the string written
        // back without it. Should either write fail, the file stays as it was and the password
        // is used as it stands.
        option.password = split->password;
        const std::string sealed = protect_for_user(split->password);
        if (!sealed.empty())
            ini_write_all(ini_path, kOptionsSection,
                          {{kPasswordKey, std::string(kProtectedMark) + base64_encode(sealed)},
                           {kConnectionKey, split->conninfo}});
        return option;
    }
    const std::string stored = ini_read_bytes(ini_path, kOptionsSection, kPasswordKey);
    if (stored.substr(0, kProtectedMark.size()) == kProtectedMark) {
        if (auto plain = unprotect_for_user(
                base64_decode(std::string_view(stored).substr(kProtectedMark.size()))))
            option.password = *plain;
    }
    return option;
}

}  // namespace corvanta
