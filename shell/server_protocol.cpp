#include "shell/server_protocol.h"

#include "common/encoding.h"
#include "common/field_cipher.h"
#include "common/server_reply.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {

std::string unwrap_server_reply(std::string_view reply) {
    auto payload = envelope_payload(reply);
    if (!payload) {
        show_message("数据获取失败", "错误");
        end_program();
    }
    return *payload;
}

std::string decipher_gbk_field(std::string_view field) {
    return gbk_to_utf8(
        decipher_server_field(field, shared_state().endpoints.field_key, pump_events));
}

}  // namespace corvanta
