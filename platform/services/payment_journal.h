#pragma once
// The payment journal: a trace of every payment and refund from the moment before its request
// leaves until its outcome is booked, so that one a crash cut short can be asked about at the next
// start. Its table, `payment_journal`, sits in the bill book's file beside `local_bill` (which it
// never touches), or, while the book is not in use, in a file of its own. An entry is committed
// with forced writes before the call that opens or closes it returns (the close that books its row
// in the bill book excepted: see BillStore::insert_closing); closed entries stay, marked with what
// closed them, so that an entry taken over from another file is never taken twice.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

/// One payment or refund as the journal keeps it: what asking its provider again needs.
struct JournalEntry {
    std::int64_t id = 0;        // its number in the file that holds it
    std::string key;            // its name wherever it is kept: one entry, one key
    std::string channel;        // the bill book's API word: "微信", "支付宝"
    std::string kind;           // "商户刷卡", "顾客扫码", "退款"
    std::string shop;           // the account signed in
    std::string business_date;  // the day its bill row belongs to (YYYYMMDD)
    std::string order_no;       // out_trade_no; for a refund the number it names (order or trade)
    std::string amount;         // yuan asked, as the cashier typed it
    std::string request_no;     // the refund's own request number, where the channel has one
    std::string goods;          // the goods name of a payment
    std::int64_t opened_ms = 0;

    bool operator==(const JournalEntry&) const = default;
};

/// How a booking that closes an entry went.
enum class JournalBooking {
    Booked,         // the row is in the book and the entry closed, together
    AlreadyClosed,  // the entry was closed already (another program booked it): nothing written
    Failed,         // nothing written
};

/// A place that keeps journal entries.
class PaymentJournal {
  public:
    virtual ~PaymentJournal() = default;

    /// Keeps `entry` as open and sets its id; false when it could not be written.
    virtual bool open_entry(JournalEntry& entry) = 0;
    /// Marks an open entry closed, `how` saying what closed it; true also when it was closed
    /// already.
    virtual bool close_entry(std::int64_t id, std::string_view how, std::int64_t at_ms) = 0;
    /// Every open entry, oldest first; nothing when the journal could not be read (a journal
    /// never written to has none).
    virtual std::optional<std::vector<JournalEntry>> open_entries() = 0;
    /// Keeps an entry of another file here under its key and sets its id here; one kept here
    /// already under that key, open or closed, stays as it is.
    virtual bool adopt_entry(JournalEntry& entry) = 0;
};

/// The journal in a file of its own, for a run without the bill book. Its commits are forced to
/// disk, its folder's entry included, before they return.
class JournalFile : public PaymentJournal {
  public:
    /// Opens the journal file at `path`; with `create`, makes it when it is missing (never its
    /// folder). Nothing when there is no journal file there (or it cannot be read).
    static std::unique_ptr<JournalFile> open(const std::string& path, bool create);
    ~JournalFile() override;
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    bool open_entry(JournalEntry& entry) override;
    bool close_entry(std::int64_t id, std::string_view how, std::int64_t at_ms) override;
    std::optional<std::vector<JournalEntry>> open_entries() override;
    bool adopt_entry(JournalEntry& entry) override;

  private:
    struct Impl;
    explicit JournalFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvanta
