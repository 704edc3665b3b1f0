/*
 * Decides, without touching the book, how a day's book rows match a provider's statement and query
 * answers. BookIndex chains rows by number per state. Reckoning walks payments, refunds, then
 * answers, marking rows seen so later passes and the final scan of 成功 and 退款 rows skip what the
 * provider named. Changes go straight into the outcome, while shown-only lines are gathered apart
 * and appended after them. applied replays an outcome on a copy of the book, and the yuan helpers
 * convert amounts to and from whole fen.
 */
#include "records/reconciliation.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/text_cut.h"

namespace corvanta::reconciliation {
namespace {

constexpr std::string_view kPaid = "成功";
constexpr std::string_view kUnknown = "未知";
constexpr std::string_view kFailed = "失败";
constexpr std::string_view kRefunded = "退款";
// Larger amounts are no amounts of a shop's till: 15 whole digits keep any sum within 64 bits.
constexpr std::size_t kMostWholeDigits = 15;

// Adds the discount back, since the provider's total_fen includes it: amount "9.5" with discount
// "0.5" gives 1000. An empty discount counts as 0; an unreadable amount or discount gives nothing,
// which turns any sum it joins into nothing.
std::optional<std::int64_t> fen_of(const LocalBillRow& row) {
    const std::optional<std::int64_t> amount = yuan_to_fen(row.amount);
    const std::optional<std::int64_t> discount =
        row.discount.empty() ? std::optional<std::int64_t>(0) : yuan_to_fen(row.discount);
    if (!amount || !discount) return std::nullopt;
    return *amount + *discount;
}

// The mark replaces an empty remark or the placeholder "-"; any other remark keeps its text,
// followed by a full-width semicolon and the mark.
std::string marked(const std::string& remark, const std::string& mark) {
    return remark.empty() || remark == "-" ? mark : remark + "；" + mark;
}

// The book's rows by the numbers that name them; a number held by several rows names them all.
// Each number keeps its first row, and each row the next of the same number, so that a book of a
// day's rows makes no list per number.
class RowsByNumber {
  public:
    void reserve(std::size_t rows) {
        first_.reserve(rows);
        next_.reserve(rows);
    }
    // Rows come in increasing order, so each chain follows book order: a number's first row opens
    // its chain, and later rows link from its last. next_ grows with kNone, which ends a chain.
    // Keys are views into the book's strings, so the book must outlive the index.
    void add(std::string_view number, std::size_t row) {
        if (next_.size() <= row) next_.resize(row + 1, kNone);
        const auto [at, fresh] = first_.try_emplace(number, Chain{row, row});
        if (fresh) return;
        next_[at->second.last] = row;
        at->second.last = row;
    }
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    /// The rows of one number in book order, walked along the chain.
    class Rows {
      public:
        class Iterator {
          public:
            Iterator(const std::vector<std::size_t>* next, std::size_t row)
                : next_(next), row_(row) {}
            std::size_t operator*() const { return row_; }
            Iterator& operator++() {
                row_ = (*next_)[row_];
                return *this;
            }
            bool operator!=(const Iterator& other) const { return row_ != other.row_; }

          private:
            const std::vector<std::size_t>* next_;
            std::size_t row_;
        };
        Rows(const std::vector<std::size_t>* next, std::size_t first)
            : next_(next), first_(first) {}
        Iterator begin() const { return {next_, first_}; }
        Iterator end() const { return {next_, kNone}; }
        bool empty() const { return first_ == kNone; }
        std::size_t front() const { return first_; }
        std::size_t size() const {
            std::size_t n = 0;
            for ([[maybe_unused]] std::size_t row : *this) ++n;
            return n;
        }

      private:
        const std::vector<std::size_t>* next_;
        std::size_t first_;
    };

    /// The rows of `number`; none for an empty number.
    Rows rows(std::string_view number) const {
        // An empty number finds nothing, so rows without a number, though indexed, are never
        // grouped as one order.
        if (number.empty()) return {&next_, kNone};
        const auto found = first_.find(number);
        return {&next_, found == first_.end() ? kNone : found->second.first};
    }

  private:
    struct Chain {
        std::size_t first, last;
    };
    std::unordered_map<std::string_view, Chain> first_;
    std::vector<std::size_t> next_;
};

struct BookIndex {
    RowsByNumber paid, unknown, refund_by_order, refund_by_transaction;

    // One pass files 成功 and 未知 rows by order number, and 退款 rows by the refund number in order_no
    // and, unless it is "-", by transaction number. Rows of any other state, such as 失败, are filed
    // nowhere and never matched by the reckoning.
    explicit BookIndex(const std::vector<BookRow>& book) {
        paid.reserve(book.size());
        unknown.reserve(book.size() / 4);
        for (std::size_t i = 0; i < book.size(); ++i) {
            const LocalBillRow& r = book[i].row;
            if (r.state == kPaid) paid.add(r.order_no, i);
            if (r.state == kUnknown) unknown.add(r.order_no, i);
            if (r.state == kRefunded) {
                refund_by_order.add(r.order_no, i);
                if (r.transaction_no != "-") refund_by_transaction.add(r.transaction_no, i);
            }
        }
    }
};

// The orders the statement names paid.
std::unordered_set<std::string_view> paid_orders(const ProviderDay& p) {
    std::unordered_set<std::string_view> orders(p.payments.size());
    for (const ProviderPayment& payment : p.payments) orders.insert(payment.order_no);
    return orders;
}

class Reckoning {
  public:
    Reckoning(const std::vector<BookRow>& book, const ProviderDay& provider, const Context& c)
        : book_(book), provider_(provider), c_(c), index_(book), seen_(book.size()) {}

    // Order matters. Payments and refunds mark rows seen before the answers run, so an answer for
    // a row the statement already settled is skipped. Rows never named are listed last, and only
    // when the whole statement was read. A repeated payment counts once per order number; a
    // repeated refund counts once per provider id, or per shop number when the id is empty.
    Outcome run() {
        std::unordered_set<std::string_view> orders_done(provider_.payments.size());
        for (const ProviderPayment& p : provider_.payments)
            if (orders_done.insert(p.order_no).second) payment(p);
        std::unordered_set<std::string_view> refunds_done;
        for (const ProviderRefund& r : provider_.refunds) {
            const std::string_view key = r.refund_id.empty() ? r.refund_no : r.refund_id;
            if (refunds_done.insert(key).second) refund(r);
        }
        for (const AnsweredOrder& a : provider_.answers) answered(a);
        if (provider_.statement) unknown_to_provider();
        for (const std::string& line : provider_.unreadable)
            shown_.push_back({Kind::Unreadable, {}, {}, {}, {}, {}, {}, 0, line});

        out_.differences.insert(out_.differences.end(), std::make_move_iterator(shown_.begin()),
                                std::make_move_iterator(shown_.end()));
        return std::move(out_);
    }

  private:
    // Takes the day, merchant, shop and api from the context, writes amount and discount in book
    // yuan form, puts "-" for an empty payer or time, and marks the remark 对账补录 with the
    // reconciliation date.
    LocalBillRow booked_row(std::string kind, std::string order_no, std::string transaction_no,
                            std::int64_t fen, std::string payer, std::string time,
                            std::int64_t discount_fen, std::string state) const {
        return {std::move(kind),
                c_.day,
                c_.merchant,
                c_.shop,
                std::move(transaction_no),
                std::move(order_no),
                fen_to_book_yuan(fen),
                payer.empty() ? "-" : std::move(payer),
                time.empty() ? "-" : std::move(time),
                fen_to_book_yuan(discount_fen),
                std::move(state),
                "对账补录" + c_.done_on,
                c_.api};
    }

    std::string settled_mark() const { return "对账更新" + c_.done_on; }

    // Turns one 未知 row into 成功 with the provider's numbers, keeping the amount texts the provider
    // wrote when it gave them. An answer's remark precedes the update mark, and both follow the
    // row's own remark.
    void settle_paid(std::size_t i, const ProviderPayment& p, const std::string& said,
                     const std::string& remark) {
        const BookRow& b = book_[i];
        const std::string note = remark.empty() ? settled_mark() : remark + " " + settled_mark();
        out_.settled.push_back({b.number, p.transaction_no, p.booked_amount(),
                                p.payer.empty() ? "-" : p.payer, p.time.empty() ? "-" : p.time,
                                p.booked_discount(), std::string(kPaid),
                                marked(b.row.remark, note)});
        out_.differences.push_back({Kind::Settled, b.row.order_no, p.transaction_no, fen_of(b.row),
                                    p.total_fen, b.row.state, said, b.number, "未知→成功"});
    }

    // All 成功 rows of the order are summed: two 10.00 rows against a 10.00 payment list
    // AmountDiffers, 2000 against 1000, with the note 重复2行. An unreadable row amount makes the sum
    // nothing, which never equals the provider's total, so the order is always listed.
    void payment(const ProviderPayment& p) {
        if (const RowsByNumber::Rows paid = index_.paid.rows(p.order_no); !paid.empty()) {
            std::optional<std::int64_t> sum = 0;
            for (std::size_t i : paid) {
                seen_[i] = true;
                const std::optional<std::int64_t> fen = fen_of(book_[i].row);
                sum = sum && fen ? std::optional(*sum + *fen) : std::nullopt;
            }
            if (sum != p.total_fen)
                shown_.push_back(
                    {Kind::AmountDiffers, p.order_no, p.transaction_no, sum, p.total_fen,
                     std::string(kPaid), "SUCCESS", book_[paid.front()].number,
                     paid.size() > 1 ? "重复" + std::to_string(paid.size()) + "行" : ""});
            return;
        }
        // A 未知 row is settled only when no 成功 row exists; 失败 rows are not indexed, so an order
        // with only a failure row gets a new 成功 row beside it.
        if (const RowsByNumber::Rows unknown = index_.unknown.rows(p.order_no); !unknown.empty()) {
            // One row stands for the order; further 未知 rows of it stay for the cashier to see.
            for (std::size_t i : unknown) seen_[i] = true;
            settle_paid(unknown.front(), p, "SUCCESS", "");
            return;
        }
        // The row's amount is the total less the discount, and fen_of adds the discount back: a
        // total of 1000 with a discount of 100 books "9" and "1".
        out_.booked.push_back(booked_row(p.kind, p.order_no, p.transaction_no,
                                         p.total_fen - p.discount_fen, p.payer, p.time,
                                         p.discount_fen, std::string(kPaid)));
        out_.differences.push_back({Kind::BookedPayment, p.order_no, p.transaction_no, std::nullopt,
                                    p.total_fen, "", "SUCCESS", 0, ""});
    }

    // Rows are found by the shop's refund number in order_no and by the provider's id in
    // transaction_no, merged without duplicates. When none is found, the refund is booked with
    // payer "-" and no discount; otherwise the rows' sum must equal the refund, or the difference
    // is listed.
    void refund(const ProviderRefund& r) {
        std::vector<std::size_t> rows;
        for (const RowsByNumber::Rows found : {index_.refund_by_order.rows(r.refund_no),
                                               index_.refund_by_transaction.rows(r.refund_id)})
            for (std::size_t i : found)
                if (std::find(rows.begin(), rows.end(), i) == rows.end()) rows.push_back(i);
        if (rows.empty()) {
            out_.booked.push_back(booked_row("交易退款", r.refund_no, r.refund_id, r.fen, "-",
                                             r.time, 0, std::string(kRefunded)));
            out_.differences.push_back({Kind::BookedRefund, r.refund_no, r.refund_id, std::nullopt,
                                        r.fen, "", "REFUND", 0, ""});
            return;
        }
        std::optional<std::int64_t> sum = 0;
        for (std::size_t i : rows) {
            seen_[i] = true;
            const std::optional<std::int64_t> fen = fen_of(book_[i].row);
            sum = sum && fen ? std::optional(*sum + *fen) : std::nullopt;
        }
        if (sum != r.fen)
            shown_.push_back({Kind::RefundDiffers, r.refund_no, r.refund_id, sum, r.fen,
                              std::string(kRefunded), "REFUND", book_[rows.front()].number, ""});
    }

    // Acts only on an order with a 未知 row and no 成功 row, and only if the statement did not already
    // mark its first 未知 row, the only one changed. Marking all its 未知 rows seen makes a second
    // answer for the same order do nothing.
    void answered(const AnsweredOrder& a) {
        const RowsByNumber::Rows unknown = index_.unknown.rows(a.order_no);
        if (unknown.empty() || !index_.paid.rows(a.order_no).empty()) return;
        const std::size_t i = unknown.front();
        if (seen_[i]) return;  // the statement settled it
        for (std::size_t j : unknown) seen_[j] = true;
        const BookRow& b = book_[i];
        switch (a.answer.outcome) {
            case OrderAnswer::Outcome::Paid:
                settle_paid(i, a.answer.paid, a.answer.said, a.answer.remark);
                return;
            case OrderAnswer::Outcome::NotPaid: {
                // The failure rows' placeholders; the amount asked stays in the remark.
                const std::string said = a.answer.remark.empty() ? a.answer.said : a.answer.remark;
                out_.settled.push_back(
                    {b.number, "-", "0", "-", "-", "0", std::string(kFailed),
                     marked(b.row.remark,
                            said + " " + settled_mark() + "（原金额" + b.row.amount + "）")});
                out_.differences.push_back({Kind::Settled, b.row.order_no, "", fen_of(b.row),
                                            std::nullopt, b.row.state, a.answer.said, b.number,
                                            "未知→失败"});
                return;
            }
            // Open and NoAnswer change nothing: the row stays 未知 and is only listed.
            case OrderAnswer::Outcome::Open:
                shown_.push_back({Kind::StillOpen, b.row.order_no, "", fen_of(b.row), std::nullopt,
                                  b.row.state, a.answer.said, b.number, ""});
                return;
            case OrderAnswer::Outcome::NoAnswer:
                shown_.push_back({Kind::NoAnswer, b.row.order_no, "", fen_of(b.row), std::nullopt,
                                  b.row.state, a.answer.said, b.number, ""});
                return;
        }
    }

    // The day's 成功 and 退款 rows the statement did not name.
    void unknown_to_provider() {
        // Rows of another day and rows in 未知 or 失败 are never listed here as unknown to the
        // provider.
        for (std::size_t i = 0; i < book_.size(); ++i) {
            const LocalBillRow& r = book_[i].row;
            if (seen_[i] || r.date != c_.day || (r.state != kPaid && r.state != kRefunded))
                continue;
            shown_.push_back({Kind::NotAtProvider, r.order_no, r.transaction_no, fen_of(r),
                              std::nullopt, r.state, "", book_[i].number, ""});
        }
    }

    const std::vector<BookRow>& book_;
    const ProviderDay& provider_;
    const Context& c_;
    BookIndex index_;
    std::vector<bool> seen_;  // rows the provider spoke of
    Outcome out_;
    std::vector<Difference> shown_;  // lines that change nothing, listed after the changes
};

}  // namespace

// The provider's own text wins; otherwise the total less the discount in book form, so 1250 and 0
// give "12.5".
std::string ProviderPayment::booked_amount() const {
    return amount_text.empty() ? fen_to_book_yuan(total_fen - discount_fen) : amount_text;
}

std::string ProviderPayment::booked_discount() const {
    return discount_text.empty() ? fen_to_book_yuan(discount_fen) : discount_text;
}

// "12.345" gives 1234 from the whole part and two decimals, then 1235 because the third decimal is
// 5. "-0.015" gives -2, since the sign is applied after rounding. Digits past the third are
// checked but ignored, so "1.2349" gives 123. ".5" gives 50 and "5." gives 500; "." alone, "1e3"
// and "1,000" give nothing.
std::optional<std::int64_t> yuan_to_fen(std::string_view text) {
    text = trimmed_view(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view part = point == std::string_view::npos ? "" : text.substr(point + 1);
    auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if ((whole.empty() && part.empty()) || !digits(whole) || !digits(part) ||
        whole.size() > kMostWholeDigits)
        return std::nullopt;
    std::int64_t fen = 0;
    for (char c : whole) fen = fen * 10 + (c - '0');
    for (std::size_t i = 0; i < 2; ++i) fen = fen * 10 + (i < part.size() ? part[i] - '0' : 0);
    if (part.size() > 2 && part[2] >= '5') ++fen;
    return negative ? -fen : fen;
}

// Works on the unsigned magnitude, so even the most negative value converts without overflow; -1
// gives "-0.01" and 5 gives "0.05".
std::string fen_to_yuan_text(std::int64_t fen) {
    const bool negative = fen < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(fen) : static_cast<std::uint64_t>(fen);
    std::string cents = std::to_string(magnitude % 100);
    if (cents.size() < 2) cents.insert(0, "0");
    return (negative ? "-" : "") + std::to_string(magnitude / 100) + "." + cents;
}

// Strips trailing zeros, then a bare point. The point always stops the stripping, so whole-part
// zeros stay: 1250 gives "12.5", 1000 gives "10" and 0 gives "0".
std::string fen_to_book_yuan(std::int64_t fen) {
    std::string text = fen_to_yuan_text(fen);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text == "-0" ? "0" : text;
}

const char* kind_caption(Kind kind) {
    switch (kind) {
        case Kind::BookedPayment:
            return "账本缺收款（已补录）";
        case Kind::BookedRefund:
            return "账本缺退款（已补录）";
        case Kind::Settled:
            return "未知已核实（已更新）";
        case Kind::NotAtProvider:
            return "平台无此交易";
        case Kind::AmountDiffers:
            return "金额不符";
        case Kind::RefundDiffers:
            return "退款金额不符";
        case Kind::StillOpen:
            return "未知，平台未付款";
        case Kind::NoAnswer:
            return "未知，平台未应答";
        case Kind::Unreadable:
            return "对账单行无法读取";
    }
    return "";
}

// An order is queried only if a numbered 未知 row of the day holds it, the statement does not name
// it paid, and no 成功 row of any day in `book` does. `asked` keeps each order once, in the order of
// its first row.
std::vector<std::string> orders_to_query(const std::vector<BookRow>& book,
                                         const ProviderDay& provider, const std::string& day) {
    const auto paid = paid_orders(provider);
    std::unordered_set<std::string_view> has_paid_row, asked;
    for (const BookRow& b : book)
        if (b.row.state == kPaid) has_paid_row.insert(b.row.order_no);
    std::vector<std::string> orders;
    for (const BookRow& b : book) {
        const std::string& order = b.row.order_no;
        if (b.row.state == kUnknown && b.row.date == day && !order.empty() && !paid.count(order) &&
            !has_paid_row.count(order) && asked.insert(order).second)
            orders.push_back(order);
    }
    return orders;
}

Outcome reconcile(const std::vector<BookRow>& book, const ProviderDay& provider,
                  const Context& context) {
    return Reckoning(book, provider, context).run();
}

// Settled changes find rows by 编号 and touch only rows still 未知, skipping numbers not in the book.
// Booked rows are appended and numbered after the highest 编号, so a highest of 41 gives 42, 43, and
// an empty book starts at 1.
std::vector<BookRow> applied(std::vector<BookRow> book, const Outcome& outcome) {
    std::unordered_map<std::int64_t, std::size_t> at;
    std::int64_t last = 0;
    for (std::size_t i = 0; i < book.size(); ++i) {
        at[book[i].number] = i;
        last = std::max(last, book[i].number);
    }
    for (const SettledRow& s : outcome.settled) {
        const auto found = at.find(s.number);
        if (found == at.end()) continue;
        LocalBillRow& r = book[found->second].row;
        if (r.state != kUnknown) continue;
        r.transaction_no = s.transaction_no;
        r.amount = s.amount;
        r.payer = s.payer;
        r.time = s.time;
        r.discount = s.discount;
        r.state = s.state;
        r.remark = s.remark;
    }
    for (const LocalBillRow& r : outcome.booked) book.push_back({++last, r});
    return book;
}

}  // namespace corvanta::reconciliation
