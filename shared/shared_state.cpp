#include "shared/shared_state.h"

#include <memory>
#include <stdexcept>

namespace corvanta {
namespace {
std::unique_ptr<SharedState> g_state;
}

SharedState& shared_state() {
    if (!g_state) throw std::logic_error("shared state used before the program entry created it");
    return *g_state;
}

void create_shared_state() {
    g_state = std::make_unique<SharedState>();
}

void release_shared_state() {
    g_state.reset();
}

}  // namespace corvanta
