// The shared bill book on a PostgreSQL server of the bench's own (made and started as the tests
// make theirs), in three measures:
//
//   shared_book_bench booking ROUNDS PAYMENTS  a payment's booking (add_local_bill_row, as the end
//                                              of a payment calls it) with and without a shared
//                                              book set, the two taking turns round by round:
//                                              PAYMENTS back to back, then PAYMENTS spaced as at a
//                                              till (the sender's pass over before the next);
//                                              medians and their ratios
//   shared_book_bench sender ROWS RUNS         a fresh sender sending a book of ROWS rows, from
//                                              its start to the last row committed, against
//                                              `psql \copy` of the same rows (CSV) into a table of
//                                              the same columns and indexes, RUNS times in turn,
//                                              each into an empty table; medians, rows per second
//                                              and the ratio of the rates
//   shared_book_bench stats COUNTERS ROWS      the shop-wide figures of both channels (the twelve
//                                              sums the two grids show) over COUNTERS x ROWS rows
//                                              made on the server, against psql computing the same
//                                              sums with one query per channel (\timing, and the
//                                              whole process); then one more payment sent and the
//                                              figures read again, as after each payment
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "names/cashier_window.h"
#include "payments/page_statistics.h"
#include "platform/services/ini_file.h"
#include "platform/services/shared_book.h"
#include "records/bill_book.h"
#include "records/bill_stats.h"
#include "records/shared_book.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"
#include "support/postgres_server.h"
#include "timed_runtime.h"

namespace {

using corvanta::bench::Clock;
using corvanta::bench::ms_between;
using corvanta::bench::TimedRuntime;

// Every bench row carries this shop and day. The booking and stats set-ups sign in with them, and
// the psql statistics queries filter on them.
constexpr const char* kAccount = "shop01";
constexpr const char* kDay = "20240515";

// Takes the middle of a sorted copy, or the mean of the two middle values for an even count. The
// five stats runs give the third smallest.
double median_of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times.size() % 2 ? times[times.size() / 2]
                            : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
}

// Builds the i-th payment from i alone, so the SQLite fill and the CSV of the sender get identical
// rows, and each i has its own transaction and order number. For i = 9: amount "10.19" (1 + 9 %
// 300 = 10, 10 + 9 % 90 = 19), discount "0" (9 % 7 is not 0), state 退款 (9 % 10 == 9), api 支付宝
// (odd).
corvanta::LocalBillRow payment_row(long long i) {
    corvanta::LocalBillRow row;
    row.kind = "商户刷卡";
    row.date = kDay;
    row.merchant = "测试商户";
    row.shop = kAccount;
    row.transaction_no = "4200000000" + std::to_string(i);
    row.order_no = std::string(kAccount) + "-bench-" + std::to_string(i);
    row.amount = std::to_string(1 + i % 300) + "." + std::to_string(10 + i % 90);
    row.payer = "顾客(openid)";
    row.time = "2024-05-15 12:00:00";
    row.discount = i % 7 ? "0" : "0.5";
    row.state = i % 10 == 9 ? "退款" : "成功";
    row.remark = "支付成功";
    row.api = i % 2 ? "支付宝" : "微信";
    return row;
}

// The psql client that time_psql runs, at a fixed path.
std::string psql() {
    return "/usr/bin/psql";
}

// psql's own timer for COMMAND (milliseconds, the sum of what \timing prints) and the wall time
// of the whole process.
std::pair<double, double> time_psql(const std::string& conninfo, const std::string& command,
                                    const std::string& folder) {
    // \timing comes first so psql prints a "Time: " line after each statement. The script file in
    // folder is overwritten on each call.
    const std::string script = folder + "/psql.sql";
    std::ofstream(script) << "\\timing on\n" << command << "\n";
    const std::string out = folder + "/psql.out";
    const auto start = Clock::now();
    // -X skips the user's startup file, -q quiets other output, and ON_ERROR_STOP makes a failing
    // statement end psql with a nonzero status. stdout and stderr both go to the out file, which
    // is then scanned.
    const std::string line = psql() + " -X -q -v ON_ERROR_STOP=1 -d '" + conninfo + "' -f " +
                             script + " >" + out + " 2>&1";
    // Any failure ends the whole benchmark with 1 and leaves the output file in place.
    if (std::system(line.c_str()) != 0) {
        std::fprintf(stderr, "psql failed, see %s\n", out.c_str());
        std::exit(1);
    }
    // The wall time spans the process from start to exit, so it includes psql starting and
    // connecting, which the timer lines leave out.
    const double wall = ms_between(start, Clock::now());
    double timed = 0;
    std::ifstream in(out);
    // Adds the leading number of each line that begins with "Time: ", and atof stops at " ms". For
    // example, "Time: 12.5 ms" and "Time: 3.1 ms" give 15.6. Because rfind is anchored at 0, the
    // word elsewhere in a line does not count.
    for (std::string l; std::getline(in, l);)
        if (l.rfind("Time: ", 0) == 0) timed += std::atof(l.c_str() + 6);
    return {timed, wall};
}

// Runs sql on a connection of its own, closed afterwards. A result that is neither a completed
// command nor rows ends the benchmark with 1. With several statements in one string, PQexec
// returns the last one's result.
void exec(const std::string& conninfo, const std::string& sql) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s\n", PQerrorMessage(c));
        std::exit(1);
    }
    PQclear(r);
    PQfinish(c);
}

// --- booking --------------------------------------------------------------------------------

int booking(int rounds, int payments) {
    using namespace corvanta;
    // One server serves every round and both modes.
    test::PostgresServer server;
    if (!server.ok()) {
        std::fprintf(stderr, "%s\n", server.why().c_str());
        return 1;
    }
    std::vector<double> with, without, spaced_with, spaced_without;
    for (int round = 0; round < rounds; ++round) {
        // Within a round, local only goes first and shared second, so the two take turns and a
        // drift in the machine's load falls on both.
        for (const bool shared : {false, true}) {
            const std::string folder =
                std::filesystem::temp_directory_path() /
                ("shared-book-bench-" + std::to_string(round) + (shared ? "-shared" : "-local"));
            // Each round and mode gets its own temporary folder, emptied first so nothing left
            // from an earlier run is in the book.
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder + "/ldb");
            // Only the shared mode writes a config, naming the server's conninfo and a counter
            // name. The two modes differ in this file alone.
            if (shared)
                ini_write_all(folder + "/config_p.ini", "程序配置",
                              {{"共享账单库", server.conninfo()}, {"收款台名称", "bench"}});
            TimedRuntime rt;
            rt.set_program_folder(folder);
            set_runtime(&rt);
            create_shared_state();
            shared_state().shop.account = kAccount;
            shared_state().shop.business_date = kDay;
            Window& cashier = rt.load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr,
                                             attach_statistics_buttons);
            cashier[names::cashier::kLocalBill].set_checked(true);
            open_local_bill();
            // Back to back, the sender working beside the next bookings; then spaced as at a
            // till, where a payment takes longer than the sender's pass (its end awaited, not
            // timed).
            std::vector<double> times, spaced_times;
            // Makes 2 × payments bookings: the first half is timed back to back, the second half
            // spaced.
            for (int i = 0; i < 2 * payments; ++i) {
                // Row numbers continue across rounds, and both modes of a round use the same ones.
                // For example, with payments = 100, round index 1 uses 200 to 399.
                const LocalBillRow row = payment_row(2 * round * payments + i);
                const auto start = Clock::now();
                add_local_bill_row(row);
                (i < payments ? times : spaced_times).push_back(ms_between(start, Clock::now()));
                if (i >= payments && shared) shared_book_sender()->wait_for_pass();
            }
            // A last wait lets the sender finish before the book closes. If it does not, this is
            // only reported, and the round's times still count.
            if (shared && !shared_book_sender()->wait_for_pass())
                std::fprintf(stderr, "the sender did not finish: %s\n",
                             shared_book_sender()->status().error.c_str());
            close_local_bill();
            release_shared_state();
            set_runtime(nullptr);
            // The folder is removed only after the book is closed and the runtime unset.
            std::filesystem::remove_all(folder);
            (shared ? with : without).push_back(median_of(times));
            (shared ? spaced_with : spaced_without).push_back(median_of(spaced_times));
            std::printf("round %d %s: median booking %.3f ms back to back, %.3f ms spaced\n",
                        round + 1, shared ? "with the shared book" : "local only", median_of(times),
                        median_of(spaced_times));
        }
    }
    // Each figure is a median of the per-round medians. A ratio is shared over local: 0.55 ms
    // against 0.50 ms gives 1.100.
    const double a = median_of(with), b = median_of(without);
    const double c = median_of(spaced_with), d = median_of(spaced_without);
    std::printf("median booking back to back, local only: %.3f ms\n", b);
    std::printf("median booking back to back, with the shared book: %.3f ms\n", a);
    std::printf("ratio back to back: %.3f\n", a / b);
    std::printf("median booking spaced, local only: %.3f ms\n", d);
    std::printf("median booking spaced, with the shared book: %.3f ms\n", c);
    std::printf("ratio spaced: %.3f\n", c / d);
    return 0;
}

// --- sender ---------------------------------------------------------------------------------

std::string csv_cell(const std::string& text) {
    // Every cell is quoted and each inner quote doubled, as CSV reads it: a"b becomes "a""b".
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

int sender(long long rows, int runs) {
    using namespace corvanta;
    test::PostgresServer server;
    if (!server.ok()) {
        std::fprintf(stderr, "%s\n", server.why().c_str());
        return 1;
    }
    // Uses one fixed folder, emptied first. It holds the SQLite book, the CSV, sent.db and the
    // psql files.
    const std::string folder = std::filesystem::temp_directory_path() / "shared-book-sender";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string book = folder + "/xx.mdb";
    // The book starts from the empty template and is filled straight through SQLite, not through
    // the program's booking.
    write_bill_store_template(book);
    {
        // Filled in one transaction (the set-up is not measured).
        sqlite3* db = nullptr;
        sqlite3_open(book.c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO local_bill (类型, 日期, 商户, 店铺, 交易号, 订单号, 金额, "
                           "账号, 时间, 优惠, 状态, 备注, API) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &insert, nullptr);
        for (long long i = 0; i < rows; ++i) {
            const LocalBillRow r = payment_row(i);
            int k = 1;
            // The thirteen cells are bound in the order of the INSERT's column list.
            for (const std::string* cell :
                 {&r.kind, &r.date, &r.merchant, &r.shop, &r.transaction_no, &r.order_no, &r.amount,
                  &r.payer, &r.time, &r.discount, &r.state, &r.remark, &r.api})
                sqlite3_bind_text(insert, k++, cell->c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            // The reset lets the one prepared statement run again with the next row's bindings.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // The same rows as CSV, in the columns of the shared book.
    const std::string csv = folder + "/rows.csv";
    {
        std::ofstream out(csv);
        for (long long i = 0; i < rows; ++i) {
            const LocalBillRow r = payment_row(i);
            // Each CSV line starts with seven values for the shared book's own columns: counter
            // "bench", number i + 1, version 1, digest 0, seq i + 1, and both cents 0. The
            // thirteen row cells follow, in the order of the \copy column list below.
            out << "bench," << i + 1 << ",1,0," << i + 1 << ",0,0";
            for (const std::string* cell :
                 {&r.kind, &r.date, &r.merchant, &r.shop, &r.transaction_no, &r.order_no, &r.amount,
                  &r.payer, &r.time, &r.discount, &r.state, &r.remark, &r.api})
                out << "," << csv_cell(*cell);
            out << "\n";
        }
    }
    std::string error;
    // Connects once before the runs, and an error text ends the benchmark with 1.
    if (!SharedBookServer::connect(server.conninfo(), "", "bench", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Each run into an empty book, the two taking turns.
    std::vector<double> ours, copied;
    for (int run = 0; run < runs; ++run) {
        // Before each run the shared table is emptied and copied is made again LIKE it INCLUDING
        // ALL, so both start empty with the same columns and indexes. sent.db is removed so the
        // new sender starts without it.
        exec(server.conninfo(),
             "TRUNCATE corvanta_shared_book.bill; DROP TABLE IF EXISTS copied; "
             "CREATE TABLE copied (LIKE corvanta_shared_book.bill INCLUDING ALL)");
        std::filesystem::remove(folder + "/sent.db");
        const auto start = Clock::now();
        {
            // The sender is made, awaited to the end of its pass and destroyed inside the timed
            // span, so its teardown counts too.
            SharedBookSender s({server.conninfo(), "", "bench", book, folder + "/sent.db"});
            if (!s.wait_for_pass()) {
                std::fprintf(stderr, "%s\n", s.status().error.c_str());
                return 1;
            }
        }
        ours.push_back(ms_between(start, Clock::now()));
        // Only psql's whole-process time is compared, not its own timer.
        copied.push_back(
            time_psql(
                server.conninfo(),
                "\\copy copied (counter, number, version, digest, seq, amount_cents, "
                "discount_cents, kind, date, merchant, shop, transaction_no, order_no, amount, "
                "payer, time, discount, state, remark, api) FROM '" +
                    csv + "' WITH (FORMAT csv)",
                folder)
                .second);
        std::printf("run %d: sender %.0f ms, psql \\copy %.0f ms\n", run + 1, ours.back(),
                    copied.back());
    }
    const double a = median_of(ours), b = median_of(copied);
    std::printf("rows: %lld\n", rows);
    // Rates come from the medians: 100000 rows in 2000 ms give 50000 rows/s. A final ratio b / a
    // above 1 means the sender beat \copy.
    std::printf("median sender: %.0f ms, %.0f rows/s\n", a, rows / a * 1000);
    std::printf("median psql \\copy (whole process): %.0f ms, %.0f rows/s\n", b, rows / b * 1000);
    std::printf("sender's rate against psql \\copy: %.2fx\n", b / a);
    std::filesystem::remove_all(folder);
    return 0;
}

// --- shop-wide statistics -------------------------------------------------------------------

// The sums the two grids show for one channel, as one query that psql runs.
std::string channel_query(const char* api) {
    // Each filter gives three columns: the count, the amount cents and the discount cents. Sums
    // over no rows are coalesced to 0.
    auto sums = [](const std::string& where) {
        const std::string f = " FILTER (WHERE " + where + ")";
        return "count(*)" + f + ", coalesce(sum(amount_cents)" + f +
               ", 0), coalesce(sum(discount_cents)" + f + ", 0)";
    };
    // Six filters give 18 columns: all rows, successful, refunded, then the same three for kDay
    // alone. One api and kAccount's shop are picked, and the closing ';' lets two queries share a
    // script.
    return "SELECT " + sums("true") + ", " + sums("state = '成功'") + ", " +
           sums("state = '退款'") + ", " + sums("date = '" + std::string(kDay) + "'") + ", " +
           sums("date = '" + std::string(kDay) + "' AND state = '成功'") + ", " +
           sums("date = '" + std::string(kDay) + "' AND state = '退款'") +
           " FROM corvanta_shared_book.bill WHERE api = '" + api + "' AND shop = '" + kAccount +
           "';";
}

int stats(int counters, long long rows) {
    using namespace corvanta;
    test::PostgresServer server;
    if (!server.ok()) {
        std::fprintf(stderr, "%s\n", server.why().c_str());
        return 1;
    }
    const std::string folder = std::filesystem::temp_directory_path() / "shared-book-stats";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/ldb");
    std::string error;
    if (!SharedBookServer::connect(server.conninfo(), "", "bench", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The rows made on the server itself: 8 shops, 30 days, two channels, every state.
    const auto made = Clock::now();
    // Makes counters × rows rows, one for each pair of c and n. For n = 9: counter c with number
    // 9, shop02 (9 % 8 + 1), day 20240510, amount_cents 109, discount 0, state 退款, api 支付宝. Only n
    // with n % 8 == 0 land in kAccount's shop.
    exec(
        server.conninfo(),
        "INSERT INTO corvanta_shared_book.bill (counter, number, version, digest, seq, "
        "amount_cents, discount_cents, kind, date, merchant, shop, transaction_no, order_no, "
        "amount, payer, time, discount, state, remark, api) SELECT 'counter' || c, n, 1, 0, "
        "nextval('corvanta_shared_book.bill_seq'), 100 + (n % 30000), (n % 7 = 0)::int * 50, "
        "'商户刷卡', '202405' || lpad((1 + n % 30)::text, 2, '0'), '测试商户', 'shop0' || (n % "
        "8 + 1), '4200' || n, 'o' || n, ((100 + n % 30000) / 100.0)::text, '顾客', "
        "'2024-05-15 12:00:00', CASE WHEN n % 7 = 0 THEN '0.5' ELSE '0' END, CASE n % 10 WHEN 9 "
        "THEN '退款' WHEN 8 THEN '未知' ELSE '成功' END, '支付成功', CASE n % 2 WHEN 0 THEN '微信' "
        "ELSE '支付宝' END FROM generate_series(1, " +
            std::to_string(counters) + ") c, generate_series(1, " + std::to_string(rows) + ") n");
    // VACUUM ANALYZE refreshes the planner's statistics on the loaded table; its time is part of
    // the "made" figure.
    exec(server.conninfo(), "VACUUM ANALYZE corvanta_shared_book.bill");
    std::printf("%d counters x %lld rows made in %.0f s\n", counters, rows,
                ms_between(made, Clock::now()) / 1000);

    // The cashier window of one more counter, the shop signed in, its grids over the shared book.
    ini_write_all(folder + "/config_p.ini", "程序配置",
                  {{"共享账单库", server.conninfo()}, {"收款台名称", "bench"}});
    TimedRuntime rt;
    rt.set_program_folder(folder);
    set_runtime(&rt);
    create_shared_state();
    shared_state().shop.account = kAccount;
    shared_state().shop.business_date = kDay;
    Window& cashier = rt.load_window(forms::cashier_window(), WindowLoad::Modeless, nullptr,
                                     attach_statistics_buttons);
    cashier[names::cashier::kLocalBill].set_checked(true);
    open_local_bill();
    // A first full pass of the sender is awaited before anything is timed.
    shared_book_sender()->wait_for_pass();

    std::vector<double> ours, psql_timed, psql_wall, after_payment;
    // Five runs, a fixed count.
    for (int run = 0; run < 5; ++run) {
        // A fresh read each time: the kept sums start over with a new link.
        close_local_bill();
        open_local_bill();
        shared_book_sender()->wait_for_pass();
        // ours times both channels' shop-wide figures together. Figures that are not shop-wide are
        // only reported.
        auto start = Clock::now();
        const ChannelFigures w = channel_figures(BillChannel::Wechat, FiguresScope::Shop);
        const ChannelFigures a = channel_figures(BillChannel::Alipay, FiguresScope::Shop);
        ours.push_back(ms_between(start, Clock::now()));
        if (!w.shop_wide || !a.shop_wide) std::fprintf(stderr, "the figures were not shop-wide\n");
        // psql runs both channel queries in one script. timed is the sum of their two Time lines.
        const auto [timed, wall] = time_psql(
            server.conninfo(), channel_query("微信") + "\n" + channel_query("支付宝"), folder);
        psql_timed.push_back(timed);
        psql_wall.push_back(wall);

        // The new payment's api follows run's parity (even: 微信), and the channel timed afterwards
        // follows it too, so the figures read are those of the channel just booked.
        add_local_bill_row(payment_row(run));
        shared_book_sender()->wait_for_pass();
        start = Clock::now();
        channel_figures(run % 2 ? BillChannel::Alipay : BillChannel::Wechat, FiguresScope::Shop);
        after_payment.push_back(ms_between(start, Clock::now()));
        std::printf(
            "run %d: ours %.0f ms, psql %.0f ms (process %.0f ms), after a payment %.2f ms\n",
            run + 1, ours.back(), timed, wall, after_payment.back());
    }
    std::printf("median shop-wide figures of both channels: %.0f ms\n", median_of(ours));
    std::printf("median psql, the same sums: %.0f ms (whole process %.0f ms)\n",
                median_of(psql_timed), median_of(psql_wall));
    // A ratio above 1 means the figures took longer than psql's timer.
    std::printf("ratio to psql's timer: %.2f\n", median_of(ours) / median_of(psql_timed));
    std::printf("median figures after one more payment: %.2f ms\n", median_of(after_payment));
    close_local_bill();
    release_shared_state();
    set_runtime(nullptr);
    std::filesystem::remove_all(folder);
    return 0;
}

}  // namespace

// Each mode takes exactly two numbers after its name, read with atoi or atoll. Any other form
// prints the usage and exits 2.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "booking")
        return booking(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()));
    if (args.size() == 3 && args[0] == "sender")
        return sender(std::atoll(args[1].c_str()), std::atoi(args[2].c_str()));
    if (args.size() == 3 && args[0] == "stats")
        return stats(std::atoi(args[1].c_str()), std::atoll(args[2].c_str()));
    std::fprintf(stderr,
                 "usage: shared_book_bench booking ROUNDS PAYMENTS\n"
                 "       shared_book_bench sender ROWS RUNS\n"
                 "       shared_book_bench stats COUNTERS ROWS\n");
    return 2;
}
