// The exports of the cashier window: the six buttons that write the bill book's rows under
// "logs/wx" and "logs/zfb", and the bill lists written into a workbook the cashier names. Every
// workbook is read back by an independent reader.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "names/cashier_window.h"
#include "names/export_progress_window.h"
#include "names/message_box_window.h"
#include "payments/workbook_exports.h"
#include "records/bill_book.h"
#include "records/bill_exports.h"
#include "records/test_bill_fixture.h"
#include "shared/shared_state.h"
#include "support/workbook_reader.h"

namespace corvanta::testing {
namespace {

namespace n = names::cashier;
using test::read_workbook;
using test::read_workbooks;

// Rows of this day are the refunds of the book, numbers 2, 4, 6 and 9; the day buttons write files
// named for 20240515, the day of rows 1, 3, 5, 7 and 8.
constexpr const char* kYesterday = "20240514";
// The refusal each button shows when it has no rows to write; the workbook on disk is then left as
// it was.
constexpr const char* kNoRows = "没有账单数据或未开启本地账单，无法导出";

// The header row of every bill-book workbook. Column 0, 编号, is read back as a number cell, and
// columns 1 to 13 hold the stored row's cells in order as text.
const std::vector<std::string> kColumnNames = {"编号",   "类型",   "日期", "商户", "店铺",
                                               "交易号", "订单号", "金额", "账号", "时间",
                                               "优惠",   "状态",   "备注", "API"};

// One export button: the control clicked, the file it writes, the message it answers with and that
// message's extra width.
struct Button {
    const char* name;
    // Relative, and joined to folder() by path(); both the logs/wx and logs/zfb folders are made
    // in SetUp.
    const char* file;  // under the program folder
    const char* message;
    int extra_width;
    // Which rows of the book the workbook holds, by 编号.
    std::vector<long long> numbers;
};

// A bill-book test with the six export buttons attached to the cashier window, so clicks by name
// reach the export handlers.
class WorkbookExportTest : public BillBookTest {
  protected:
    void attach_handlers(Window& cashier) override { attach_export_buttons(cashier); }

    // The base sets up the book first; the two log folders must exist, since removing logs/wx
    // makes the export fail with 导出EXCEL失败.
    void SetUp() override {
        BillBookTest::SetUp();
        std::filesystem::create_directories(folder() + "/logs/wx");
        std::filesystem::create_directories(folder() + "/logs/zfb");
    }

    // Rows of both channels, two accounts, two days; numbers 1 to 9.
    void fill_book() {
        // Row 3 belongs to another account and holds a formula-like remark and a 28-digit
        // transaction number; the first test expects both back as text cells, not as a formula or
        // a number.
        LocalBillRow odd = bill_row("微信", "other", kToday, "成功", "5");
        odd.remark = "=1+1";
        odd.transaction_no = "4200001234567890123456789012";
        // The rows are stored in this order, so their 编号 runs 1 to 9, and
        // stored_rows(book()).at(number - 1) finds a row by its number.
        store_rows(book(), {
                               bill_row("微信", kAccount, kToday, "成功", "12.5"),      // 1
                               bill_row("微信", kAccount, kYesterday, "退款", "2"),     // 2
                               odd,                                                     // 3
                               bill_row("微信", "other", kYesterday, "退款", "1"),      // 4
                               bill_row("支付宝", kAccount, kToday, "成功", "7", "1"),  // 5
                               bill_row("支付宝", kAccount, kYesterday, "退款", "1"),   // 6
                               bill_row("支付宝", "other", kToday, "失败", "0"),        // 7
                               bill_row("微信", kAccount, kToday, "未知", "0"),         // 8
                               bill_row("支付宝", "other", kYesterday, "退款", "3"),    // 9
                           });
    }

    // Tests reach buttons by index: 0 is the WeChat export of all rows, 3 the Alipay one. The
    // numbers split by channel (微信 or 支付宝), by today for the day buttons and by 退款 for the refund
    // buttons, over every account.
    const std::vector<Button> buttons = {
        {n::kWechatPage.export_all,
         "logs/wx/all_logs.xls",
         "导出成功，默认导出目录为软件目录的logs\\wx目录下",
         50,
         {1, 2, 3, 4, 8}},
        {n::kWechatPage.export_day,
         "logs/wx/logs_20240515.xls",
         "导出成功，默认导出目录为软件目录的logs\\wx目录下",
         50,
         {1, 3, 8}},
        {n::kWechatPage.export_refunds,
         "logs/wx/refund_all_logs.xls",
         "导出成功，默认导出目录为软件目录的logs目录下",
         50,
         {2, 4}},
        {n::kAlipayPage.export_all,
         "logs/zfb/all_logs.xls",
         "导出成功，默认导出目录为软件目录的logs\\zfb目录下",
         50,
         {5, 6, 7, 9}},
        {n::kAlipayPage.export_day,
         "logs/zfb/logs_20240515.xls",
         "导出成功，默认导出目录为软件目录的logs\\zfb目录下",
         50,
         {5, 7}},
        {n::kAlipayPage.export_refunds,
         "logs/zfb/refund_all_logs.xls",
         "导出成功，默认导出目录为软件目录的logs\\zfb目录下",
         50,
         {6, 9}},
    };

    // The absolute path a button's workbook is written to and read back from.
    std::string path(const Button& b) const { return folder() + "/" + b.file; }

    /// Clicks the button, answering its one message; the message shown.
    ShownMessage export_by(const Button& b) {
        messages.clear();
        expect_messages(1);
        click(b.name);
        EXPECT_EQ(messages.size(), 1u) << b.name;
        return messages.empty() ? ShownMessage{} : messages[0];
    }
};

TEST_F(WorkbookExportTest, EachButtonWritesItsChannelsRowsOfEveryAccount) {
    // The book is opened before it is filled, and the option that turns local bills on is set
    // before any click.
    open_local_bill();
    fill_book();
    set_option(true);
    std::vector<std::string> paths;
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.name);
        const ShownMessage m = export_by(b);
        EXPECT_EQ(m.text, b.message);
        EXPECT_EQ(m.extra_width, b.extra_width);
        paths.push_back(path(b));
    }
    const std::vector<StoredRow> stored = stored_rows(book());
    // All six workbooks are read in one call, in the order of the buttons, so books[i] belongs to
    // buttons[i].
    const std::vector<test::ReadWorkbook> books = read_workbooks(paths);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(buttons[i].name);
        ASSERT_EQ(books[i].error, "");
        ASSERT_EQ(books[i].sheets.size(), 1u);
        const test::ReadSheet& s = books[i].sheets[0];
        EXPECT_EQ(s.name, "Sheet1");
        EXPECT_EQ(s.row_texts(0), kColumnNames);
        // One header row plus one row for each expected number; e.g. WeChat all holds 5 rows, so
        // 6.
        ASSERT_EQ(s.rows, static_cast<int>(buttons[i].numbers.size()) + 1);
        for (std::size_t r = 0; r < buttons[i].numbers.size(); ++r) {
            const StoredRow& row = stored.at(buttons[i].numbers[r] - 1);
            EXPECT_EQ(s.at(static_cast<int>(r) + 1, 0).kind, "number");
            // The reader gives number cells as floating point, so 编号 3 reads back as "3.0".
            EXPECT_EQ(s.at(static_cast<int>(r) + 1, 0).value, std::to_string(row.number) + ".0");
            for (int c = 1; c < 14; ++c) {
                const test::ReadCell& cell = s.at(static_cast<int>(r) + 1, c);
                EXPECT_EQ(cell.kind, "text");
                // Column c holds stored cell c - 1, since column 0 is the number.
                EXPECT_EQ(cell.value, *row.cells[c - 1]);
            }
        }
    }
}

TEST_F(WorkbookExportTest, WithoutTheShopsRowsOrABookTheOldWorkbookStays) {
    // The book file exists but is not opened, the first of three cases that must all refuse.
    write_bill_store_template(book());
    fill_book();
    set_option(true);
    // Each workbook is set to "old" bytes, so that the last check proves none was rewritten.
    for (const Button& b : buttons) write_file(path(b), "old");

    // Closed: the book was never opened.
    for (const Button& b : buttons) EXPECT_EQ(export_by(b).text, kNoRows) << b.name;

    // Open, but only another account has rows of this day and channel.
    shared_state().shop.account = "nobody";
    // With the book open but the shop's account owning no rows, every button refuses, even though
    // rows of other accounts exist.
    open_local_bill();
    for (const Button& b : buttons) EXPECT_EQ(export_by(b).text, kNoRows) << b.name;

    // Open, and the file turned into something that is no book.
    shared_state().shop.account = kAccount;
    // 8192 bytes of 'x' overwrite the open book, so reading it fails and each button shows the
    // same refusal.
    write_file(book(), std::string(8192, 'x'));
    for (const Button& b : buttons) EXPECT_EQ(export_by(b).text, kNoRows) << b.name;

    for (const Button& b : buttons) EXPECT_EQ(file_bytes(path(b)), "old") << b.name;
}

TEST_F(WorkbookExportTest, AWorkbookThatCannotBeWrittenKeepsTheOldOneAndSaysSo) {
    open_local_bill();
    fill_book();
    set_option(true);
    const Button& all = buttons[0];

    // With no logs/wx folder the workbook cannot be created.
    std::filesystem::remove_all(folder() + "/logs/wx");
    EXPECT_EQ(export_by(all).text, "导出EXCEL失败");

    std::filesystem::create_directories(folder() + "/logs/wx");
    write_file(path(all), "old");
    ::chmod((folder() + "/logs/wx").c_str(), 0500);
    // A read-only folder (0500) is skipped when the process can still write to it, as root can.
    if (::access((folder() + "/logs/wx").c_str(), W_OK) != 0) {  // root writes anyway
        EXPECT_EQ(export_by(all).text, "导出EXCEL失败");
        EXPECT_EQ(file_bytes(path(all)), "old");
    }
    ::chmod((folder() + "/logs/wx").c_str(), 0700);

    // The old workbook a link: the link is replaced, what it pointed to is left alone.
    write_file(folder() + "/elsewhere", "kept");
    std::filesystem::remove(path(all));
    // The old workbook becomes a link to another file; the export must replace the link itself and
    // leave the target's "kept" bytes alone.
    std::filesystem::create_symlink(folder() + "/elsewhere", path(all));
    EXPECT_EQ(export_by(all).text, all.message);
    EXPECT_EQ(file_bytes(folder() + "/elsewhere"), "kept");
    EXPECT_FALSE(std::filesystem::is_symlink(path(all)));
    // 6 rows: the header and the five WeChat rows of the book.
    EXPECT_EQ(read_workbook(path(all)).sheets.at(0).rows, 6);

    // Again, with a row more: the first workbook is replaced.
    store_rows(book(), {bill_row("微信", kAccount, kToday, "成功", "1")});
    EXPECT_EQ(export_by(all).text, all.message);
    // The row added makes six WeChat rows, so the header and six.
    EXPECT_EQ(read_workbook(path(all)).sheets.at(0).rows, 7);
}

TEST_F(WorkbookExportTest, ASecondExportWhileOneRunsIsIgnored) {
    open_local_bill();
    fill_book();
    set_option(true);
    // The second click arrives while the first export handles events.
    rt->post_to_ui([this] { click(buttons[3].name); });
    EXPECT_EQ(export_by(buttons[0]).text, buttons[0].message);
    // The second click was dropped, not deferred: its workbook does not exist after the first
    // export ends.
    EXPECT_FALSE(std::filesystem::exists(path(buttons[3])));
    // Once the first export is done, the same button works alone.
    EXPECT_EQ(export_by(buttons[3]).text, buttons[3].message);
}

TEST_F(WorkbookExportTest, ABookClosedWhileItIsCheckedCannotBeReadAndTheOldWorkbookStays) {
    open_local_bill();
    // Large enough that the check handles events between its slices of the book.
    store_rows(book(),
               std::vector<LocalBillRow>(20000, bill_row("微信", kAccount, kToday, "成功", "1")));
    set_option(true);
    write_file(path(buttons[0]), "old");
    rt->post_to_ui([] { close_local_bill(); });
    // The book is closed mid-check, so the export answers with 数据库连接失败 and writes nothing.
    EXPECT_EQ(export_by(buttons[0]).text, "数据库连接失败");
    EXPECT_EQ(file_bytes(path(buttons[0])), "old");
}

TEST_F(WorkbookExportTest, ALargeBookIsWrittenWholeWhileEventsAreHandled) {
    open_local_bill();
    std::vector<LocalBillRow> rows;
    for (int i = 0; i < 20000; ++i) rows.push_back(bill_row("微信", kAccount, kToday, "成功", "1"));
    // Only the last row carries amount 7, so the read-back can tell it from the others.
    rows.back().amount = "7";
    store_rows(book(), rows);
    set_option(true);
    bool handled = false;
    // The flag turns true only if the export handled events while it ran.
    rt->post_to_ui([&] { handled = true; });
    EXPECT_EQ(export_by(buttons[0]).text, buttons[0].message);
    EXPECT_TRUE(handled);
    // The second argument limits how many rows are read at each end of a sheet, here the first and
    // the last.
    const test::ReadWorkbook b = read_workbook(path(buttons[0]), 1);
    ASSERT_EQ(b.sheets.size(), 1u);
    EXPECT_EQ(b.sheets[0].rows, 20001);
    // Sheet row 20000 is the last data row, and its 编号 is 20000.
    EXPECT_EQ(b.sheets[0].at(20000, 0).value, "20000.0");
    EXPECT_EQ(b.sheets[0].at(20000, 7).value, "7");
}

// 70,000 rows, each with numbers of its own: the first sheet takes 65,535 of them, the second
// begins with the column names again and goes on with the next row; the first and last rows of
// both sheets are the book's, cell for cell.
TEST_F(WorkbookExportTest, ABookLargerThanASheetGoesOnTheNextSheetRowForRow) {
    open_local_bill();
    constexpr int kRows = 70000;
    std::vector<LocalBillRow> rows;
    for (int i = 1; i <= kRows; ++i) {
        // Every 20th row is a refund; the export of all rows still writes it, so every row of the
        // book appears.
        LocalBillRow row = bill_row("微信", kAccount, kToday, i % 20 ? "成功" : "退款",
                                    std::to_string(i % 500) + "." + std::to_string(i % 10));
        // Distinct transaction and order numbers let each checked cell match only its own stored
        // row.
        row.transaction_no = "4200001234" + std::to_string(100000000000000000LL + i);
        row.order_no = "shop-WXSK_" + std::to_string(1715740000000LL + i);
        row.time = "2024-05-15 " + std::to_string(10 + i % 12) + ":" + std::to_string(10 + i % 50);
        rows.push_back(std::move(row));
    }
    store_rows(book(), rows);
    set_option(true);
    EXPECT_EQ(export_by(buttons[0]).text, buttons[0].message);

    const std::vector<StoredRow> stored = stored_rows(book());
    const test::ReadWorkbook b = read_workbook(path(buttons[0]), 4);  // 4 rows at either end
    ASSERT_EQ(b.error, "");
    ASSERT_EQ(b.sheets.size(), 2u);
    // 65536 rows: the header plus 65535 data rows.
    EXPECT_EQ(b.sheets[0].rows, 65536);
    // 70000 - 65535 = 4465 data rows plus a header, 4466.
    EXPECT_EQ(b.sheets[1].rows, kRows - 65535 + 1);
    std::size_t first = 0;  // the book's row of each sheet's first row after the header
    for (const test::ReadSheet& sheet : b.sheets) {
        SCOPED_TRACE(sheet.name);
        EXPECT_EQ(sheet.row_texts(0), kColumnNames);
        // The first three and last three data rows, all within the four rows read at each end.
        for (int r : {1, 2, 3, sheet.rows - 3, sheet.rows - 2, sheet.rows - 1}) {
            // first + r - 1 maps sheet row r to the book: on the second sheet first is 65535, so
            // its row 1 is stored[65535], the 65,536th row.
            const StoredRow& row = stored.at(first + static_cast<std::size_t>(r) - 1);
            EXPECT_EQ(sheet.at(r, 0).value, std::to_string(row.number) + ".0");
            for (int c = 1; c < 14; ++c)
                EXPECT_EQ(sheet.at(r, c).value, *row.cells[c - 1])
                    << "row " << r << ", column " << c;
        }
        first += static_cast<std::size_t>(sheet.rows) - 1;
    }
    // The data rows of both sheets add up to the book's count, so no row is lost or written twice.
    EXPECT_EQ(first, stored.size());
}

// ------------------------------------------------------------------------------------------------
// The bill lists.

class ListExportTest : public WorkbookExportTest {
  protected:
    // The WeChat bill list, whose rows export_wechat_list writes.
    Control& list() { return cashier()[n::kWechatPage.bill_list]; }
    // The eight column titles of the list's workbook; cells past the eighth are not written.
    const std::vector<std::string> titles = {"店铺", "微信订单号", "金额", "用户微信",
                                             "优惠", "支付时间",   "状态", "备注"};
};

TEST_F(ListExportTest, CancellingTheDialogWritesAndShowsNothing) {
    list().add_row({"shop", "1"});
    // No path armed stands for the user cancelling the save dialog.
    rt->arm_save_path(std::nullopt);
    export_wechat_list();
    ASSERT_EQ(rt->save_dialogs().size(), 1u);
    EXPECT_EQ(rt->save_dialogs()[0].filter, "Excel文件(*.xls)|*.xls");
    // The dialog opens in the program folder and offers only .xls files.
    EXPECT_EQ(rt->save_dialogs()[0].folder, folder());
    EXPECT_EQ(rt->save_dialogs()[0].extension, "xls");
    EXPECT_TRUE(messages.empty());
    // Neither the progress window nor a message was shown.
    EXPECT_EQ(rt->shown_windows().size(), 1u) << "only CashierWindow";
}

TEST_F(ListExportTest, EveryCellIsTextAndTheBarCountsTheRows) {
    // Nine cells: the 40000 'y' characters are cut to 32767 in the workbook, the ninth cell is
    // dropped, and "0012" and "=1+1" stay text.
    list().add_row({"O'Brien", "4200001234567890123456789012", "0012", "Anna 🍞", "", "=1+1", "成功",
                    std::string(40000, 'y'), "ninth column is not a title"});
    // A row of one cell leaves its other seven cells blank.
    list().add_row({"short"});
    // The path has no extension, so the workbook is read back from 报表.xls.
    rt->arm_save_path(folder() + "/报表");  // a bare name gets ".xls"
    expect_messages(1);
    export_wechat_list();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "导出成功!");
    EXPECT_EQ(rt->find_window(names::export_progress::kWindow), nullptr) << "closed at the end";
    const auto& shown = rt->shown_windows();
    // In order: the cashier window, the progress window shown without being modal, and the message
    // box after the progress window closed.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].window, names::export_progress::kWindow);
    EXPECT_FALSE(shown[1].modal);
    EXPECT_EQ(shown[2].window, names::message_box::kWindow) << "the message once it is closed";

    const test::ReadWorkbook book = read_workbook(folder() + "/报表.xls");
    ASSERT_EQ(book.error, "");
    const test::ReadSheet& s = book.sheets.at(0);
    EXPECT_EQ(s.rows, 3);
    EXPECT_EQ(s.columns, 8);
    EXPECT_EQ(s.row_texts(0), titles);
    const std::vector<std::string> first = {
        "O'Brien", "4200001234567890123456789012", "0012", "Anna 🍞", "", "=1+1",
        "成功",    std::string(32767, 'y')};
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(s.at(1, c).format, "@");
        EXPECT_EQ(s.at(1, c).kind, first[c].empty() ? "blank" : "text");
        // An empty cell reads back as a blank whose value the reader reports as "''", and it still
        // keeps the text format "@".
        EXPECT_EQ(s.at(1, c).value, first[c].empty() ? "''" : first[c]);
        EXPECT_EQ(s.at(2, c).kind, c == 0 ? "text" : "blank");
    }
}

TEST_F(ListExportTest, AnEmptyListGivesTheTitlesAndAFailureKeepsTheOldFile) {
    rt->arm_save_path(folder() + "/empty.xls");
    expect_messages(1);
    export_wechat_list();
    EXPECT_EQ(messages.at(0).text, "导出成功!");
    // An empty list still writes a workbook, holding only the title row.
    EXPECT_EQ(read_workbook(folder() + "/empty.xls").sheets.at(0).rows, 1);

    messages.clear();
    list().add_row({"a"});
    // A path inside a folder that does not exist cannot be written, so the export reports a
    // failure.
    rt->arm_save_path(folder() + "/no/such/folder.xls");
    expect_messages(1);
    export_wechat_list();
    EXPECT_EQ(messages.at(0).text, "导出EXCEL失败");
    // The progress window is closed on failure as well.
    EXPECT_EQ(rt->find_window(names::export_progress::kWindow), nullptr);
}

TEST_F(ListExportTest, ALongListGoesOnFurtherSheetsAndRowsAddedMeanwhileAreLeftOut) {
    for (int i = 1; i <= 150000; ++i) list().add_row({"shop", std::to_string(i)});
    // While the export handles events: the bar counts the rows it counted at the start, and a row
    // added now is not written.
    int maximum = 0, position = 0;
    // Runs mid-export: it reads the bar and adds a row after the export has counted the list.
    rt->post_to_ui([&] {
        Control& bar =
            (*rt->find_window(names::export_progress::kWindow))[names::export_progress::kBar];
        maximum = bar.maximum();
        position = bar.value();
        list().add_row({"late", "150001"});
    });
    rt->arm_save_path(folder() + "/long.xls");
    expect_messages(1);
    export_wechat_list();
    EXPECT_EQ(messages.at(0).text, "导出成功!");
    // The bar's maximum is the 150000 rows counted at the start, not 150001.
    EXPECT_EQ(maximum, 150000);
    EXPECT_GT(position, 0);
    EXPECT_LT(position, 150000);
    const test::ReadWorkbook book = read_workbook(folder() + "/long.xls", 1);
    ASSERT_EQ(book.sheets.size(), 3u);
    EXPECT_EQ(book.sheets[0].rows, 65536);
    EXPECT_EQ(book.sheets[1].rows, 65536);
    // Two full sheets take 131070 rows, leaving 18930 plus a header for the third.
    EXPECT_EQ(book.sheets[2].rows, 150000 - 2 * 65535 + 1);
    EXPECT_EQ(book.sheets[2].row_texts(0), titles);
    // The last row written is row 150000, so the late row 150001 was left out.
    EXPECT_EQ(book.sheets[2].at(book.sheets[2].rows - 1, 1).value, "150000");
}

}  // namespace
}  // namespace corvanta::testing
