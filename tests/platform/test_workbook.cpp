#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "platform/services/workbook.h"
#include "services_test_support.h"
#include "support/workbook_reader.h"

// The heap this test program holds, and the most it has held since the mark was last set: every
// operator new and delete of the program passes here.
namespace {
std::atomic<long long> g_heap_in_use{0};
std::atomic<long long> g_heap_peak{0};
}  // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const long long now = g_heap_in_use += static_cast<long long>(malloc_usable_size(p));
    for (long long peak = g_heap_peak;
         now > peak && !g_heap_peak.compare_exchange_weak(peak, now);) {
    }
    return p;
}

void operator delete(void* p) noexcept {
    if (p) g_heap_in_use -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    ::operator delete(p);
}

namespace corvanta {
namespace {

using test::read_bytes;
using test::read_workbook;
using test::read_workbooks;
using test::ScopedEnv;
using test::TempFolder;
using test::write_bytes;

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(WorkbookWriter, CellsComeBackAsWrittenWithTheirFormats) {
    TempFolder folder;
    const std::string path = folder / "cells.xls";
    const std::string long_text = repeat("长", 40000);
    // A surrogate pair that would straddle the cell's limit is left out whole.
    const std::string long_emoji = repeat("a", 32766) + "😀" + "b";
    {
        WorkbookWriter w({"编号", "订单号"}, CellFormat::Text);
        w.number(7, CellFormat::General);
        w.text("0012", CellFormat::Text);
        w.text("=1+1", CellFormat::Text);
        w.text("4200001234567890123456789012", CellFormat::General);
        w.blank(CellFormat::Text);
        w.text("Anna, \"面包\" 🍞", CellFormat::General);
        w.end_row();
        w.text(long_text, CellFormat::Text);
        w.text(long_emoji, CellFormat::Text);
        w.text(std::string("bad \xff byte"), CellFormat::Text);
        w.text("", CellFormat::General);
        w.end_row();
        w.end_row();  // an empty row
        w.number(-0.01, CellFormat::Text);
        ASSERT_TRUE(w.save(path));
    }
    const test::ReadWorkbook book = read_workbook(path);
    ASSERT_EQ(book.error, "");
    ASSERT_EQ(book.sheets.size(), 1u);
    const test::ReadSheet& s = book.sheets[0];
    EXPECT_EQ(s.name, "Sheet1");
    EXPECT_EQ(s.rows, 5);
    EXPECT_EQ(s.columns, 6);

    struct Expected {
        int row, column;
        const char* kind;
        const char* format;
        std::string value;
    };
    const Expected cells[] = {
        {0, 0, "text", "@", "编号"},
        {0, 1, "text", "@", "订单号"},
        {1, 0, "number", "General", "7.0"},
        {1, 1, "text", "@", "0012"},
        {1, 2, "text", "@", "=1+1"},
        {1, 3, "text", "General", "4200001234567890123456789012"},
        {1, 4, "blank", "@", "''"},
        {1, 5, "text", "General", "Anna, \"面包\" 🍞"},
        {2, 0, "text", "@", repeat("长", 32767)},
        {2, 1, "text", "@", repeat("a", 32766)},
        {2, 2, "text", "@", "bad \xef\xbf\xbd byte"},
        {2, 3, "text", "General", ""},
        {4, 0, "number", "@", "-0.01"},
    };
    for (const Expected& e : cells) {
        SCOPED_TRACE(std::to_string(e.row) + "," + std::to_string(e.column));
        const test::ReadCell& c = s.at(e.row, e.column);
        EXPECT_EQ(c.kind, e.kind);
        EXPECT_EQ(c.format, e.format);
        EXPECT_EQ(c.value, e.value);
    }
    EXPECT_GE(book.stream, 4096) << "a small workbook still leaves the container's small blocks";
}

// The shared string table goes on in CONTINUE records after 8224 bytes. A filler string ends a
// little before that limit, by every offset from 0 to 16 bytes, so the next string's header, its
// characters, its two-byte units and its surrogate pairs meet the limit at every place.
TEST(WorkbookWriter, StringsCrossingTheRecordLimitAtEveryOffsetReadBackWhole) {
    TempFolder folder;
    const std::vector<std::string> kinds = {
        repeat("x", 9000),         // one byte a character, longer than a record
        repeat("中", 5000),        // two bytes a character
        "a" + repeat("😀", 3000),   // pairs after one odd unit
        repeat("😀", 2500) + "尾",  // pairs from the first unit
        "",                        // a header alone
    };
    std::vector<std::string> paths;
    std::vector<std::vector<std::string>> expected;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        for (std::size_t shift = 0; shift <= 16; ++shift) {
            // SST body: 8 bytes of counts, then the filler's 3-byte header and its characters.
            const std::string filler(8224 - 8 - 3 - shift, 'f');
            std::vector<std::string> texts = {filler, kinds[k], "after",
                                              kinds[k] + repeat("2", 99)};
            WorkbookWriter w({}, CellFormat::General);
            for (const std::string& t : texts) {
                w.text(t, CellFormat::General);
                w.end_row();
            }
            paths.push_back(folder / ("shift" + std::to_string(k) + "_" + std::to_string(shift)));
            ASSERT_TRUE(w.save(paths.back()));
            expected.push_back(texts);
        }
    }
    const std::vector<test::ReadWorkbook> books = read_workbooks(paths);
    ASSERT_EQ(books.size(), paths.size());
    for (std::size_t i = 0; i < books.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        ASSERT_EQ(books[i].error, "");
        EXPECT_LE(books[i].max_body, 8224);
        EXPECT_GE(books[i].continues, 1);
        EXPECT_EQ(books[i].sst_unique, 4);
        for (int r = 0; r < 4; ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(books[i].sheets[0].at(r + 1, 0).value, expected[i][r]);
        }
    }
}

TEST(WorkbookWriter, TheStringTableCountsEveryTextCellAndEachDistinctTextOnce) {
    TempFolder folder;
    const std::string path = folder / "counts.xls";
    {
        WorkbookWriter w({"店铺", "状态"}, CellFormat::Text);
        for (int i = 0; i < 3000; ++i) {
            w.text("shop" + std::to_string(i % 7), CellFormat::Text);
            w.text(i % 2 ? "成功" : "店铺", CellFormat::Text);  // one repeats a title
            w.number(i, CellFormat::General);                   // numbers are not strings
            w.end_row();
        }
        // Texts met again while the string table grows: each is one text.
        for (int i = 0; i < 5000; ++i) {
            w.text("u" + std::to_string(i), CellFormat::Text);
            w.text("u" + std::to_string(i / 2), CellFormat::Text);
            w.end_row();
        }
        // Bytes that are no UTF-8 read as U+FFFD, the same text as U+FFFD itself; texts equal up
        // to the cell's limit are one text once cut.
        w.text("\xff", CellFormat::Text);
        w.text("\xef\xbf\xbd", CellFormat::Text);
        w.text(repeat("z", 32767) + "1", CellFormat::Text);
        w.text(repeat("z", 32767) + "2", CellFormat::Text);
        w.end_row();
        ASSERT_TRUE(w.save(path));
    }
    const test::ReadWorkbook book = read_workbook(path, 2);
    ASSERT_EQ(book.error, "");
    EXPECT_EQ(book.sst_total, 2 + 3000 * 2 + 5000 * 2 + 4);
    EXPECT_EQ(book.sst_unique, 7 + 3 + 5000 + 1 + 1);  // shops, 店铺 状态 成功, u's, U+FFFD, z's
    const test::ReadSheet& s = book.sheets[0];
    EXPECT_EQ(s.at(8000, 0).value, "u4999");
    EXPECT_EQ(s.at(8000, 1).value, "u2499");
    EXPECT_EQ(s.at(8001, 0).value, s.at(8001, 1).value);
    EXPECT_EQ(s.at(8001, 2).value, s.at(8001, 3).value);
}

// A sheet holds 65,536 rows: the header and 65,535 more. The next row starts Sheet2 with the
// header again; rows are never wrapped or lost.
TEST(WorkbookWriter, RowsPastTheSheetLimitGoOnTheNextSheetAfterTheHeader) {
    TempFolder folder;
    const std::vector<std::int64_t> counts = {65535, 65536, 65537, 0};
    std::vector<std::string> paths;
    for (std::int64_t n : counts) {
        WorkbookWriter w({"编号", "备注"}, CellFormat::General);
        for (std::int64_t i = 1; i <= n; ++i) {
            w.number(static_cast<double>(i), CellFormat::General);
            w.text(i % 3 ? "" : "r" + std::to_string(i), CellFormat::General);
            w.end_row();
        }
        EXPECT_EQ(w.rows(), n);
        paths.push_back(folder / ("rows" + std::to_string(n) + ".xls"));
        ASSERT_TRUE(w.save(paths.back()));
    }
    const std::vector<test::ReadWorkbook> books = read_workbooks(paths, 2);
    struct Sheets {
        std::vector<int> rows;
        std::vector<std::string> last_number;
    };
    const Sheets expected[] = {
        {{65536}, {"65535.0"}},
        {{65536, 2}, {"65535.0", "65536.0"}},
        {{65536, 3}, {"65535.0", "65537.0"}},
        {{1}, {}},
    };
    for (std::size_t b = 0; b < books.size(); ++b) {
        SCOPED_TRACE(paths[b]);
        ASSERT_EQ(books[b].error, "");
        ASSERT_EQ(books[b].sheets.size(), expected[b].rows.size());
        for (std::size_t s = 0; s < books[b].sheets.size(); ++s) {
            const test::ReadSheet& sheet = books[b].sheets[s];
            EXPECT_EQ(sheet.name, "Sheet" + std::to_string(s + 1));
            EXPECT_EQ(sheet.rows, expected[b].rows[s]);
            EXPECT_EQ(sheet.row_texts(0), (std::vector<std::string>{"编号", "备注"}));
            if (sheet.rows > 1) {
                EXPECT_EQ(sheet.at(sheet.rows - 1, 0).value, expected[b].last_number[s]);
                if (s > 0) {
                    EXPECT_EQ(sheet.at(1, 0).value, "65536.0") << "continues in order";
                }
            }
        }
    }
}

// Texts are found again only among those met lately, in a table that is emptied when full. Over
// many rows of new texts it is emptied again and again: every cell still reads back as written,
// on every sheet, and a text that repeats is stored once for each time the table was emptied,
// not once for each cell.
TEST(WorkbookWriter, EveryTextReadsBackAfterTheLookUpWasEmptiedManyTimes) {
    TempFolder folder;
    const std::string path = folder / "many.xls";
    constexpr int kRows = 150000;
    // Row i (from 1): a text never seen before, one of five, one of a thousand, and in the first
    // and the last row the same text.
    const auto row_texts = [](int i) {
        return std::vector<std::string>{
            "4200001234" + std::to_string(100000000000000000LL + i),
            "r" + std::to_string(i % 5),
            i == 1 || i == kRows ? "首尾" : "x" + std::to_string(i % 1000),
        };
    };
    {
        WorkbookWriter w({"交易号", "状态", "备注"}, CellFormat::Text);
        for (int i = 1; i <= kRows; ++i) {
            for (const std::string& text : row_texts(i)) w.text(text, CellFormat::Text);
            w.end_row();
        }
        ASSERT_TRUE(w.save(path));
    }
    const test::ReadWorkbook book = read_workbook(path, 40);
    ASSERT_EQ(book.error, "");
    EXPECT_EQ(book.sst_total, 3 * 3 + 3LL * kRows);
    EXPECT_GT(book.sst_unique, kRows);
    EXPECT_LT(book.sst_unique, kRows + kRows / 10) << "repeated texts are stored again and again";
    ASSERT_EQ(book.sheets.size(), 3u);
    int first = 1;  // the row number of each sheet's first row after the header
    for (const test::ReadSheet& sheet : book.sheets) {
        SCOPED_TRACE(sheet.name);
        EXPECT_EQ(sheet.row_texts(0), (std::vector<std::string>{"交易号", "状态", "备注"}));
        for (const auto& [where, cell] : sheet.cells) {
            if (where.first == 0) continue;
            EXPECT_EQ(cell.value, row_texts(first + where.first - 1).at(where.second))
                << "row " << where.first << ", column " << where.second;
        }
        first += sheet.rows - 1;
    }
    EXPECT_EQ(first, kRows + 1);
}

// A workbook of many rows takes the memory of one of a few: the cells and the string table wait
// in temporary files, and the look-up of texts has a fixed size. Rows of texts never seen before
// are the worst case; the heap's highest mark while the rows go in and while the workbook is
// saved is the same for 50,000 of them as for 250,000.
TEST(WorkbookWriter, ItsMemoryDoesNotGrowWithTheRows) {
    TempFolder folder;
    // The spools' files go under this test's own folder.
    const ScopedEnv runtime_folder("XDG_RUNTIME_DIR", folder.path());
    const auto heap_for = [&](int rows) {
        const long long before = g_heap_in_use;
        g_heap_peak = before;
        {
            WorkbookWriter w({"编号", "交易号", "状态"}, CellFormat::General);
            for (int i = 0; i < rows; ++i) {
                w.number(i, CellFormat::General);
                w.text("4200001234" + std::to_string(100000000000000000LL + i),
                       CellFormat::General);
                w.text(i % 20 ? "成功" : "退款", CellFormat::General);
                w.end_row();
            }
            EXPECT_TRUE(w.save(folder / ("rows" + std::to_string(rows) + ".xls")));
        }
        return g_heap_peak - before;
    };
    const long long few = heap_for(50000);
    const long long many = heap_for(250000);
    EXPECT_LT(many, few + 512 * 1024)
        << few << " bytes for 50,000 rows, " << many << " for 250,000";
    EXPECT_LT(many, 8 * 1024 * 1024);
}

// The rows wait in unnamed files in the folder the workbook goes to, which has room for it, not
// in the private temporary folder, which may be memory. Unnamed, they show only among the
// process's open files.
TEST(WorkbookWriter, RowsWaitInTheFolderGivenInFilesWithoutANameAndLeaveNothing) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "private");
    std::filesystem::create_directory(folder / "out");
    const ScopedEnv runtime_folder("XDG_RUNTIME_DIR", folder / "private");
    const auto open_files_under = [](const std::string& prefix) {
        int found = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code unreadable;
            const std::string target = std::filesystem::read_symlink(e.path(), unreadable);
            if (!unreadable && target.rfind(prefix, 0) == 0) ++found;
        }
        return found;
    };
    WorkbookWriter w({"交易号"}, CellFormat::Text, folder / "out");
    for (int i = 0; i < 50000; ++i) {
        w.text("4200001234" + std::to_string(100000000000000000LL + i), CellFormat::Text);
        w.end_row();
    }
    EXPECT_EQ(open_files_under(folder / "out/"), 2) << "the cells and the string table";
    EXPECT_EQ(open_files_under(folder / "private/"), 0);
    ASSERT_TRUE(w.save(folder / "out/rows.xls"));
    EXPECT_EQ(read_workbook(folder / "out/rows.xls", 1).sheets.at(0).at(50000, 0).value,
              "4200001234100000000000049999");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out", "private", "rows.xls"}));
}

TEST(WorkbookWriter, AFailedSaveLeavesWhatWasThereAndALinkIsReplacedNotFollowed) {
    TempFolder folder;
    WorkbookWriter w({"a"}, CellFormat::Text);
    w.text("b", CellFormat::Text);
    w.end_row();

    EXPECT_FALSE(w.save(folder / "missing/folder.xls"));

    std::filesystem::create_directory(folder / "locked");
    write_bytes(folder / "locked/old.xls", "old");
    ::chmod((folder / "locked").c_str(), 0500);
    if (::access((folder / "locked").c_str(), W_OK) != 0) {  // root may write anyway
        EXPECT_FALSE(w.save(folder / "locked/old.xls"));
        EXPECT_EQ(read_bytes(folder / "locked/old.xls"), "old");
    }
    ::chmod((folder / "locked").c_str(), 0700);

    write_bytes(folder / "target", "elsewhere");
    std::filesystem::create_symlink(folder / "target", folder / "link.xls");
    ASSERT_TRUE(w.save(folder / "link.xls"));
    EXPECT_EQ(read_bytes(folder / "target"), "elsewhere");
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "link.xls"));
    EXPECT_EQ(read_workbook(folder / "link.xls").sheets.at(0).at(1, 0).value, "b");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.xls", "locked", "target"}))
        << "no temporary file is left behind";
}

}  // namespace
}  // namespace corvanta
