#pragma once
// A reply lost on its way back after the peer did its work (a refund made, say). The program
// then sees no page, an error page, half a page, bytes that are no HTTP reply, a page that names
// no outcome, a cut connection or a page that comes after it stopped waiting; whatever it sees,
// the work stands at the peer.
#include "sandbox/http_server.h"

namespace corvanta::sandbox {

enum class LostReply {
    EmptyPage,  // 200 with nothing in it
    ErrorPage,  // "500 Internal Server Error" with an error page
    CutShort,   // 200 with the first half of the page's bytes (a character may be split)
    Garbage,    // bytes that are no HTTP reply, then the connection closes
    PhpError,   // 200 with a PHP fatal-error page, which names no outcome
    Reset,      // the connection reset without a byte
    Late,       // the whole page, but only after a delay
};

/// `page` as it arrives when it is lost `how`; Late sends it `delay_ms` later.
HttpResponse lost_reply(HttpResponse page, LostReply how, int delay_ms);

}  // namespace corvanta::sandbox
