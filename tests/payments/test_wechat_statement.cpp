// The WeChat Pay statement of a past day, against the simulated merchant API: the request, the
// refusals, the statement laid into its list and the workbook read back by an independent reader.
#include <filesystem>

#include "names/cashier_window.h"
#include "names/export_progress_window.h"
#include "payments/wechat_statement.h"
#include "records/bill_exports.h"
#include "shared/exchange_guard.h"
#include "shared/shared_state.h"
#include "support/md5sum_witness.h"
#include "support/workbook_reader.h"
#include "test_wechat_fixture.h"

namespace corvanta::testing {
namespace {

namespace n = names::cashier;
using sandbox::wechat_statement;
using sandbox::wechat_statement_titles;

constexpr const char* kDownload = "pay/downloadbill";
constexpr const char* kYesterday = "20240514";

std::string fail_reply(const std::string& message) {
    return "<xml><return_code><![CDATA[FAIL]]></return_code><return_msg><![CDATA[" + message +
           "]]></return_msg></xml>";
}

class StatementTest : public WeChatPageTest {
  protected:
    void SetUp() override {
        WeChatPageTest::SetUp();
        attach_statement_button(cashier());
        box(n::kStatementDate).set_text("2024-05-14");
    }

    /// What the provider answers for a day from now on.
    void reply_for(const std::string& day, const std::string& reply) {
        sandbox::WeChatPayConfig config = wechat_pay->config();
        config.statements[day] = reply;
        wechat_pay->set_config(config);
    }

    void click_download() {
        box(n::kPages).set_value(0);
        ASSERT_TRUE(rt->click(box(n::kDownloadStatement)));
    }

    Control& statement_list() { return box(n::kStatementList); }

    std::vector<std::vector<std::string>> three_rows() {
        return sandbox::sample_statement_rows(kAppId, kMchId, kYesterday);
    }

    bool progress_shown() const {
        for (const auto& w : rt->shown_windows())
            if (w.window == names::export_progress::kWindow) return true;
        return false;
    }
};

TEST_F(StatementTest, ThePastDaysStatementBecomesAWorkbookOfTextCells) {
    reply_for(kYesterday, wechat_statement(three_rows()));
    rt->arm_save_path(folder + "/对账单");
    answer_messages();
    click_download();

    // The request: the six fields in order, unindented, signed over them with the API key.
    const std::vector<sandbox::WeChatPayCall> calls = posts(kDownload);
    ASSERT_EQ(calls.size(), 1u);
    const std::string nonce = calls[0].field("nonce_str");
    EXPECT_EQ(nonce.size(), 32u);
    const std::string signed_text = std::string("appid=") + kAppId + "&bill_date=" + kYesterday +
                                    "&bill_type=ALL&device_info=" + kAccount + "&mch_id=" + kMchId +
                                    "&nonce_str=" + nonce + "&key=" + kApiKey;
    EXPECT_EQ(calls[0].request.body,
              std::string("<xml>\r\n<appid>") + kAppId + "</appid>\r\n<bill_date>" + kYesterday +
                  "</bill_date>\r\n<bill_type>ALL</bill_type>\r\n<device_info>" + kAccount +
                  "</device_info>\r\n<mch_id>" + kMchId + "</mch_id>\r\n<nonce_str>" + nonce +
                  "</nonce_str>\r\n<sign>" + md5sum_upper(signed_text) + "</sign>\r\n</xml>");
    EXPECT_TRUE(calls[0].signature_valid);

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "导出成功!");
    EXPECT_TRUE(progress_shown());
    EXPECT_EQ(rt->find_window(names::export_progress::kWindow), nullptr);
    ASSERT_EQ(statement_list().rows().size(), 3u) << "the totals never reach the list";

    const test::ReadWorkbook book = test::read_workbook(folder + "/对账单.xls");
    ASSERT_EQ(book.error, "");
    const test::ReadSheet& s = book.sheets.at(0);
    EXPECT_EQ(s.rows, 4);
    EXPECT_EQ(s.columns, 24);
    EXPECT_EQ(s.row_texts(0), wechat_statement_titles());
    const auto rows = three_rows();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 24; ++c) {
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            const std::string field = rows[r][c];
            const bool dashed = field.empty() && (c == 4 || c == 18 || c == 19);
            const test::ReadCell& cell = s.at(r + 1, c);
            EXPECT_EQ(cell.format, "@");
            if (field.empty() && !dashed) {
                EXPECT_EQ(cell.kind, "blank");
            } else {
                EXPECT_EQ(cell.kind, "text");
                EXPECT_EQ(cell.value, dashed ? "-" : field);
            }
        }
    }
    EXPECT_EQ(s.at(1, 6).value, "1234567890123456789012345678") << "28 digits stay text";
}

TEST_F(StatementTest, TheBusinessDayAndLaterAreRefusedWithoutARequest) {
    for (const char* day : {"2024-05-15", "2024-05-16", "2031-01-01"}) {
        SCOPED_TRACE(day);
        messages.clear();
        box(n::kStatementDate).set_text(day);
        answer_messages();
        click_download();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text,
                  "1:当天的对账单当天不能查询，需等当天晚上9点后查询；\r\n\r\n2:"
                  "选择的日期不能大于当前的日期。");
        EXPECT_EQ(messages[0].title, "提醒");
        EXPECT_EQ(messages[0].extra_width, 60);
        EXPECT_EQ(messages[0].extra_height, 20);
    }
    EXPECT_TRUE(wechat_pay->calls_for(kDownload).empty());
}

// Replies that are no statement: a message for the two the program knows, else nothing at all
// (no message, no list, no dialog: an unarmed dialog would fail the test).
TEST_F(StatementTest, RefusalsAndRepliesThatAreNoStatement) {
    const std::string whole = wechat_statement(three_rows());
    struct Case {
        const char* what;
        std::string reply;  // empty: the provider's own answer for a day without a statement
        const char* message;
        const char* title;
    } cases[] = {
        {"no bill", "", "该日期没有账单信息", "提示："},
        {"not yet made", fail_reply("invalid bill_date"), "该日期的账单还未生成", "提示："},
        {"signature", fail_reply("签名错误"), nullptr, nullptr},
        {"other return code",
         "<xml><return_code><![CDATA[SUCCESS]]></return_code><return_msg><![CDATA[OK]]>"
         "</return_msg></xml>",
         nullptr, nullptr},
        {"html page", "<html><body>502 Bad Gateway</body></html>", nullptr, nullptr},
        {"cut short", whole.substr(0, whole.find("总交易单数") - 40), nullptr, nullptr},
        {"LF lines",
         [&] {
             std::string lf;
             for (char c : whole)
                 if (c != '\r') lf += c;
             return lf;
         }(),
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        if (!c.reply.empty()) reply_for(kYesterday, c.reply);
        if (c.message) answer_messages();
        click_download();
        EXPECT_EQ(posts(kDownload).size(), 1u);
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, c.message);
            EXPECT_EQ(messages[0].title, c.title);
        } else {
            EXPECT_TRUE(messages.empty());
        }
        EXPECT_TRUE(statement_list().rows().empty());
        EXPECT_FALSE(progress_shown());
    }

    // No reply at all.
    fresh();
    wechat_pay->http().set_fault("/wechat-pay/pay/downloadbill", sandbox::FaultKind::EmptyBody);
    click_download();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(progress_shown());
}

// The list's cells from odd statements: a byte-order mark, lines of 23 and 25 fields, a value
// holding a comma and a grave accent (more fields; those past the 24th are dropped).
TEST_F(StatementTest, OddLinesFillTheirCellsAndMissingFieldsStayEmpty) {
    auto rows = three_rows();
    rows[0].resize(23);          // short: no 费率
    rows[1].push_back("extra");  // 25 fields
    rows[2][20] = "面包,`小号";  // splits into one field more
    rows[2][4] = "";             // shown as "-"
    reply_for(kYesterday, "\xEF\xBB\xBF" + wechat_statement(rows));
    rt->arm_save_path(std::nullopt);
    click_download();

    const auto& list = statement_list().rows();
    ASSERT_EQ(list.size(), 3u);
    for (const auto& row : list) EXPECT_EQ(row.size(), 24u);
    EXPECT_EQ(list[0][22], rows[0][22]);
    EXPECT_EQ(list[0][23], "");
    EXPECT_EQ(list[1][23], rows[1][23]);
    EXPECT_EQ(list[2][20], "面包");
    EXPECT_EQ(list[2][21], "小号");
    EXPECT_EQ(list[2][23], rows[2][22]) << "each later field one cell on; the last dropped";
    EXPECT_EQ(list[2][4], "-");
    EXPECT_EQ(list[2][19], rows[2][19]);

    // Cancelled: the progress window is closed, nothing written, the rows stay.
    EXPECT_TRUE(progress_shown());
    EXPECT_EQ(rt->find_window(names::export_progress::kWindow), nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(StatementTest, TheExchangeGuardIsHeldUntilTheWorkbookIsWritten) {
    reply_for(kYesterday, wechat_statement(three_rows()));
    // A second click while the request is out, and while it is being made.
    rt->during_exchange([this] { click_download(); });
    bool guarded = false, export_refused = false;
    rt->post_to_ui([&] {
        guarded = exchange_under_way();
        export_refused = !ExportTurn();
        click_download();
    });
    rt->arm_save_path(folder + "/a.xls");
    answer_messages();
    click_download();
    EXPECT_TRUE(guarded);
    EXPECT_TRUE(export_refused);
    EXPECT_EQ(posts(kDownload).size(), 1u);
    EXPECT_FALSE(exchange_under_way());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "导出成功!");
}

TEST_F(StatementTest, TheDateBoxOpensOnTheClocksDay) {
    // The fixture set a day; a window loaded afresh shows the clock's.
    const std::time_t now = static_cast<std::time_t>(rt->now_ms() / 1000);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    WeChatPageTest::TearDown();
    WeChatPageTest::SetUp();
    EXPECT_EQ(box(n::kStatementDate).text(), day);
}

}  // namespace
}  // namespace corvanta::testing
