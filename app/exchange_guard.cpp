#include "app/exchange_guard.h"

namespace corvanta {
namespace {
// Exchanges run on the UI thread only, so a plain flag is enough.
bool g_under_way = false;
}  // namespace

ExchangeGuard::ExchangeGuard() : acquired_(!g_under_way) {
    if (acquired_) g_under_way = true;
}

ExchangeGuard::~ExchangeGuard() {
    if (acquired_) g_under_way = false;
}

bool exchange_under_way() { return g_under_way; }

}  // namespace corvanta
