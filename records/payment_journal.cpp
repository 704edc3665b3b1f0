#include "records/payment_journal.h"

#include <cinttypes>
#include <cstdio>
#include <random>

#include "platform/ui/runtime.h"
#include "records/bill_book.h"
#include "shared/program_files.h"
#include "shared/shared_state.h"
#include "shared/shop_options.h"

namespace corvanta {
namespace {

JournalTrace* g_current = nullptr;
std::shared_ptr<JournalFile> g_file;

/// The journal's own file; with `create`, made when it is missing.
std::shared_ptr<JournalFile> journal_file(bool create) {
    if (!g_file) g_file = JournalFile::open(journal_file_path(), create);
    return g_file;
}

/// The book while it is in use for this run's rows.
std::shared_ptr<BillStore> book_in_use() {
    return options::use_local_bill() ? local_bill_store() : nullptr;
}

/// A name no other entry has, in this file or any other: random bits and the time.
std::string new_key(std::int64_t now_ms) {
    static std::mt19937_64 random{std::random_device{}()};
    char key[48];
    std::snprintf(key, sizeof key, "%016" PRIx64 "-%" PRId64, static_cast<std::uint64_t>(random()),
                  now_ms);
    return key;
}

}  // namespace

std::string journal_file_path() {
    return program_path("ldb/journal.db");
}

std::vector<OpenJournalEntry> open_journal_entries() {
    const std::int64_t now = runtime().now_ms();
    const std::shared_ptr<BillStore> book = book_in_use();
    const std::shared_ptr<JournalFile> file = journal_file(false);
    std::vector<OpenJournalEntry> found;
    if (file) {
        for (JournalEntry& entry : file->open_entries().value_or(std::vector<JournalEntry>{})) {
            if (!book) {
                found.push_back({entry, file});
                continue;
            }
            // Into the book first, then closed here: a crash between the two leaves the entry in
            // both, and the book, which holds it already, keeps its own.
            JournalEntry moved = entry;
            if (book->adopt_entry(moved)) file->close_entry(entry.id, "moved", now);
        }
    }
    if (book)
        for (JournalEntry& entry : book->open_entries().value_or(std::vector<JournalEntry>{}))
            found.push_back({std::move(entry), book});
    return found;
}

JournalTrace::JournalTrace(const JournalAsk& ask) : outer_(g_current) {
    g_current = this;
    // A refund sent again under its own request number is the same refund: it goes on in the
    // entry its first sending left open, so that one refund never has two.
    if (!ask.request_no.empty() && take_up_open_refund(ask)) return;
    const SharedState& s = shared_state();
    entry_.opened_ms = runtime().now_ms();
    entry_.key = new_key(entry_.opened_ms);
    entry_.channel = bill_api_name(ask.channel);
    entry_.kind = ask.kind;
    entry_.shop = s.shop.account;
    entry_.business_date = s.shop.business_date;
    entry_.order_no = ask.order_no;
    entry_.amount = ask.amount;
    entry_.request_no = ask.request_no;
    entry_.goods = ask.goods;
    // In the book while it is in use, so that the row and the close are one commit; in the
    // journal's own file otherwise, or when the book would not take the entry.
    if (const std::shared_ptr<BillStore> book = book_in_use(); book && book->open_entry(entry_)) {
        where_ = book;
    } else if (const std::shared_ptr<JournalFile> file = journal_file(true);
               file && file->open_entry(entry_)) {
        where_ = file;
    }
}

bool JournalTrace::take_up_open_refund(const JournalAsk& ask) {
    const std::shared_ptr<PaymentJournal> journals[] = {book_in_use(), journal_file(false)};
    for (const std::shared_ptr<PaymentJournal>& journal : journals) {
        if (!journal) continue;
        for (JournalEntry& open : journal->open_entries().value_or(std::vector<JournalEntry>{})) {
            if (open.channel == bill_api_name(ask.channel) && open.kind == ask.kind &&
                open.order_no == ask.order_no && open.request_no == ask.request_no &&
                open.shop == shared_state().shop.account) {
                entry_ = std::move(open);
                where_ = journal;
                return true;
            }
        }
    }
    return false;
}

JournalTrace::JournalTrace(OpenJournalEntry left_open)
    : entry_(std::move(left_open.entry)),
      where_(std::move(left_open.where)),
      resumed_(true),
      outer_(g_current) {
    g_current = this;
}

JournalTrace::~JournalTrace() {
    if (g_current == this) g_current = outer_;
    if (state_ == State::Open) close(closing_word("ended"));
}

void JournalTrace::keep_open() {
    if (state_ == State::Open) state_ = State::Kept;
}

void JournalTrace::close(const char* how) {
    if (where_) where_->close_entry(entry_.id, how, runtime().now_ms());
    state_ = State::Closed;
}

bool JournalTrace::book(const std::shared_ptr<BillStore>& book, const LocalBillRow& row) {
    if (!book) {
        state_ = State::BookingFailed;
        return false;
    }
    // An entry kept in the journal's own file goes into the book first, so that the row and its
    // close are still one commit; the file's copy is closed once the book holds it.
    JournalEntry in_book = entry_;
    const bool elsewhere = where_ != book;
    if (elsewhere && !book->adopt_entry(in_book)) {
        state_ = State::BookingFailed;
        return false;
    }
    const std::int64_t now = runtime().now_ms();
    const JournalBooking booked =
        book->insert_closing(row, in_book.id, closing_word("booked"), now);
    if (booked == JournalBooking::Failed) {
        state_ = State::BookingFailed;
        return false;
    }
    if (elsewhere) where_->close_entry(entry_.id, "moved", now);
    state_ = State::Closed;
    // Closed already: another program booked it meanwhile, and once is enough.
    return true;
}

bool JournalTrace::book_row(const std::shared_ptr<BillStore>& book, const LocalBillRow& row) {
    JournalTrace* trace = g_current;
    if (trace && trace->where_ && trace->state_ != State::Closed) return trace->book(book, row);
    return book && book->insert(row);
}

void JournalTrace::settle_without_book() {
    JournalTrace* trace = g_current;
    if (trace && trace->state_ != State::Closed) trace->close(trace->closing_word("unbooked"));
}

void close_journal_file() {
    g_file.reset();
}

}  // namespace corvanta
