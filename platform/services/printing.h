#pragma once
// Printing: the destinations the system knows and print jobs of text lines and pictures. The
// program picks a destination by name; the system default is read, never changed.
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

struct PrintPicture {
    std::string bytes;  // an image file's bytes (BMP or PNG; anything else prints nothing)
    int x = 0, y = 0, width = 0, height = 0;  // device pixels
    bool operator==(const PrintPicture&) const = default;
};

/// One job: one page, text lines from the top left (each line one text height + 2 device pixels
/// below the one before; a line wider than the paper wraps), then the pictures over it.
struct PrintJob {
    std::string destination;         // printer name; empty or unknown: the current default
    std::string document_name;       // shown in the print queue
    std::vector<std::string> lines;  // UTF-8 text lines, from the top left of the page
    std::vector<PrintPicture> pictures;
};

class PrintService {
  public:
    virtual ~PrintService() = default;
    /// Names of the configured print queues in the system's order; nothing when the print system
    /// does not answer.
    virtual std::optional<std::vector<std::string>> destinations() = 0;
    /// The system default destination; empty when there is none.
    virtual std::string default_destination() = 0;
    /// Sends one job to its destination, or to the current default when that is empty or no longer
    /// exists; false when it could not be handed to the print system.
    virtual bool print(const PrintJob& job) = 0;
};

/// The print service of this process (the CUPS one unless a test installed another).
PrintService& print_service();
/// Installs `service` for this process; nullptr goes back to the CUPS one.
void set_print_service(PrintService* service);

/// The print service that talks to the CUPS scheduler of the environment (CUPS_SERVER,
/// client.conf). Each call waits a few seconds at most: a scheduler that is gone or does not answer
/// lists nothing and prints nothing, and never hangs the caller.
PrintService& cups_print_service();

}  // namespace corvanta
