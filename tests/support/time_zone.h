#pragma once
// The process's time zone for the length of a scope: TZ set, then put back as it was.
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace corvanta::testing {

class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* was = getenv("TZ")) was_ = was;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (was_)
            setenv("TZ", was_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<std::string> was_;
};

}  // namespace corvanta::testing
