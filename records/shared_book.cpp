#include "records/shared_book.h"

#include <optional>

#include "platform/ui/runtime.h"
#include "records/bill_book.h"
#include "shared/program_files.h"
#include "shared/shared_book_option.h"

namespace corvanta {
namespace {

// How often a sender that stopped at a failure tries again.
constexpr int kRetryMs = 5000;

std::shared_ptr<SharedBookSender> g_sender;
int g_timer = 0;

}  // namespace

void start_shared_book() {
    stop_shared_book();
    const std::optional<SharedBookOption> option = read_shared_book_option(options_file_path());
    if (!option) return;
    g_sender = std::make_shared<SharedBookSender>(
        SharedBookSetup{option->conninfo, option->password, option->counter, local_bill_path(),
                        program_path("ldb/shared_book.db")});
    g_sender->rows_added();
    g_timer = runtime().start_timer(kRetryMs, [] {
        if (g_sender) g_sender->rows_added();
    });
}

void stop_shared_book() {
    if (g_timer) runtime().stop_timer(g_timer);
    g_timer = 0;
    g_sender.reset();
}

void shared_book_rows_added() {
    if (g_sender) g_sender->rows_added();
}

std::shared_ptr<SharedBookSender> shared_book_sender() {
    return g_sender;
}

}  // namespace corvanta
