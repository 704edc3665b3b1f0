#include "records/bill_exports.h"

#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/files.h"
#include "platform/services/workbook.h"
#include "records/bill_book.h"
#include "shared/program_files.h"
#include "shared/shared_routines.h"
#include "shared/shared_state.h"

namespace corvanta {
namespace {

bool g_export_under_way = false;

// Rows put into a workbook between two chances to handle events.
constexpr std::size_t kRowsBetweenEvents = 512;

// The columns of the workbook, in the book's table order.
constexpr std::array<BillColumn, 14> kColumns = {
    BillColumn::Number, BillColumn::Kind,          BillColumn::Date,     BillColumn::Merchant,
    BillColumn::Shop,   BillColumn::TransactionNo, BillColumn::OrderNo,  BillColumn::Amount,
    BillColumn::Payer,  BillColumn::Time,          BillColumn::Discount, BillColumn::State,
    BillColumn::Remark, BillColumn::Api,
};

const char* api_of(BillChannel channel) {
    return channel == BillChannel::Wechat ? "微信" : "支付宝";
}

// The rows of the scope on the channel; the check adds the shop.
BillFilter selection(BillChannel channel, BillExportScope scope) {
    BillFilter filter{{BillColumn::Api, api_of(channel)}};
    if (scope == BillExportScope::Today)
        filter.push_back({BillColumn::Date, shared_state().shop.business_date});
    if (scope == BillExportScope::Refunds) filter.push_back({BillColumn::State, "退款"});
    return filter;
}

std::string success_text(BillChannel channel, BillExportScope scope) {
    if (channel == BillChannel::Alipay) return "导出成功，默认导出目录为软件目录的logs\\zfb目录下";
    if (scope == BillExportScope::Refunds) return "导出成功，默认导出目录为软件目录的logs目录下";
    return "导出成功，默认导出目录为软件目录的logs\\wx目录下";
}

}  // namespace

ExportTurn::ExportTurn() : taken_(!g_export_under_way) {
    if (taken_) g_export_under_way = true;
}

ExportTurn::~ExportTurn() {
    if (taken_) g_export_under_way = false;
}

std::string bill_export_path(BillChannel channel, BillExportScope scope) {
    std::string file;
    switch (scope) {
        case BillExportScope::All:
            file = "all_logs.xls";
            break;
        case BillExportScope::Today:
            file = "logs_" + shared_state().shop.business_date + ".xls";
            break;
        case BillExportScope::Refunds:
            file = "refund_all_logs.xls";
            break;
    }
    return program_path(std::string(channel == BillChannel::Wechat ? "logs/wx/" : "logs/zfb/") +
                        file);
}

void export_bill_rows(BillChannel channel, BillExportScope scope) {
    const ExportTurn turn;
    if (!turn) return;
    const BillFilter rows = selection(channel, scope);
    BillFilter check = rows;
    check.push_back({BillColumn::Shop, shared_state().shop.account});
    if (summarise_bills(check, {{}}).front().count <= 0) {
        show_message("没有账单数据或未开启本地账单，无法导出");
        return;
    }

    const std::shared_ptr<BillStore> store = local_bill_store();
    std::vector<std::string> header;
    for (BillColumn column : kColumns) header.emplace_back(bill_column_name(column));
    const std::string path = bill_export_path(channel, scope);
    WorkbookWriter book(std::move(header), CellFormat::General, folder_of(path));
    // The book hands over a slice of rows at a time without a chance to handle events, which
    // are handled only between slices; the rows of a slice are put into the workbook after it, a
    // few hundred between two chances. The slice's cells lie end to end in one buffer, kept from
    // slice to slice.
    struct Cell {
        std::size_t at, size;
        bool value;
    };
    std::string slice_bytes;
    std::vector<Cell> slice;
    auto keep_row = [&slice, &slice_bytes](const BillCells& cells) {
        for (const std::optional<std::string_view>& cell : cells) {
            slice.push_back({slice_bytes.size(), cell ? cell->size() : 0, cell.has_value()});
            if (cell) slice_bytes += *cell;
        }
    };
    auto write_slice = [&book, &slice, &slice_bytes] {
        const auto text = [&](const Cell& cell) {
            return std::string_view(slice_bytes).substr(cell.at, cell.size);
        };
        for (std::size_t at = 0; at < slice.size(); at += kColumns.size()) {
            // The number stops at the first byte that is no digit, as strtoll would.
            long long number = 0;
            if (slice[at].value) {
                const std::string_view digits = text(slice[at]);
                std::from_chars(digits.data(), digits.data() + digits.size(), number);
            }
            book.number(static_cast<double>(number), CellFormat::General);
            for (std::size_t i = 1; i < kColumns.size(); ++i) {
                if (slice[at + i].value)
                    book.text(text(slice[at + i]), CellFormat::General);
                else
                    book.blank(CellFormat::General);
            }
            book.end_row();
            if ((at / kColumns.size() + 1) % kRowsBetweenEvents == 0) pump_events();
        }
        slice.clear();
        slice_bytes.clear();
        pump_events();
    };
    const bool read =
        store && store->scan(rows, {kColumns.begin(), kColumns.end()}, keep_row, write_slice);
    if (!read) {
        show_message("数据库连接失败");
        return;
    }
    write_slice();
    if (!book.save(path, pump_events)) {
        show_message("导出EXCEL失败");
        return;
    }
    show_message(success_text(channel, scope), "", 50);
}

}  // namespace corvanta
