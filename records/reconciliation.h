#pragma once
// Reconciliation of one business day of one shop and channel: the bill book's rows of that day
// against what the provider says (its statement of the day, and its answers to queries of the
// orders still 未知). The outcome is the list of differences and the changes that bring the book in
// line with the provider, decided here without touching any book or network:
//   - paid at the provider, no 成功 row in the book: a row booked as paid, 备注 "对账补录" + date
//     (a 失败 row stays as it is beside it);
//   - a 未知 row the provider settled: that row changed to what the provider says;
//   - a 成功 or 退款 row the provider does not know of: listed, never changed;
//   - an amount or a refund that differs: listed, never changed.
// Money is compared in fen, whole numbers. Applying the changes a second time finds nothing left
// to change: the outcome of the book afterwards lists no change.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/bill_store.h"

namespace corvanta::reconciliation {

/// A yuan amount as the book and the statements write it ("12.5", "12.50", "-0.01") in fen,
/// rounded half away from zero at the third decimal; nothing for any other text (blanks at either
/// end allowed).
std::optional<std::int64_t> yuan_to_fen(std::string_view text);

/// Fen as yuan with two decimals ("12.50", "-0.01").
std::string fen_to_yuan_text(std::int64_t fen);

/// Fen as the book writes yuan: no trailing zeros ("12.5", "3", "0.01").
std::string fen_to_book_yuan(std::int64_t fen);

/// One row of the book with its 编号.
struct BookRow {
    std::int64_t number = 0;
    LocalBillRow row;
};

/// A payment the provider counts as paid.
struct ProviderPayment {
    std::string order_no, transaction_no, payer, time, kind;  // kind: "商户刷卡", "顾客扫码"
    std::int64_t total_fen = 0;                               // what was paid, discount included
    std::int64_t discount_fen = 0;
    // The paid amount and the discount as the provider wrote them, booked as they stand when
    // given (as the channel's payments book them); else written from the fen.
    std::string amount_text, discount_text;

    std::string booked_amount() const;
    std::string booked_discount() const;
};

/// A refund the provider made.
struct ProviderRefund {
    std::string refund_no;  // the shop's refund number (商户退款单号), the book's 订单号
    std::string refund_id;  // the provider's own (微信退款单号), the book's 交易号
    std::string order_no, time;
    std::int64_t fen = 0;
};

/// What a query of one order found.
struct OrderAnswer {
    enum class Outcome { Paid, NotPaid, Open, NoAnswer };
    Outcome outcome = Outcome::NoAnswer;
    ProviderPayment paid;  // when Paid (its order_no may stay empty: the row's is kept)
    std::string said;      // the provider's state, as the list shows it
    std::string remark;    // what a row settled by this answer says in 备注, before the mark
};

/// An order number with what its query found.
struct AnsweredOrder {
    std::string order_no;
    OrderAnswer answer;
};

/// Everything the provider said of the day.
struct ProviderDay {
    /// The whole statement of the day was read: an order it lacks was not paid that day.
    bool statement = false;
    std::vector<ProviderPayment> payments;
    std::vector<ProviderRefund> refunds;
    std::vector<AnsweredOrder> answers;   // for 未知 rows
    std::vector<std::string> unreadable;  // statement lines that could not be read
};

/// Who reconciles: the book's columns of a booked row, and the mark of its 备注.
struct Context {
    std::string api;       // "微信", "支付宝"
    std::string day;       // the reconciled day, YYYYMMDD: the 日期 of booked rows
    std::string merchant;  // 商户
    std::string shop;      // 店铺
    std::string done_on;   // the date of the reconciliation, YYYYMMDD
};

/// The kinds of lines of the list, each with its caption.
enum class Kind {
    BookedPayment,  // paid at the provider, not in the book: booked now
    BookedRefund,   // refunded at the provider, not in the book: booked now
    Settled,        // a 未知 row changed to what the provider says
    NotAtProvider,  // 成功 or 退款 in the book, unknown to the provider: shown only
    AmountDiffers,  // shown only
    RefundDiffers,  // shown only
    StillOpen,      // a 未知 row the provider has not settled yet
    NoAnswer,       // a 未知 row whose query got no answer
    Unreadable,     // a statement line that could not be read
};
const char* kind_caption(Kind kind);

/// One line of the list.
struct Difference {
    Kind kind;
    std::string order_no, transaction_no;
    std::optional<std::int64_t> book_fen, provider_fen;
    std::string book_state, provider_state;
    std::int64_t number = 0;  // the row of the book it is about or changed; 0 when none yet
    std::string note;

    bool changes_book() const {
        return kind == Kind::BookedPayment || kind == Kind::BookedRefund || kind == Kind::Settled;
    }
};

/// The changes and the list.
struct Outcome {
    std::vector<SettledRow> settled;      // 未知 rows, each changed only while still 未知
    std::vector<LocalBillRow> booked;     // rows to append
    std::vector<Difference> differences;  // in the order found: changes first, then the rest
};

/// The orders of the 未知 rows of `day` that `provider` does not settle by its statement and that
/// have no 成功 row: those to query, each once, in book order.
std::vector<std::string> orders_to_query(const std::vector<BookRow>& book,
                                         const ProviderDay& provider, const std::string& day);

/// Compares the day's rows of one channel (`book`, in 编号 order) with `provider`.
Outcome reconcile(const std::vector<BookRow>& book, const ProviderDay& provider,
                  const Context& context);

/// `book` with the outcome's changes made (booked rows numbered after the last), as the bill book
/// holds it once they are committed.
std::vector<BookRow> applied(std::vector<BookRow> book, const Outcome& outcome);

}  // namespace corvanta::reconciliation
