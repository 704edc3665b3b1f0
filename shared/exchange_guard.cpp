#include "shared/exchange_guard.h"

#include "platform/ui/runtime.h"
#include "shared/shared_routines.h"

namespace corvanta {
namespace {
// Exchanges start and end on the UI thread only, so plain flags are enough.
bool g_under_way = false;
bool g_end_requested = false;
}  // namespace

ExchangeGuard::ExchangeGuard() : acquired_(!g_under_way) {
    if (acquired_) g_under_way = true;
}

ExchangeGuard::~ExchangeGuard() {
    if (!acquired_) return;
    g_under_way = false;
    if (!g_end_requested) return;
    g_end_requested = false;
    runtime().post_to_ui([] { end_program(); });
}

bool exchange_under_way() {
    return g_under_way;
}

void end_after_exchange() {
    g_end_requested = true;
}

}  // namespace corvanta
