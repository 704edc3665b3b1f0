// The statistics kept from one refresh to the next: whatever happens to the book in between, the
// figures are those a fresh read of the whole book gives at that moment.
#include <array>
#include <filesystem>
#include <random>

#include "records/bill_book.h"
#include "records/bill_stats.h"
#include "shared/shared_state.h"
#include "test_bill_fixture.h"

namespace corvanta::testing {
namespace {

constexpr const char* kYesterday = "20240514";
constexpr const char* kTomorrow = "20240516";

// The same ten figures from a fresh read of the whole book, each from its own summary.
std::vector<std::string> fresh(BillChannel channel) {
    const BillCondition api{BillColumn::Api, channel == BillChannel::Wechat ? "微信" : "支付宝"};
    const BillCondition shop{BillColumn::Shop, shared_state().shop.account};
    const BillCondition paid{BillColumn::State, "成功"};
    const BillCondition refunded{BillColumn::State, "退款"};
    const BillCondition today{BillColumn::Date, shared_state().shop.business_date};
    std::vector<std::string> out;
    for (const BillFilter& day : {BillFilter{}, BillFilter{today}}) {
        BillFilter all = {api, shop};
        all.insert(all.end(), day.begin(), day.end());
        BillFilter with_paid = all, with_refunded = all;
        with_paid.push_back(paid);
        with_refunded.push_back(refunded);
        const BillSummary a = summarise_bills(all, {{}}).front();
        const BillSummary p = summarise_bills(with_paid, {{}}).front();
        const BillSummary r = summarise_bills(with_refunded, {{}}).front();
        auto sum = [](const BillSummary& s) { return s.amount_sum.empty() ? "0" : s.amount_sum; };
        for (const std::string& text : {std::to_string(a.count), std::to_string(p.count), sum(p),
                                        std::to_string(r.count), sum(r)})
            out.push_back(text);
    }
    return out;
}

class KeptFiguresTest : public BillBookTest {
  protected:
    void expect_fresh(BillChannel channel, const std::string& where) {
        EXPECT_EQ(texts(channel_figures(channel)), fresh(channel))
            << where << (channel == BillChannel::Wechat ? " 微信" : " 支付宝");
    }

    // Random rows of the shops, days, states and channels the figures tell apart, amounts mostly
    // with fen, some the running sum has to round or cannot read.
    class RandomRows {
      public:
        explicit RandomRows(unsigned seed) : gen_(seed) {}

        unsigned below(unsigned n) { return static_cast<unsigned>(gen_() % n); }

        std::string amount() {
            switch (below(12)) {
                case 0:
                    return "1.005";
                case 1:
                    return "0.333";
                case 2:
                    return "abc";
                case 3:
                    return "";
                case 4:
                    return "-" + std::to_string(below(100)) + ".5";
                case 5:
                    return "99999999999.99";
                default:
                    return std::to_string(below(1000)) + "." + std::to_string(10 + below(90));
            }
        }

        LocalBillRow row() {
            static const char* const apis[] = {"微信", "支付宝", "微信", "支付宝", "百度"};
            static const char* const shops[] = {kAccount, "other", "o'brien"};
            static const char* const days[] = {kToday, kYesterday, kTomorrow};
            static const char* const states[] = {"成功", "成功", "退款", "失败", "未知"};
            return bill_row(apis[below(5)], shops[below(3)], days[below(3)], states[below(5)],
                            amount(), below(4) ? "0" : "0.5");
        }

        std::vector<LocalBillRow> rows(unsigned count) {
            std::vector<LocalBillRow> out;
            for (unsigned i = 0; i < count; ++i) out.push_back(row());
            return out;
        }

      private:
        std::mt19937 gen_;
    };
};

// What may happen to the book, and to the shop's day, between two refreshes. Writes "elsewhere"
// go through their own SQLite connection, as another program (or a copy of this one) would.
TEST_F(KeptFiguresTest, RandomBooksAndEventsGiveTheFiguresOfAFreshRead) {
    set_option(true);
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomRows random(seed);
        std::filesystem::remove(book());
        shared_state().shop.account = kAccount;
        shared_state().shop.business_date = kToday;
        open_local_bill();
        store_rows(book(), random.rows(random.below(400)));
        bool trigger = false, far_end = false;

        for (int step = 0; step < 250; ++step) {
            std::string what;
            switch (random.below(16)) {
                case 0:
                case 1:
                case 2:
                case 3:
                    what = "booked";
                    add_local_bill_row(random.row());
                    break;
                case 4:
                    what = "several booked";
                    for (unsigned i = 0, n = 2 + random.below(4); i < n; ++i)
                        add_local_bill_row(random.row());
                    break;
                case 5:
                    what = "rows added elsewhere";
                    store_rows(book(), random.rows(1 + random.below(3)));
                    break;
                case 6:
                    // An outcome arriving for a row booked 未知.
                    what = "an unknown outcome settled elsewhere";
                    make_sqlite_file(
                        book(), "UPDATE local_bill SET 状态 = '" +
                                    std::string(random.below(2) ? "成功" : "失败") + "', 金额 = '" +
                                    random.amount() +
                                    "' WHERE 编号 = (SELECT 编号 FROM local_bill WHERE 状态 = "
                                    "'未知' LIMIT 1 OFFSET " +
                                    std::to_string(random.below(3)) + ")");
                    break;
                case 7:
                    // The next row booked here takes the number of the row removed.
                    what = "the last row removed elsewhere";
                    make_sqlite_file(book(),
                                     "DELETE FROM local_bill WHERE 编号 = (SELECT max(编号) "
                                     "FROM local_bill)");
                    break;
                case 8:
                    what = "the business day changed";
                    shared_state().shop.business_date =
                        std::array{kToday, kYesterday, kTomorrow}[random.below(3)];
                    break;
                case 9:
                    what = "another shop signed in";
                    shared_state().shop.account =
                        std::array{kAccount, "other", kAccount}[random.below(3)];
                    break;
                case 10:
                    what = "the book opened again";
                    close_local_bill();
                    open_local_bill();
                    break;
                case 11: {
                    // While it is there, every row booked here also changes an older row: its
                    // cells, or its number, moved past the new row's.
                    const bool moves = random.below(2);
                    what = trigger ? "trigger dropped"
                           : moves ? "moving trigger made"
                                   : "trigger made";
                    make_sqlite_file(
                        book(), trigger ? "DROP TRIGGER settle"
                                : moves ? "CREATE TRIGGER settle AFTER INSERT ON local_bill "
                                          "WHEN new.编号 < 1000000000 BEGIN "
                                          "UPDATE local_bill SET 编号 = new.编号 + 1 WHERE 编号 = "
                                          "(SELECT min(编号) FROM local_bill); END"
                                        : "CREATE TRIGGER settle AFTER INSERT ON local_bill BEGIN "
                                          "UPDATE local_bill SET 金额 = '0.01', 状态 = '成功' "
                                          "WHERE 编号 = (SELECT min(编号) FROM local_bill); END");
                    trigger = !trigger;
                    break;
                }
                case 12:
                    // While a row is numbered at the very end, rows booked here take free numbers
                    // anywhere. Taken away again, with those rows, so that reads stay short.
                    what = far_end ? "the far end of the numbers cleared elsewhere"
                                   : "a row at the far end of the numbers";
                    make_sqlite_file(book(),
                                     far_end ? "DELETE FROM local_bill WHERE 编号 > 1000000000"
                                             : "INSERT INTO local_bill (编号, 日期, 店铺, 金额, "
                                               "状态, API) VALUES (9223372036854775807, "
                                               "'20240515', 'O''Brien', '7.77', '成功', '微信')");
                    far_end = !far_end;
                    break;
                default:
                    what = "nothing";
                    break;
            }
            // A grid not refreshed now meets all that happened since its last refresh.
            const std::string where = "step " + std::to_string(step) + " after " + what;
            if (random.below(4)) expect_fresh(BillChannel::Wechat, where);
            if (random.below(4)) expect_fresh(BillChannel::Alipay, where);
            if (HasFailure()) return;
        }
        close_local_bill();
    }
}

// A payment finishing while a refresh reads the whole book (its events handled between slices):
// each refresh shows the book as it stood when that refresh began, and the next one counts the row.
// Only rows booked here since are read then; anything written elsewhere has the whole book read.
TEST_F(KeptFiguresTest, ARowBookedDuringAWholeReadIsCountedOnceAndAfterwardsOnlyNewRowsAreRead) {
    open_local_bill();
    store_rows(book(), std::vector<LocalBillRow>(
                           30000, bill_row("微信", kAccount, kToday, "成功", "0.01")));
    set_option(true);

    std::vector<std::string> inner;
    rt->post_to_ui([&] {
        add_local_bill_row(bill_row("微信", kAccount, kToday, "成功", "5"));
        inner = texts(channel_figures(BillChannel::Wechat));
    });
    const std::vector<std::string> outer = texts(channel_figures(BillChannel::Wechat));
    EXPECT_EQ(outer, (std::vector<std::string>{"30000", "30000", "300", "0", "0", "30000", "30000",
                                               "300", "0", "0"}));
    EXPECT_EQ(inner, (std::vector<std::string>{"30001", "30001", "305", "0", "0", "30001", "30001",
                                               "305", "0", "0"}));

    // Whether a refresh read the whole book: only such a read handles events on its way.
    auto reads_whole_book = [&] {
        bool handled = false;
        rt->post_to_ui([&] { handled = true; });
        const std::vector<std::string> kept = texts(channel_figures(BillChannel::Wechat));
        const bool whole = handled;
        rt->do_events();
        EXPECT_EQ(kept, fresh(BillChannel::Wechat));
        return whole;
    };
    EXPECT_FALSE(reads_whole_book());
    add_local_bill_row(bill_row("微信", kAccount, kToday, "退款", "1.5"));
    EXPECT_FALSE(reads_whole_book());
    store_rows(book(), {bill_row("微信", kAccount, kToday, "成功", "2")});
    EXPECT_TRUE(reads_whole_book());
    EXPECT_FALSE(reads_whole_book());
    shared_state().shop.business_date = kYesterday;
    EXPECT_TRUE(reads_whole_book());
}

}  // namespace
}  // namespace corvanta::testing
