#pragma once
// The print system stand-in of the headless runtime and the tests: jobs are kept, not printed.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/printing.h"

namespace corvanta {

/// A print service that keeps the jobs instead of printing them. It routes a job as a print system
/// would: to the named destination when it exists, else to the default; with no such printer, or
/// while "the print system does not answer", nothing is kept.
class RecordingPrintService : public PrintService {
  public:
    struct RecordedJob {
        PrintJob job;
        std::string printer;  // where it went
        std::int64_t at_ms;   // the runtime's steady clock when the job was sent
    };
    std::optional<std::vector<std::string>> destinations() override { return destinations_; }
    std::string default_destination() override { return destinations_ ? default_ : std::string(); }
    bool print(const PrintJob& job) override;

    /// nullopt: the print system does not answer.
    void set_destinations(std::optional<std::vector<std::string>> names) {
        destinations_ = std::move(names);
    }
    void set_default(std::string name) { default_ = std::move(name); }
    const std::vector<RecordedJob>& jobs() const { return jobs_; }
    void clear_jobs() { jobs_.clear(); }

  private:
    std::optional<std::vector<std::string>> destinations_ = std::vector<std::string>{};
    std::string default_;
    std::vector<RecordedJob> jobs_;
};

}  // namespace corvanta
