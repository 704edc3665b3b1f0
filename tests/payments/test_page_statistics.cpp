// The statistics grids of the WeChat and Alipay pages, from the local bill book.
#include <random>

#include "names/cashier_window.h"
#include "payments/page_statistics.h"
#include "records/bill_book.h"
#include "records/test_bill_fixture.h"

namespace corvanta::testing {
namespace {

// A day before kToday, for rows that count only in the all-days column.
constexpr const char* kYesterday = "20240514";

class BillStatsTest : public BillBookTest {
  protected:
    void attach_handlers(Window& cashier) override { attach_statistics_buttons(cashier); }

    /// The ten figures of a page's grid, in their order.
    std::vector<std::string> grid(const names::cashier::PaymentPage& page) {
        std::vector<std::string> texts;
        for (const char* figure : page.figures) texts.push_back(cashier()[figure].text());
        return texts;
    }
    std::vector<std::string> wechat() { return grid(names::cashier::kWechatPage); }
    std::vector<std::string> alipay() { return grid(names::cashier::kAlipayPage); }
    static std::vector<std::string> figures(const names::cashier::PaymentPage& page) {
        return {page.figures.begin(), page.figures.end()};
    }

    // The text of figures no handler has written yet.
    const std::vector<std::string> kUntouched = std::vector<std::string>(10, "Null");
};

TEST_F(BillStatsTest, GridsCountTheShopsRowsOfTheirOwnChannel) {
    open_local_bill();
    store_rows(book(), {
                           bill_row("微信", kAccount, kToday, "成功", "12.5"),
                           bill_row("微信", kAccount, kYesterday, "退款", "2"),
                           // Other accounts, one differing only in case, and the other channel.
                           bill_row("微信", "o'brien", kToday, "成功", "100"),
                           bill_row("微信", "O'Brien ", kToday, "退款", "100"),
                           bill_row("支付宝", kAccount, kToday, "成功", "7", "1"),
                           bill_row("支付宝", kAccount, kToday, "退款", "1"),
                           bill_row("支付宝", kAccount, kToday, "失败", "0"),
                           bill_row("支付宝", kAccount, kYesterday, "未知", "0"),
                           bill_row("支付宝", kAccount, kYesterday, "成功", "3.25"),
                           bill_row("支付宝", "other", kToday, "成功", "50"),
                       });
    set_option(true);

    std::vector<std::string> written;
    for (const auto* page : {&names::cashier::kWechatPage, &names::cashier::kAlipayPage}) {
        for (const std::string name : page->figures)
            cashier()[name].on_change = [&written, name] { written.push_back(name); };
    }

    click(names::cashier::kWechatPage.refresh_statistics);
    // All days: 2 rows, 1 paid of 12.5, 1 refund of 2. Today: 1 row, 1 paid of 12.5, no refund.
    // The "o'brien" rows are left out, since the account must match exactly, case and trailing
    // space included.
    EXPECT_EQ(wechat(),
              (std::vector<std::string>{"2", "1", "12.5", "1", "2", "1", "1", "12.5", "0", "0"}));
    EXPECT_EQ(alipay(), kUntouched);
    // Only the clicked page's ten figures are written, each once, in grid order.
    EXPECT_EQ(written, figures(names::cashier::kWechatPage));

    written.clear();
    click(names::cashier::kAlipayPage.refresh_statistics);
    EXPECT_EQ(alipay(),
              (std::vector<std::string>{"5", "2", "10.25", "1", "1", "3", "1", "7", "1", "1"}));
    EXPECT_EQ(written, figures(names::cashier::kAlipayPage));
}

TEST_F(BillStatsTest, AnEmptyBookShowsZerosAndAClosedBookMinusOne) {
    set_option(true);
    show_bill_statistics(BillChannel::Wechat);  // never opened
    // With the book never opened, each count reads -1 and each sum reads 0.
    EXPECT_EQ(wechat(),
              (std::vector<std::string>{"-1", "-1", "0", "-1", "0", "-1", "-1", "0", "-1", "0"}));

    open_local_bill();
    show_bill_statistics(BillChannel::Wechat);
    show_bill_statistics(BillChannel::Alipay);
    // An opened but empty book gives 0 in every figure.
    EXPECT_EQ(wechat(), std::vector<std::string>(10, "0"));
    EXPECT_EQ(alipay(), std::vector<std::string>(10, "0"));
}

TEST_F(BillStatsTest, WithTheOptionOffNothingChanges) {
    open_local_bill();
    store_rows(book(), {bill_row("微信", kAccount, kToday, "成功", "1")});
    show_bill_statistics(BillChannel::Wechat);
    click(names::cashier::kAlipayPage.refresh_statistics);
    // With the option off, neither the direct call nor the button writes any figure.
    EXPECT_EQ(wechat(), kUntouched);
    EXPECT_EQ(alipay(), kUntouched);
}

// One read feeds all six figures of a grid; each must be what its own summary of the book says.
TEST_F(BillStatsTest, EveryFigureIsWhatItsOwnSummarySays) {
    open_local_bill();
    // A fixed seed keeps the 20000 rows the same on every run. The amounts include texts that are
    // not numbers, an empty text, a huge value and sub-cent values.
    std::mt19937 gen(20240515);
    const char* accounts[] = {kAccount, "other"};
    const char* days[] = {kToday, kYesterday, "20240101"};
    const char* states[] = {"成功", "退款", "失败", "未知"};
    const char* amounts[] = {"0.01", "0.1", "1.005", "12.5", "99999999999.99", "abc", "", "0.333"};
    std::vector<LocalBillRow> rows;
    for (int i = 0; i < 20000; ++i)
        rows.push_back(bill_row(gen() % 2 ? "微信" : "支付宝", accounts[gen() % 2], days[gen() % 3],
                                states[gen() % 4], amounts[gen() % 8], amounts[gen() % 8]));
    store_rows(book(), rows);
    set_option(true);
    show_bill_statistics(BillChannel::Wechat);
    show_bill_statistics(BillChannel::Alipay);

    const BillCondition paid{BillColumn::State, "成功"};
    const BillCondition refunded{BillColumn::State, "退款"};
    const BillCondition today{BillColumn::Date, kToday};
    for (const auto& [channel, page] : {std::pair<std::string, const names::cashier::PaymentPage*>{
                                            "微信", &names::cashier::kWechatPage},
                                        {"支付宝", &names::cashier::kAlipayPage}}) {
        SCOPED_TRACE(channel);
        const BillCondition api{BillColumn::Api, channel};
        const BillCondition shop{BillColumn::Shop, kAccount};
        const BillFilter queries[] = {
            {api, shop},        {api, shop, paid},        {api, shop, refunded},
            {api, shop, today}, {api, shop, today, paid}, {api, shop, today, refunded},
        };
        std::vector<std::string> expected;
        for (int column = 0; column < 2; ++column) {
            auto part = [&](int query, int element) {
                // Each summary begins "count|sum|". An empty sum is shown as "0".
                const std::string summary = query_bill_summary(queries[3 * column + query]);
                const std::size_t bar = summary.find('|');
                if (element == 0) return summary.substr(0, bar);
                const std::string sum =
                    summary.substr(bar + 1, summary.find('|', bar + 1) - bar - 1);
                return sum.empty() ? std::string("0") : sum;
            };
            // Per column: row count, then paid count and sum, then refund count and sum. Column 0
            // uses queries 0–2 (all days) and column 1 uses queries 3–5 (today).
            for (const auto& [query, element] : {std::pair{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 1}})
                expected.push_back(part(query, element));
        }
        EXPECT_EQ(grid(*page), expected);
        // A non-zero count shows the random rows did reach this shop's grid.
        EXPECT_NE(expected[0], "0");
    }
}

}  // namespace
}  // namespace corvanta::testing
