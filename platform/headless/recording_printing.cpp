/*
 * Records print jobs instead of printing them, routing each as a print system would and stamping
 * it with the runtime's steady clock.
 */
#include "platform/headless/recording_printing.h"

#include <algorithm>

#include "platform/ui/runtime.h"

namespace corvanta {

bool RecordingPrintService::print(const PrintJob& job) {
    if (!destinations_) return false;
    const auto& names = *destinations_;
    const bool named = !job.destination.empty() &&
                       std::find(names.begin(), names.end(), job.destination) != names.end();
    // An unknown or empty destination falls back to the default printer.
    std::string printer = named ? job.destination : default_;
    if (printer.empty()) return false;
    jobs_.push_back({job, std::move(printer), runtime().steady_ms()});
    return true;
}

}  // namespace corvanta
