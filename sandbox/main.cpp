// corvanta-sandbox: the simulated peers on 127.0.0.1 for running the program by hand.
//   corvanta-sandbox --port N [--config FILE] [--field-key DIGITS] [--late PATH:MS]...
//                    [--qr-paid-at-query K] [--record FILE] [--ledger FILE]
//                    [--lose-wechat-refund-pages N] [--lose-alipay-refund-pages N]
//                    [--unanswered-refund-queries N] [--reconcile-mode paid|closed]
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/services/settings.h"
#include "sandbox/alipay_proxy.h"
#include "sandbox/maker_account_pages.h"
#include "sandbox/maker_server.h"
#include "sandbox/public_platform.h"
#include "sandbox/update_package.h"
#include "sandbox/wechat_pay.h"
#include "sandbox/wechat_redpack_proxy.h"
#include "sandbox/wechat_refund_proxy.h"

namespace {

// One text serves both usage(), which prints it to stderr on a bad command line, and help(), which
// prints it to stdout ahead of the full description.
constexpr const char* kUsage =
    "usage: corvanta-sandbox --port N [--config FILE] [--field-key DIGITS] [--late PATH:MS]...\n"
    "                        [--qr-paid-at-query K] [--update-package DIR [--package-mode MODE]\n"
    "                        [--package-signature SIGNATURE]] [--record FILE] [--ledger FILE]\n"
    "                        [--lose-wechat-refund-pages N] [--lose-alipay-refund-pages N]\n"
    "                        [--unanswered-refund-queries N] [--reconcile-mode paid|closed]\n";

// Where the WeChat public-platform API lives on the one port.
constexpr const char* kPublicPlatformPrefix = "/wechat-public/";
// And the WeChat Pay merchant API.
constexpr const char* kWeChatPayPrefix = "/wechat-pay/";

// A count from 0 to 1000 given on the command line.
bool count_of(const std::string& value, long& count) {
    // `end` is left just past the last digit that strtol consumed.
    char* end = nullptr;
    count = std::strtol(value.c_str(), &end, 10);
    // The whole string must be digits in 0..1000: "12" passes, "12x" fails on `*end`, "" fails
    // even though strtol yields 0, and "-1" and "1001" fail the range check. `count` is written
    // even on failure, but every caller then returns usage().
    return !value.empty() && *end == '\0' && count >= 0 && count <= 1000;
}

// Writes what the providers take to `path` as they take it, one flushed line each (see --ledger).
class Ledger {
  public:
    // The file is truncated when opened, so each run starts with an empty ledger.
    explicit Ledger(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {}
    // The returned function captures `this`, so the Ledger must stay alive while any provider can
    // still call it; main stops the server, which joins its serving threads, before the Ledger
    // goes out of scope.
    corvanta::sandbox::TakenReport report() {
        return [this](const corvanta::sandbox::Taken& t) {
            // Each connection is served on its own thread, so two providers can report at the same
            // moment; the lock keeps their lines from interleaving.
            std::lock_guard lock(mutex_);
            // std::endl flushes, so a reader of the file sees each taking as soon as it is
            // reported.
            out_ << t.kind << '\t' << t.first << '\t' << t.second << '\t' << t.amount << std::endl;
        };
    }

  private:
    std::mutex mutex_;
    std::ofstream out_;
};

// Exit status 2 marks a bad command line, apart from status 1 for failures while running.
int usage() {
    std::cerr << kUsage;
    return 2;
}

// Help goes to stdout and ends with status 0, unlike usage().
int help() {
    std::cout
        << kUsage
        << "\n"
           "Serves the simulated peers on 127.0.0.1:N (0 picks a free port; the first line of "
           "output\n"
           "is \"listening on 127.0.0.1:PORT\"), until SIGINT or SIGTERM:\n"
           "  /                 the maker's server (qu_info.php, login.php, queryinfo.php,\n"
           "                    change_info.php, which stores an account's parameters for the "
           "next sign-in,\n"
           "                    the captcha images/gb2.php, changcepaw.php, listguest.php,\n"
           "                    listguest_my.php, guestbook_up.php, and the WeChat refund proxy\n"
           "                    kafwechat/ACCOUNT/example/refund.php);\n"
           "                    point CORVANTA_BASE_URL at http://127.0.0.1:PORT/\n"
           "                    The captcha shows four random digits unless the configuration\n"
           "                    fixes them (captcha_code=1234).\n"
           "  /wechat-public/   the WeChat public-platform API (cgi-bin/token, "
           "cgi-bin/user/info,\n"
           "                    cgi-bin/user/get);\n"
           "                    point CORVANTA_WECHAT_PUBLIC_API_BASE at "
           "http://127.0.0.1:PORT/wechat-public/\n"
           "                    Every account of the configuration that has a wechat_appid gets a "
           "token\n"
           "                    with its wechat_app_secret (the default account demo/demo123 "
           "does).\n"
           "                    Followers: oCvt5t0Zq8Yk2mR4nW7pL1sD9fGh, "
           "oCvt5t3Hw1Bn6Xe8Qa2Ud4Mk7Jr0,\n"
           "                    oCvt5t9Ls5Tc3Vy7Gp1Fo8Ai2Nb4 (unsubscribed).\n"
           "                    Card coupons (card/code/get, card/get, card/code/consume): "
           "811234567890\n"
           "                    can be consumed, 819876543210 not yet; both held by the first "
           "follower.\n"
           "  /wechat-pay/      the WeChat Pay merchant API (pay/micropay, pay/unifiedorder,\n"
           "                    pay/orderquery, pay/closeorder, pay/refundquery, "
           "pay/downloadbill;\n"
           "                    signatures\n"
           "                    checked with each account's wechat_api_key);\n"
           "                    point CORVANTA_WECHAT_PAY_API_BASE at "
           "http://127.0.0.1:PORT/wechat-pay/\n"
           "                    Payment codes: \"13\" + 16 digits is paid at once; \"13\" + 12 "
           "digits +\n"
           "                    \"0000\" waits for the customer (USERPAYING), then the third order "
           "query\n"
           "                    finds it paid; any other code is refused (AUTH_CODE_INVALID).\n"
           "                    A QR order (unifiedorder) is paid at its third query, or when a\n"
           "                    customer pays it sooner: GET "
           "/wechat-pay/customer/pay?code_url=URL\n"
           "                    (the code URL percent-encoded); once closed, its code is refused.\n"
           "                    The payer is the follower oCvt5t0Zq8Yk2mR4nW7pL1sD9fGh.\n"
           "  /kafwechat/ACCOUNT/example/redpack.php, redpack_lb.php\n"
           "                    the maker's red-envelope proxy (cash, fission) for every account: "
           "the\n"
           "                    subscribed followers receive envelopes of 1 to 200 yuan.\n"
           "  /kafalipay/f2fpay/barpay.php, qrpay.php, query.php, refund.php\n"
           "                    the maker's Alipay proxy for every account's alipay_appid\n"
           "                    (the demo account's is 2016083001821457).\n"
           "                    Payment codes: \"28\" + 16 digits is paid at once;\n"
           "                    \"28\" + 12 digits + \"0000\" waits for the customer (10003),\n"
           "                    then the third order query finds it paid; any other code\n"
           "                    is refused (ACQ.PAYMENT_AUTH_CODE_INVALID). A QR order is\n"
           "                    unknown to its first query, waits for the buyer at the\n"
           "                    second and is paid at the third. Paid orders can be\n"
           "                    refunded up to their amount.\n"

           "\n"
           "  --config FILE     key=value lines applied to the maker's configuration (see "
           "maker_config.h)\n"
           "  --field-key D     the six digits of the field cipher (default: the build's "
           "field_key)\n"
           "  --late PATH:MS    requests for PATH are handled at once but answered MS milliseconds "
           "later\n"
           "                    (a slow network), e.g. --late /wechat-pay/pay/micropay:3000\n"
           "  --qr-paid-at-query K\n"
           "                    QR orders are paid at their K-th query (default 3);\n"
           "                    0: WeChat's only when the customer pays them, Alipay's\n"
           "                    never (nobody scans them)\n"
           "  --update-package DIR  the files of DIR zipped, served as the update package at the\n"
           "                    address the updater makes of download_url\n"
           "  --package-mode M  how the package is served: ok, 404, html, truncated, no-length,\n"
           "                    reset, slow, stalled (default ok)\n"
           "  --package-signature S  what lies beside the package as its signature (its\n"
           "                    address + \".sig\"): none (default), test-key (signed with the\n"
           "                    sandbox's test key, whose public key is printed at the start:\n"
           "                    give it to Corvanta as CORVANTA_UPDATE_PUBLIC_KEY), other-key,\n"
           "                    truncated\n"
           "  --record FILE     each request, as it arrives, appended to FILE as one line:\n"
           "                    the method and the path (\"POST /wechat-pay/pay/orderquery\")\n"
           "  --lose-wechat-refund-pages N\n"
           "                    the first N refunds of the WeChat refund proxy are made, but "
           "their\n"
           "                    pages are lost (an empty page)\n"
           "  --lose-alipay-refund-pages N\n"
           "                    every Alipay refund is made, but the first N requests of its\n"
           "                    request number (the first and N-1 repeats) get an empty page\n"
           "  --unanswered-refund-queries N\n"
           "                    the first N pay/refundquery requests get an empty page\n"
           "  --ledger FILE     writes there every payment and refund the simulated providers "
           "take,\n"
           "                    a line each as they take it, fields separated by tabs:\n"
           "                    wechat-paid OUT_TRADE_NO TRANSACTION_ID CASH_FEN,\n"
           "                    wechat-refund OUT_TRADE_NO REFUND_ID REFUND_FEN,\n"
           "                    alipay-paid OUT_TRADE_NO TRADE_NO AMOUNT,\n"
           "                    alipay-refund TRADE_NO OUT_REQUEST_NO AMOUNT\n"
           "  --reconcile-mode paid|closed\n"
           "                    something for a reconciliation to find: WeChat Pay's statement "
           "of a\n"
           "                    past day lists what the sandbox took that day (an order still "
           "open is\n"
           "                    paid at the day's end), the first paid order one fen dearer, "
           "and a\n"
           "                    paid order and a refund nobody booked; an Alipay QR order waits "
           "through\n"
           "                    the payment's eleven queries (so it is booked 未知) and is then "
           "paid,\n"
           "                    or closed\n"
           "  --help            this text\n";
    return 0;
}

}  // namespace

// Parses the options, builds every simulated peer on the one HttpServer owned by MakerServer,
// prints the addresses, then blocks until SIGINT or SIGTERM and stops the server.
int main(int argc, char** argv) {
    // -1 means no --port was given, since 0 is a valid value that picks a free port; the check
    // comes after the loop.
    long port = -1;
    std::string config_path;
    // The build's field_key setting is the default until --field-key replaces it.
    std::string field_key = corvanta::setting("field_key");
    std::vector<std::pair<std::string, int>> late;
    // The default of 3 matches the help text.
    long qr_paid_at = 3;
    std::string package_folder;
    std::string package_mode = "ok";
    std::string package_signature = "none";
    std::string record_path;
    long lost_wechat_pages = 0, lost_alipay_pages = 0, unanswered_refund_queries = 0;
    std::string ledger_path;
    std::string reconcile_mode;
    // Every option except --help takes exactly one value, so each pass of the loop consumes two
    // arguments.
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // --help takes effect only when every option before it parsed; options after it are never
        // checked.
        if (option == "--help" || option == "-h") return help();
        // An option in last place with no value, known or not, is a usage error.
        if (i + 1 >= argc) return usage();
        // The pre-increment consumes the value, so the next pass starts at the following option.
        const std::string value = argv[++i];
        if (option == "--port") {
            char* end = nullptr;
            port = std::strtol(value.c_str(), &end, 10);
            // A port must be all digits and fit 0..65535 before the narrowing cast to uint16_t
            // further down.
            if (value.empty() || *end != '\0' || port < 0 || port > 65535) return usage();
        } else if (option == "--qr-paid-at-query") {
            if (!count_of(value, qr_paid_at)) return usage();
        } else if (option == "--lose-wechat-refund-pages") {
            if (!count_of(value, lost_wechat_pages)) return usage();
        } else if (option == "--lose-alipay-refund-pages") {
            if (!count_of(value, lost_alipay_pages)) return usage();
        } else if (option == "--unanswered-refund-queries") {
            if (!count_of(value, unanswered_refund_queries)) return usage();
        } else if (option == "--config") {
            config_path = value;
        } else if (option == "--field-key") {
            field_key = value;
        } else if (option == "--update-package") {
            package_folder = value;
        } else if (option == "--record") {
            record_path = value;
        } else if (option == "--package-mode") {
            package_mode = value;
        } else if (option == "--package-signature") {
            package_signature = value;
        } else if (option == "--reconcile-mode") {
            if (value != "paid" && value != "closed") return usage();
            reconcile_mode = value;
        } else if (option == "--ledger") {
            ledger_path = value;
        } else if (option == "--late") {
            // The split is at the last colon, so "/a:b:250" gives the path "/a:b" and 250 ms.
            const std::size_t colon = value.rfind(':');
            char* end = nullptr;
            const long ms =
                colon == std::string::npos ? -1 : std::strtol(value.c_str() + colon + 1, &end, 10);
            // Without a colon `ms` is -1, and the first test ends the check before `*end` (still
            // null) is read. A colon in first place (":300") is refused as an empty path, and
            // delays run from 0 to 600000 ms.
            if (ms < 0 || ms > 600000 || colon == 0 || *end != '\0') return usage();
            late.emplace_back(value.substr(0, colon), static_cast<int>(ms));
        } else {
            return usage();
        }
    }
    // --port is the one required option.
    if (port < 0) return usage();

    // Signals are taken by sigwait below; the server threads inherit the blocked mask.
    sigset_t stop_signals;
    // The signals are blocked before any thread exists, so every server thread inherits the mask
    // and SIGINT or SIGTERM reaches only the sigwait below, instead of ending the process without
    // stopping the server.
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        // The server starts with an empty configuration because the default one needs base_url(),
        // known only after binding (port 0 picks the port); the real configuration is installed
        // further down.
        corvanta::sandbox::MakerServer server(corvanta::sandbox::MakerConfig{},
                                              static_cast<std::uint16_t>(port));
        corvanta::sandbox::MakerConfig config =
            corvanta::sandbox::default_maker_config(field_key, server.base_url());
        // The file's key=value lines are applied over the defaults, so the file only needs the
        // keys it changes.
        if (!config_path.empty()) corvanta::sandbox::load_maker_config_file(config_path, config);
        corvanta::sandbox::PublicPlatform public_platform(
            server.http(), corvanta::sandbox::default_public_platform_config(config),
            kPublicPlatformPrefix);
        corvanta::sandbox::WeChatPayConfig pay_config =
            corvanta::sandbox::default_wechat_pay_config(config);
        // Only NATIVE (QR) orders follow --qr-paid-at-query: K=3 gives 2 pending queries, so the
        // third query finds the order paid; K=0 gives -1, which the help text describes as paid
        // only when a customer pays.
        for (auto& script : pay_config.scripts)
            if (script.trade_type == "NATIVE")
                script.pending_queries = qr_paid_at == 0 ? -1 : static_cast<int>(qr_paid_at) - 1;
        pay_config.unanswered_refund_queries = static_cast<int>(unanswered_refund_queries);
        // Any --reconcile-mode turns on the statement of takings.
        pay_config.statement_of_takings = !reconcile_mode.empty();
        corvanta::sandbox::WeChatPay wechat_pay(server.http(), std::move(pay_config),
                                                kWeChatPayPrefix);
        corvanta::sandbox::WeChatRefundProxy refund_proxy(server, wechat_pay);
        // Without the option the refund proxy keeps its own default behaviour.
        if (lost_wechat_pages > 0)
            refund_proxy.lose_pages(corvanta::sandbox::LostReply::EmptyPage,
                                    static_cast<int>(lost_wechat_pages));
        corvanta::sandbox::AlipayProxyConfig alipay_config =
            corvanta::sandbox::default_alipay_proxy_config(config);
        for (auto& script : alipay_config.scripts)
            if (script.page == "qrpay") {
                // Scanned the query before it is paid, so that the cashier sees it waiting.
                script.waiting_queries = qr_paid_at >= 2 ? 1 : 0;
                script.unknown_queries =
                    qr_paid_at == 0 ? -1
                                    : static_cast<int>(qr_paid_at) - 1 - script.waiting_queries;
            }
        // The payment's ten queries and its last one all find the order waiting.
        constexpr int kQueriesOfAQrPayment = 11;
        // This runs after the --qr-paid-at-query loop and overwrites what it set for QR orders:
        // none unknown, eleven waiting, then paid or closed depending on the mode.
        if (!reconcile_mode.empty())
            for (auto& script : alipay_config.scripts)
                if (script.page == "qrpay") {
                    script.unknown_queries = 0;
                    script.waiting_queries = kQueriesOfAQrPayment;
                    script.settles_as = reconcile_mode == "paid"
                                            ? corvanta::sandbox::AlipaySettle::Paid
                                            : corvanta::sandbox::AlipaySettle::Closed;
                }
        if (lost_alipay_pages > 0) {
            corvanta::sandbox::AlipayRefundScript lost;
            lost.outcome = corvanta::sandbox::AlipayRefundOutcome::EmptyPage;
            // Repeats count past the first request: N=1 gives 0 repeats, so only the first request
            // gets an empty page; N=3 gives the first request and two repeats.
            lost.repeats = static_cast<int>(lost_alipay_pages) - 1;
            alipay_config.refund_scripts.push_back(lost);
        }
        // alipay_config is moved here, so every edit to it has to come before this line.
        corvanta::sandbox::AlipayProxy alipay_proxy(server.http(), std::move(alipay_config));
        std::optional<Ledger> ledger;
        if (!ledger_path.empty()) {
            // A single Ledger serves both providers, and its mutex keeps their lines whole.
            ledger.emplace(ledger_path);
            wechat_pay.report_takings(ledger->report());
            alipay_proxy.report_takings(ledger->report());
        }
        corvanta::sandbox::RedpackProxyConfig redpack;
        // Every configured account gets the red-envelope proxy, but only subscribed followers
        // receive envelopes.
        for (const auto& [name, account] : config.accounts) redpack.accounts.push_back(name);
        for (const auto& [openid, follower] : public_platform.config().followers)
            if (follower.subscribed) redpack.openids.push_back(openid);
        corvanta::sandbox::WeChatRedpackProxy redpack_proxy(server.http(), std::move(redpack));
        if (!package_folder.empty()) {
            // The folder is zipped once at start; later changes in the folder are not served.
            std::string package =
                corvanta::sandbox::make_zip(corvanta::sandbox::folder_entries(package_folder));
            std::string signature =
                corvanta::sandbox::package_signature_named(package_signature, package);
            corvanta::sandbox::serve_update_package(
                server.http(), config.download_url, std::move(package),
                corvanta::sandbox::package_mode_named(package_mode), std::move(signature));
            // The key line is printed only when some signature is served.
            if (package_signature != "none")
                std::cout << "update package signed; test public key "
                          << corvanta::sandbox::test_package_public_key() << std::endl;
        }
        // The configuration was read above (accounts, download_url) and is moved here, so nothing
        // after this line may use `config`.
        server.set_config(std::move(config));
        // Guestbook entries are seeded from the current time.
        corvanta::sandbox::MakerAccountPages account_pages(
            server, corvanta::sandbox::default_guestbook_entries(std::time(nullptr)));
        // The --late delays become Delay faults, installed once every route exists.
        for (const auto& [path, ms] : late)
            server.http().set_fault(path, corvanta::sandbox::FaultKind::Delay, ms);
        std::ofstream record;
        std::mutex record_mutex;
        if (!record_path.empty()) {
            // Append mode keeps the records of earlier runs in the file; a file that cannot be
            // opened ends the run with status 1.
            record.open(record_path, std::ios::app);
            if (!record) {
                std::cerr << "corvanta-sandbox: cannot write " << record_path << "\n";
                return 1;
            }
            // Written whole and flushed at once, so a reader never finds half a line or misses one
            // that has arrived.
            server.http().observe_requests([&](const corvanta::sandbox::HttpRequest& request) {
                std::lock_guard lock(record_mutex);
                record << request.method << ' ' << request.path << std::endl;
            });
        }
        // This is the first line of output, and std::endl flushes it, so a script reading stdout
        // learns the port at once, even when 0 was asked for.
        std::cout << "listening on 127.0.0.1:" << server.port() << std::endl;
        std::cout << "wechat public platform API at " << public_platform.base_url() << std::endl;
        std::cout << "wechat pay API at " << wechat_pay.base_url() << std::endl;

        int received = 0;
        // Waits until SIGINT or SIGTERM arrives; `received` says which one, but both end the run
        // the same way.
        sigwait(&stop_signals, &received);
        // Joins every serving thread, so no handler, ledger report or record write runs after
        // this.
        server.stop();
        server.http().observe_requests(nullptr);
    } catch (const std::exception& error) {
        // Errors from building the peers, such as a port that cannot be bound, end the run with
        // status 1.
        std::cerr << "corvanta-sandbox: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
