/*
 * Returns the payload of the sign-in reply; when the envelope markers are missing, it shows an
 * error and ends the program.
 */
#include "shell/server_protocol.h"

#include "common/server_reply.h"
#include "shared/shared_routines.h"

namespace corvanta {

std::string unwrap_server_reply(std::string_view reply) {
    auto payload = envelope_payload(reply);
    if (!payload) {
        show_message("数据获取失败", "错误");
        end_program();
    }
    return *payload;
}

}  // namespace corvanta
