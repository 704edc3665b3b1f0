// One counter of the shared book's tests, in a process of its own: books ROWS payments into its
// local book at BOOK (made when missing), each row handed to the sender as the cashier window's
// booking hands it, then waits until the sender has every row in the shared book and prints
// "sent". A pass that fails (server away, connection cut) is followed by the next one, as the
// program's timer would start it; between them the process yields the processor for a moment.
//
//   shared_book_counter BOOK SENT CONNINFO COUNTER ROWS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/services/bill_store.h"
#include "records/shared_book_sender.h"

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const std::string book = argv[1];
    if (corvanta::bill_store_missing(book) && !corvanta::write_bill_store_template(book)) return 3;
    const auto store = corvanta::BillStore::open(book);
    if (!store) return 3;
    corvanta::SharedBookSender sender({argv[3], "", argv[4], book, argv[2]});
    const long long rows = std::atoll(argv[5]);
    for (long long i = 1; i <= rows; ++i) {
        corvanta::LocalBillRow row;
        row.kind = i % 3 ? "商户刷卡" : "用户扫码";
        row.date = "2024051" + std::to_string(i % 7);
        row.merchant = "收银 " + std::string(argv[4]);
        row.shop = "shop01";
        row.transaction_no = std::string(argv[4]) + "-" + std::to_string(i);
        row.order_no = std::to_string(i);
        row.amount = std::to_string(i % 500) + "." + std::to_string(i % 10) + "1";
        row.time = "2024-05-15 12:00:00";
        row.discount = i % 11 ? "0" : "0.5";
        row.state = i % 13 ? "成功" : "未知";
        row.remark = std::string(static_cast<std::size_t>(i % 37), 'r') + "\t'\\\n";
        row.api = i % 2 ? "微信" : "支付宝";
        if (!store->insert(row)) return 4;
        sender.rows_added();
    }
    while (!sender.wait_for_pass()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::puts("sent");
    return 0;
}
