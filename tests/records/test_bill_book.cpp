// The bill book as the cashier window uses it: opening (and creating only when missing), rows of
// the payments, and the summaries with their per-row arithmetic.
#include <filesystem>

#include "records/bill_book.h"
#include "shared/shared_state.h"
#include "test_bill_fixture.h"

namespace corvanta::testing {
namespace {

const std::string kFailedRow = "添加到本地账单失败";

BillFilter shop_filter(const std::string& shop) {
    return {{BillColumn::Shop, shop}};
}

TEST_F(BillBookTest, OpeningCreatesTheBookOnlyWhenNoFileIsThere) {
    open_local_bill();
    EXPECT_EQ(file_bytes(book()), std::string(bill_store_template()));
    EXPECT_EQ(query_bill_summary({}), "0||");

    // A book with rows is opened as it is, whatever happened before.
    set_option(true);
    add_local_bill_row(bill_row("微信", kAccount, kToday, "成功", "3"));
    close_local_bill();
    const auto before = file_bytes(book());
    open_local_bill();
    EXPECT_EQ(file_bytes(book()), before);
    EXPECT_EQ(query_bill_summary({}), "1|3|0");
}

TEST_F(BillBookTest, WithoutTheLdbFolderNothingIsCreatedAndRowsAreRefusedAloud) {
    std::filesystem::remove(ldb());
    open_local_bill();
    EXPECT_FALSE(std::filesystem::exists(ldb()));
    EXPECT_EQ(query_bill_summary({}), "-1||");

    set_option(true);
    expect_messages(1);
    add_local_bill_row(bill_row("微信", kAccount, kToday, "成功", "3"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kFailedRow);
    EXPECT_EQ(messages[0].extra_width, 0);
    EXPECT_FALSE(std::filesystem::exists(ldb()));
}

TEST_F(BillBookTest, AFileThatIsNotOursStaysByteForByteAndTheBookStaysClosed) {
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"text_file", [&] { write_file(book(), "收银记录\r\n2024-05-15,12.5\r\n"); }},
        {"other_database",
         [&] { make_sqlite_file(book(), "CREATE TABLE t(x); INSERT INTO t VALUES(1);"); }},
        {"damaged_book",
         [&] { write_file(book(), std::string(bill_store_template()).substr(0, 4096)); }},
    };
    set_option(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        close_local_bill();
        std::filesystem::remove_all(ldb());
        std::filesystem::create_directory(ldb());
        c.make();
        const auto before = file_bytes(book());

        open_local_bill();
        EXPECT_EQ(query_bill_summary({}), "-1||");
        messages.clear();
        expect_messages(1);
        add_local_bill_row(bill_row("微信", kAccount, kToday, "成功", "3"));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kFailedRow);

        EXPECT_EQ(file_bytes(book()), before);
        EXPECT_EQ(folder_names(ldb()), std::vector<std::string>{"xx.mdb"});
    }
}

// An empty file holds no row (an interrupted copy, a file a tool touched): the book is written in
// its place, and rows go in from the first payment on.
TEST_F(BillBookTest, AnEmptyFileBecomesAWorkingBook) {
    write_file(book(), "");
    set_option(true);
    open_local_bill();
    EXPECT_EQ(file_bytes(book()), std::string(bill_store_template()));
    EXPECT_EQ(query_bill_summary({}), "0||");

    add_local_bill_row(bill_row("微信", kAccount, kToday, "成功", "12.5"));  // no message armed
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(stored_rows(book()).size(), 1u);
    EXPECT_EQ(query_bill_summary({}), "1|12.5|0");
}

TEST_F(BillBookTest, RowsGoInOnlyWhileTheOptionIsTickedAndKeepEveryCharacter) {
    open_local_bill();
    add_local_bill_row(
        bill_row("微信", kAccount, kToday, "成功", "1"));  // unticked: nothing, silently
    EXPECT_TRUE(stored_rows(book()).empty());

    set_option(true);
    LocalBillRow row = bill_row("微信", kAccount, kToday, "成功", "12.5");
    row.payer = "张三's 店😀(oABC'\"x)";
    row.remark = "支付成功\r\n第二行";
    add_local_bill_row(row);
    const auto rows = stored_rows(book());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_EQ(rows[0].cells[3], kAccount);
    EXPECT_EQ(rows[0].cells[7], row.payer);
    EXPECT_EQ(rows[0].cells[11], row.remark);
    EXPECT_EQ(query_bill_summary({{BillColumn::Payer, row.payer}}), "1|12.5|0");
}

// Each case: the 金额 and 优惠 texts of the selected rows in 编号 order, and the summary.
struct SummaryCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string summary;
};

const SummaryCase kSummaries[] = {
    {"no_row", {}, "0||"},
    {"tenths_add_up_exactly", {{"0.1", "0"}, {"0.2", "0"}, {"0.3", "0"}}, "3|0.6|0"},
    {"no_trailing_zeros", {{"12", "0.5"}, {"0.5", "0"}}, "2|12.5|0.5"},
    {"non_numbers_count_as_zero_but_count",
     {{"abc", ""}, {"12元", "x"}, {" 3.5", "0.25"}},
     "3|15.5|0.25"},
    {"half_a_cent_rounds_up", {{"1.005", "0"}}, "1|1.01|0"},
    {"rounded_at_every_row", {{"0.004", "0"}, {"0.004", "0"}, {"0.004", "0"}}, "3|0|0"},
    {"negative_amounts", {{"5", "0"}, {"-1.25", "0"}}, "2|3.75|0"},
    // Past 13 digits the held text drops digits, and the next row starts from the text.
    {"large_sum_keeps_its_text", {{"123456789012.34", "0"}, {"0.04", "0"}}, "2|123456789012.3|0"},
    {"large_sum_other_order", {{"0.04", "0"}, {"123456789012.34", "0"}}, "2|123456789012.4|0"},
};

TEST_F(BillBookTest, SummariesAddRowByRowInNumberOrder) {
    open_local_bill();
    std::vector<LocalBillRow> rows;
    for (const SummaryCase& c : kSummaries) {
        for (const auto& [amount, discount] : c.rows) {
            rows.push_back(bill_row("微信", c.name, kToday, "成功", amount, discount));
            rows.push_back(bill_row("微信", "noise", kToday, "成功", "1000", "1"));
        }
    }
    store_rows(book(), rows);
    for (const SummaryCase& c : kSummaries)
        EXPECT_EQ(query_bill_summary(shop_filter(c.name)), c.summary) << c.name;
}

TEST_F(BillBookTest, TheBookNotOpenSummarisesAsMinusOne) {
    write_bill_store_template(book());  // there, but never opened this run
    EXPECT_EQ(query_bill_summary({}), "-1||");
    const auto summaries = summarise_bills({}, {{}, {{BillColumn::State, "成功"}}});
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[1].text(), "-1||");
}

TEST_F(BillBookTest, EventsAreHandledWhileALargeBookIsSummed) {
    open_local_bill();
    std::vector<LocalBillRow> rows(30000, bill_row("微信", kAccount, kToday, "成功", "0.01"));
    store_rows(book(), rows);
    set_option(true);

    // A payment finishing while the summary runs: its row goes in and its own summary runs inside.
    std::string inner;
    rt->post_to_ui([&] {
        add_local_bill_row(bill_row("微信", kAccount, kToday, "成功", "5"));
        inner = query_bill_summary({});
    });
    EXPECT_EQ(query_bill_summary({}), "30000|300|0");
    EXPECT_EQ(inner, "30001|305|0");
    EXPECT_EQ(query_bill_summary({}), "30001|305|0");
}

}  // namespace
}  // namespace corvanta::testing
