// The reconciliation of a day, decided without a book or a network: tables of the day's rows and
// what the provider says, the list that comes out and the book once the changes are made. Every
// case is reconciled a second time against its book afterwards, which must change nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "records/reconciliation.h"

namespace corvanta::testing {
namespace {

using namespace reconciliation;

// The day being reconciled; rows built by row() carry it unless a case gives another date.
constexpr const char* kDay = "20240514";

// The shop and api fields are what booked rows must carry, and the last field is the stamp that
// appears in the remarks of booked and updated rows.
const Context kContext{"微信", kDay, "小店", "demo", "20240515"};

// Builds a thirteen-field book row; the transaction number is "T" plus the order only for 成功,
// otherwise "-", matching what paid() reports, and the remark always starts as 原备注 so the expected
// books show what reconciliation appended.
BookRow row(std::int64_t number, std::string state, std::string order, std::string amount,
            std::string discount = "0", std::string date = kDay) {
    BookRow b;
    b.number = number;
    b.row = {"商户刷卡", std::move(date),   "小店", "demo", state == "成功" ? "T" + order : "-",
             order,      std::move(amount), "-",    "-",    std::move(discount),
             state,      "原备注",          "微信"};
    return b;
}

// A refund row keeps the refund number in the order field and the refund id in the transaction
// field; the refund case matches on either of these.
BookRow refund_row(std::int64_t number, std::string refund_no, std::string refund_id,
                   std::string amount) {
    BookRow b = row(number, "退款", std::move(refund_no), std::move(amount));
    b.row.kind = "交易退款";
    b.row.transaction_no = std::move(refund_id);
    return b;
}

// A provider payment for the reconciled day; fen is the whole amount and discount is the part of
// it counted as discount when the payment is booked.
ProviderPayment paid(std::string order, std::int64_t fen, std::int64_t discount = 0) {
    return {order,    "T" + order, "(oPayer)", "2024年05月14日09时15分02秒", "商户刷卡", fen,
            discount, "",          ""};
}

// Only a Paid answer carries a payment, 800 fen, which is why the paid-answer case uses a row of 8
// yuan and expects 800 on both sides.
OrderAnswer answer(OrderAnswer::Outcome outcome, std::string said) {
    OrderAnswer a;
    a.outcome = outcome;
    a.said = std::move(said);
    if (outcome == OrderAnswer::Outcome::Paid) a.paid = paid("", 800);
    return a;
}

// What the test looks at in a line: its kind, order number and amounts.
struct Line {
    Kind kind;
    std::string order_no;
    std::optional<std::int64_t> book_fen, provider_fen;
    // Defaults to 0 so lines for booked payments and unreadable statement lines, which name no
    // book row, compare without a number.
    std::int64_t number = 0;

    bool operator==(const Line&) const = default;
};

// Lets gtest print a Line when two lists differ.
std::ostream& operator<<(std::ostream& out, const Line& l) {
    auto fen = [](const std::optional<std::int64_t>& f) {
        return f ? std::to_string(*f) : std::string("none");
    };
    return out << kind_caption(l.kind) << " " << l.order_no << " " << fen(l.book_fen) << "/"
               << fen(l.provider_fen) << " #" << l.number;
}

// Keeps the differences in the order reconcile produced them, so the expected lists must follow
// that order.
std::vector<Line> lines(const Outcome& o) {
    std::vector<Line> out;
    for (const Difference& d : o.differences)
        out.push_back({d.kind, d.order_no, d.book_fen, d.provider_fen, d.number});
    return out;
}

// A row of the book afterwards as the test writes it: number, state, order, amount, discount,
// remark.
struct After {
    std::int64_t number;
    std::string state, order_no, amount, discount, remark;

    bool operator==(const After&) const = default;
};

std::ostream& operator<<(std::ostream& out, const After& a) {
    return out << "#" << a.number << " " << a.state << " " << a.order_no << " " << a.amount << "+"
               << a.discount << " " << a.remark;
}

std::vector<After> after(const std::vector<BookRow>& book) {
    std::vector<After> out;
    for (const BookRow& b : book)
        out.push_back(
            {b.number, b.row.state, b.row.order_no, b.row.amount, b.row.discount, b.row.remark});
    return out;
}

struct Case {
    const char* name;
    std::vector<BookRow> book;
    ProviderDay provider;
    std::vector<Line> expected_lines;
    std::vector<After> expected_book;
};

std::vector<Case> cases() {
    using O = OrderAnswer::Outcome;
    // A statement that lists nothing: rows of the day that the provider does not know of show as
    // NotAtProvider, which is a different case from having no statement at all.
    ProviderDay empty_statement;
    empty_statement.statement = true;
    auto statement = [](std::vector<ProviderPayment> payments,
                        std::vector<ProviderRefund> refunds = {}) {
        ProviderDay day;
        day.statement = true;
        day.payments = std::move(payments);
        day.refunds = std::move(refunds);
        return day;
    };
    // Query answers keyed by order number; statement false stands for a day with no statement,
    // where unknown rows can only be settled by their queries.
    auto queried = [](std::vector<AnsweredOrder> answers, bool statement) {
        ProviderDay day;
        day.statement = statement;
        day.answers = std::move(answers);
        return day;
    };
    // Book amounts compare in fen as amount plus discount, e.g. 0.1 + 0.2 is 30 and matches 30,
    // while 12.494 rounds to 1249 against 1250. A booked payment splits fen into amount and
    // discount: 1000 fen with 150 discount is booked as 8.5 and 1.5. A NotPaid answer turns the
    // row into 失败 at amount 0 and records the old amount in its remark, while Open and NoAnswer
    // leave the row untouched.
    return {
        {"a paid row the statement names with the same amount agrees",
         {row(1, "成功", "demo-1", "12.5")},
         statement({paid("demo-1", 1250)}),
         {},
         {{1, "成功", "demo-1", "12.5", "0", "原备注"}}},
        {"amounts meet in fen: the book's text rounded half away from zero at the third decimal",
         {row(1, "成功", "a", "1.005", ""), row(2, "成功", "b", "0.1", "0.2"),
          row(3, "成功", "c", "12.495"), row(4, "成功", "d", "12.494"),
          row(5, "成功", "e", " 7.00 ")},
         statement(
             {paid("a", 101), paid("b", 30), paid("c", 1250), paid("d", 1250), paid("e", 700)}),
         {{Kind::AmountDiffers, "d", 1249, 1250, 4}},
         {{1, "成功", "a", "1.005", "", "原备注"},
          {2, "成功", "b", "0.1", "0.2", "原备注"},
          {3, "成功", "c", "12.495", "0", "原备注"},
          {4, "成功", "d", "12.494", "0", "原备注"},
          {5, "成功", "e", " 7.00 ", "0", "原备注"}}},
        {"paid at the provider and missing from the book is booked, a failed row kept beside it",
         {row(1, "失败", "demo-2", "0")},
         statement({paid("demo-2", 1000, 150), paid("demo-3", 300)}),
         {{Kind::BookedPayment, "demo-2", std::nullopt, 1000},
          {Kind::BookedPayment, "demo-3", std::nullopt, 300}},
         {{1, "失败", "demo-2", "0", "0", "原备注"},
          {2, "成功", "demo-2", "8.5", "1.5", "对账补录20240515"},
          {3, "成功", "demo-3", "3", "0", "对账补录20240515"}}},
        {"an unknown row the statement names paid becomes what the provider says",
         {row(1, "未知", "demo-4", "9.9")},
         statement({paid("demo-4", 990, 90)}),
         {{Kind::Settled, "demo-4", 990, 990, 1}},
         {{1, "成功", "demo-4", "9", "0.9", "原备注；对账更新20240515"}}},
        {"a paid row and a refund the provider does not know of are shown and kept",
         {row(1, "成功", "demo-5", "5"), refund_row(2, "R1", "5001", "2")},
         empty_statement,
         {{Kind::NotAtProvider, "demo-5", 500, std::nullopt, 1},
          {Kind::NotAtProvider, "R1", 200, std::nullopt, 2}},
         {{1, "成功", "demo-5", "5", "0", "原备注"}, {2, "退款", "R1", "2", "0", "原备注"}}},
        {"a paid order booked twice shows the sum against the provider's amount",
         {row(1, "成功", "demo-6", "5"), row(2, "成功", "demo-6", "5")},
         statement({paid("demo-6", 500)}),
         {{Kind::AmountDiffers, "demo-6", 1000, 500, 1}},
         {{1, "成功", "demo-6", "5", "0", "原备注"}, {2, "成功", "demo-6", "5", "0", "原备注"}}},
        {"refunds match by either number; a missing one is booked, a different one shown",
         {refund_row(1, "R1", "5001", "2"), refund_row(2, "R2", "-", "3"),
          refund_row(3, "R3", "5003", "1.5")},
         statement({}, {{"RX", "5001", "demo-1", "t", 200},
                        {"R2", "5002", "demo-1", "t", 300},
                        {"R3", "5003", "demo-1", "t", 100},
                        {"R4", "5004", "demo-1", "t", 50}}),
         {{Kind::BookedRefund, "R4", std::nullopt, 50}, {Kind::RefundDiffers, "R3", 150, 100, 3}},
         {{1, "退款", "R1", "2", "0", "原备注"},
          {2, "退款", "R2", "3", "0", "原备注"},
          {3, "退款", "R3", "1.5", "0", "原备注"},
          {4, "退款", "R4", "0.5", "0", "对账补录20240515"}}},
        {"unknown rows the statement lacks are settled by their queries: closed, open, silent",
         {row(1, "未知", "q-1", "4"), row(2, "未知", "q-2", "5"), row(3, "未知", "q-3", "6")},
         queried({{"q-1", answer(O::NotPaid, "CLOSED")},
                  {"q-2", answer(O::Open, "NOTPAY")},
                  {"q-3", answer(O::NoAnswer, "")}},
                 true),
         {{Kind::Settled, "q-1", 400, std::nullopt, 1},
          {Kind::StillOpen, "q-2", 500, std::nullopt, 2},
          {Kind::NoAnswer, "q-3", 600, std::nullopt, 3}},
         {{1, "失败", "q-1", "0", "0", "原备注；CLOSED 对账更新20240515（原金额4）"},
          {2, "未知", "q-2", "5", "0", "原备注"},
          {3, "未知", "q-3", "6", "0", "原备注"}}},
        {"today has no statement: a paid answer settles the row and paid rows are not questioned",
         {row(1, "成功", "t-0", "1"), row(2, "未知", "t-1", "8")},
         queried({{"t-1", answer(O::Paid, "TRADE_SUCCESS")}}, false),
         {{Kind::Settled, "t-1", 800, 800, 2}},
         {{1, "成功", "t-0", "1", "0", "原备注"},
          {2, "成功", "t-1", "8", "0", "原备注；对账更新20240515"}}},
        {"a row of another day that the statement names is neither booked again nor questioned",
         {row(1, "成功", "late", "2", "0", "20240513"),
          row(2, "成功", "old", "3", "0", "20240513")},
         statement({paid("late", 200)}),
         {},
         {{1, "成功", "late", "2", "0", "原备注"}, {2, "成功", "old", "3", "0", "原备注"}}},
        {"a statement line that could not be read is listed",
         {},
         [] {
             // An unreadable statement line becomes a line with no order and no amounts, and the
             // empty book stays empty.
             ProviderDay d;
             d.statement = true;
             d.unreadable = {"`x,`y"};
             return d;
         }(),
         {{Kind::Unreadable, "", std::nullopt, std::nullopt}},
         {}},
    };
}

TEST(Reconciliation, EachKindOfDifferenceAndTheBookAfterwards) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Outcome first = reconcile(c.book, c.provider, kContext);
        EXPECT_EQ(lines(first), c.expected_lines);
        const std::vector<BookRow> book = applied(c.book, first);
        EXPECT_EQ(after(book), c.expected_book);
        // Rows numbered past the original book are the ones that reconciliation added, so this
        // checks that they carry the reconciled day, the shop and the api.
        for (const BookRow& b : book) {
            EXPECT_EQ(b.row.date.empty(), false);
            if (b.number > static_cast<std::int64_t>(c.book.size())) {
                EXPECT_EQ(b.row.date, kDay) << "booked on the reconciled day";
                EXPECT_EQ(b.row.shop, "demo");
                EXPECT_EQ(b.row.api, "微信");
            }
        }

        // Once the changes stand, the same provider finds nothing more to change, and every line
        // that changed nothing comes out again as it was.
        const Outcome second = reconcile(book, c.provider, kContext);
        // With nothing left to settle or book, running reconcile again reaches a fixed point.
        EXPECT_TRUE(second.settled.empty());
        EXPECT_TRUE(second.booked.empty());
        std::vector<Line> unchanged;
        for (const Difference& d : first.differences)
            if (!d.changes_book())
                unchanged.push_back({d.kind, d.order_no, d.book_fen, d.provider_fen, d.number});
        for (const Line& l : lines(second)) EXPECT_NE(l.kind, Kind::Settled) << l;
        // Only cases without query answers compare the whole second list; cases with answers are
        // held to the no-Settled check above.
        if (c.provider.answers.empty()) {
            EXPECT_EQ(lines(second), unchanged);
        }
    }
}

TEST(Reconciliation, SettlingChangesOnlyARowStillUnknown) {
    // The row was settled by a payment's own query between the reconciliation's read and its write.
    std::vector<BookRow> book = {row(1, "未知", "demo-1", "3")};
    ProviderDay provider;
    provider.statement = true;
    provider.payments = {paid("demo-1", 300)};
    const Outcome outcome = reconcile(book, provider, kContext);
    // The state changes after reconcile has read it; applied must leave a row that is no longer 未知
    // as it is rather than overwrite it.
    book[0].row.state = "失败";
    EXPECT_EQ(after(applied(book, outcome)).front().state, "失败");
}

TEST(Reconciliation, OnlyTheDaysUnknownOrdersWithoutAnOutcomeAreQueried) {
    const std::vector<BookRow> book = {
        row(1, "未知", "u-1", "1"), row(2, "未知", "u-1", "1"),
        row(3, "未知", "u-2", "1"), row(4, "成功", "u-3", "1"),
        row(5, "未知", "u-3", "1"), row(6, "未知", "u-4", "1", "0", "20240513"),
        row(7, "失败", "u-5", "0"),
    };
    ProviderDay provider;
    provider.statement = true;
    provider.payments = {paid("u-2", 100)};
    // u-1 is asked once for its two rows; u-2 is named by the statement, u-3 already has a 成功 row,
    // u-4 belongs to another day and u-5 has failed, so none of these is queried.
    EXPECT_EQ(orders_to_query(book, provider, kDay), std::vector<std::string>{"u-1"});
}

TEST(Reconciliation, YuanTextsInFen) {
    // Spaces around the text and a leading plus are accepted, rounding is half away from zero on
    // either sign (-2.675 gives -268), and exponents, commas, units and a doubled sign are
    // refused; a whole part of 16 digits is refused while one of 15 digits plus two decimals is
    // accepted.
    const std::map<std::string, std::optional<std::int64_t>> table = {
        {"0", 0},
        {"12.5", 1250},
        {"12.50", 1250},
        {"0.01", 1},
        {".5", 50},
        {"5.", 500},
        {"1.005", 101},
        {"1.0049", 100},
        {"-0.01", -1},
        {"-2.675", -268},
        {" 3 ", 300},
        {"+1", 100},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1e3", std::nullopt},
        {"1,000.00", std::nullopt},
        {"12.5元", std::nullopt},
        {"--1", std::nullopt},
        {"1234567890123456", std::nullopt},
        {"123456789012345.99", 12345678901234599},
    };
    for (const auto& [text, fen] : table) EXPECT_EQ(yuan_to_fen(text), fen) << text;
    // The plain text always shows two decimals, while the book form drops trailing zeros and the
    // point: 1250 gives 12.5 and 300 gives 3.
    EXPECT_EQ(fen_to_yuan_text(1250), "12.50");
    EXPECT_EQ(fen_to_yuan_text(-1), "-0.01");
    EXPECT_EQ(fen_to_book_yuan(1250), "12.5");
    EXPECT_EQ(fen_to_book_yuan(300), "3");
    EXPECT_EQ(fen_to_book_yuan(0), "0");
    EXPECT_EQ(fen_to_book_yuan(-150), "-1.5");
}

TEST(Reconciliation, AStatementOfAHundredThousandRows) {
    // Every tenth order is missing from the book, every seventh is 未知 there, every thirteenth
    // differs by a fen; the book has some paid rows the provider never saw.
    constexpr int kRows = 100000;
    std::vector<BookRow> book;
    ProviderDay provider;
    provider.statement = true;
    int missing = 0, unknown = 0, differing = 0;
    for (int i = 0; i < kRows; ++i) {
        const std::string order = "demo-" + std::to_string(i);
        // Amounts cycle from 100 to 5099 fen.
        const std::int64_t fen = 100 + i % 5000;
        provider.payments.push_back(paid(order, fen));
        if (i % 10 == 0) {
            ++missing;
            continue;
        }
        // Rows with i a multiple of ten were skipped above, and an open row is never also off, so
        // the three counts do not overlap: 91 is a multiple of both 7 and 13 and counts only as
        // unknown.
        const bool open = i % 7 == 0;
        const bool off = !open && i % 13 == 0;
        unknown += open;
        differing += off;
        // An off row is booked one fen above the provider's amount, so it shows as AmountDiffers.
        book.push_back(row(static_cast<std::int64_t>(book.size()) + 1, open ? "未知" : "成功",
                           order, fen_to_book_yuan(fen + (off ? 1 : 0))));
    }
    // Fifty paid rows the provider never listed, numbered after the rest; they are the
    // NotAtProvider lines.
    for (int i = 0; i < 50; ++i)
        book.push_back(row(static_cast<std::int64_t>(book.size()) + 1, "成功",
                           "only-book-" + std::to_string(i), "1"));

    const Outcome outcome = reconcile(book, provider, kContext);
    std::map<Kind, int> count;
    for (const Difference& d : outcome.differences) ++count[d.kind];
    EXPECT_EQ(count[Kind::BookedPayment], missing);
    EXPECT_EQ(count[Kind::Settled], unknown);
    EXPECT_EQ(count[Kind::AmountDiffers], differing);
    EXPECT_EQ(count[Kind::NotAtProvider], 50);
    EXPECT_EQ(outcome.booked.size(), static_cast<std::size_t>(missing));
    EXPECT_EQ(outcome.settled.size(), static_cast<std::size_t>(unknown));

    const Outcome again = reconcile(applied(book, outcome), provider, kContext);
    EXPECT_TRUE(again.booked.empty());
    EXPECT_TRUE(again.settled.empty());
    // After the changes are applied only the amount differences and the fifty unknown rows are
    // left.
    EXPECT_EQ(again.differences.size(), static_cast<std::size_t>(differing + 50));
}

}  // namespace
}  // namespace corvanta::testing
