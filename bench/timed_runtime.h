#pragma once
// The headless runtime of the benchmarks: notes, in real time, the longest stretch the program
// worked between two chances to handle events.
#include <algorithm>
#include <chrono>
#include <functional>

#include "platform/headless/headless_runtime.h"

namespace corvanta::bench {

using Clock = std::chrono::steady_clock;

inline double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

class TimedRuntime : public HeadlessRuntime {
  public:
    void do_events() override {
        note_stretch();
        HeadlessRuntime::do_events();
    }
    /// Events are handled while work runs off the UI thread (the real runtime's wait).
    void run_off_ui(const std::function<void()>& work) override {
        note_stretch();
        HeadlessRuntime::run_off_ui(work);
        last = Clock::now();
    }
    void note_stretch() {
        const auto now = Clock::now();
        longest_ms = std::max(longest_ms, ms_between(last, now));
        last = now;
    }
    void restart() { last = Clock::now(); }
    Clock::time_point last = Clock::now();
    double longest_ms = 0;
};

}  // namespace corvanta::bench
