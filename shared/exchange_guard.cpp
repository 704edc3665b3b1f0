/*
 * Allows one exchange at a time through a global flag that the first live ExchangeGuard sets and
 * clears. Work asked for meanwhile, and any requested program end, are held until the guard
 * releases.
 */
#include "shared/exchange_guard.h"

#include <utility>
#include <vector>

#include "platform/ui/runtime.h"
#include "shared/shared_routines.h"

namespace corvanta {
namespace {
// Exchanges start and end on the UI thread only, so plain flags are enough.
bool g_under_way = false;
bool g_end_requested = false;
std::vector<std::function<void()>> g_waiting;
}  // namespace

ExchangeGuard::ExchangeGuard() : acquired_(!g_under_way) {
    if (acquired_) g_under_way = true;
}

ExchangeGuard::~ExchangeGuard() {
    if (!acquired_) return;
    // The flag is cleared before posting, so the queued work sees no exchange under way; the
    // program end is posted after that work.
    g_under_way = false;
    for (std::function<void()>& work : std::exchange(g_waiting, {}))
        runtime().post_to_ui(std::move(work));
    if (!g_end_requested) return;
    g_end_requested = false;
    runtime().post_to_ui([] { end_program(); });
}

bool exchange_under_way() {
    return g_under_way;
}

void after_exchange(std::function<void()> work) {
    if (g_under_way)
        g_waiting.push_back(std::move(work));
    else
        runtime().post_to_ui(std::move(work));
}

void end_after_exchange() {
    g_end_requested = true;
}

}  // namespace corvanta
