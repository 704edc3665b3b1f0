#include "platform/services/curl_library.h"

#include <optional>

#include "platform/services/loaded_library.h"

namespace corvanta {

const Curl* curl_library() {
    static const std::optional<Curl> functions = [] {
        std::optional<Curl> opened = open_library<Curl>("libcurl.so.4", [](void* library, Curl& f) {
            return CORVANTA_FIND_FUNCTION(library, f, curl_global_init) &&
                   CORVANTA_FIND_FUNCTION(library, f, curl_share_init) &&
                   CORVANTA_FIND_FUNCTION(library, f, curl_share_setopt) &&
                   CORVANTA_FIND_FUNCTION(library, f, curl_easy_init) &&
                   CORVANTA_FIND_FUNCTION(library, f, curl_easy_reset) &&
                   CORVANTA_FIND_FUNCTION(library, f, curl_easy_setopt) &&
                   CORVANTA_FIND_FUNCTION(library, f, curl_easy_perform) &&
                   CORVANTA_FIND_FUNCTION(library, f, curl_easy_getinfo) &&
                   CORVANTA_FIND_FUNCTION(library, f, curl_easy_cleanup) &&
                   CORVANTA_FIND_FUNCTION(library, f, curl_slist_append) &&
                   CORVANTA_FIND_FUNCTION(library, f, curl_slist_free_all);
        });
        // Inside this static's initialisation: the global set-up, which is not safe to run on two
        // threads at once, runs exactly once whichever service comes first.
        if (opened) opened->curl_global_init(CURL_GLOBAL_DEFAULT);
        return opened;
    }();
    return functions ? &*functions : nullptr;
}

}  // namespace corvanta
