#pragma once
// One exchange at a time. While a payment, query, refund, coupon, statement download, red-envelope
// batch or sign-in is under way, a second start from any key, button or hot key (also one clicked
// during the first one's waits) is ignored. Timer ticks are not exchanges.
#include <functional>

namespace corvanta {

class ExchangeGuard {
  public:
    /// Takes the exchange when none is under way; `acquired()` tells whether it did.
    ExchangeGuard();
    ~ExchangeGuard();
    ExchangeGuard(const ExchangeGuard&) = delete;
    ExchangeGuard& operator=(const ExchangeGuard&) = delete;

    bool acquired() const { return acquired_; }
    explicit operator bool() const { return acquired_; }

  private:
    bool acquired_;
};

/// Whether an exchange is under way now.
bool exchange_under_way();

/// Runs `work` as posted work once no exchange is under way: soon when none is, else once the one
/// under way has ended.
void after_exchange(std::function<void()> work);

/// Ends the program as soon as the exchange under way is over (its outcome booked, the page made
/// ready): the end runs as posted work once the guard is released.
void end_after_exchange();

}  // namespace corvanta
