// The second process of the bill book's crash test: opens the book at PATH, books rows whose order
// numbers count up from FIRST, and once each insert has returned writes that number as a line on
// standard output, until it is killed.
//
//   bill_writer PATH FIRST
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/services/bill_store.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const auto store = corvanta::BillStore::open(argv[1]);
    if (!store) return 3;
    for (long long number = std::atoll(argv[2]);; ++number) {
        corvanta::LocalBillRow row;
        row.kind = "商户刷卡";
        row.date = "20240515";
        row.shop = "shop01";
        row.order_no = std::to_string(number);
        // Rows of different sizes, so that pages fill and split at different moments.
        row.remark = std::string(static_cast<std::size_t>(number % 97) * 13, 'x');
        row.amount = "1";
        row.api = "微信";
        if (!store->insert(row)) return 4;
        const std::string line = row.order_no + "\n";
        if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return 5;
    }
}
