// Lundrel takes a package only from where it should come: over https in a release (the address
// comes from the server's reply), and, when the build has a public key, only with a signature
// that the key verifies. A package refused changes nothing and says so.
#include <future>
#include <string>
#include <vector>

#include "common/base64.h"
#include "platform/services/download.h"
#include "platform/services/package_signature.h"
#include "platform/services_test_support.h"
#include "sandbox/http_server.h"
#include "support/tls_server.h"
#include "updater_fixture.h"

namespace corvanta::testing {
namespace {

using sandbox::PackageMode;

TEST(PackageAddress, AReleaseTakesOnlyHttpsADevelopmentBuildHttpToo) {
    struct Case {
        const char* address;
        bool https_only, allowed;
    } cases[] = {
        {"https://server.example/Corvanta.zip", true, true},
        {"HTTPS://server.example/Corvanta.zip", true, true},
        {"http://server.example/Corvanta.zip", true, false},
        {"http://server.example/Corvanta.zip", false, true},
        {" https://server.example/Corvanta.zip", true, false},
        {"https:/server.example/Corvanta.zip", true, false},
        {"ftp://server.example/Corvanta.zip", false, false},
        {"file:///etc/passwd", false, false},
        {"https://", true, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        // Several cases share one address, so the trace names the build kind too.
        SCOPED_TRACE(std::string(c.address) + (c.https_only ? " (release)" : " (development)"));
        EXPECT_EQ(package_address_allowed(c.address, c.https_only), c.allowed);
    }
}

TEST(PackageSignature, AKeyIsItsThirtyTwoBytesInHexOrBase64) {
    // Every byte is 0x5a, so the hex spelling is "5a" repeated 32 times, and an upper-case "5A"
    // pair decodes to the same bytes.
    const std::string raw(32, '\x5a');
    std::string hex;
    for (int i = 0; i < 32; ++i) hex += "5a";
    const std::string base64 = base64_encode(raw);  // "WlpaWlpa...Wlo="
    struct Case {
        std::string text;
        bool taken;
    } cases[] = {
        {hex, true},
        {"5A5A" + hex.substr(4), true},
        {base64, true},
        {" " + base64 + "\n", true},
        {hex.substr(0, 63) + "g", false},
        {hex.substr(2), false},
        {base64_encode(std::string(31, '\x5a')), false},
        {base64_encode(std::string(33, '\x5a')), false},
        // The same bytes to a lenient decoder, but not how Base64 writes them.
        {base64.substr(0, 42) + "p=", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A key is taken only as exactly 32 bytes: 64 hex digits in either case, or Base64 of 32
        // bytes with whitespace around it. 62 digits, a non-hex digit, 31 or 33 bytes, or empty
        // text give no key.
        const auto key = ed25519_public_key(c.text);
        EXPECT_EQ(key.has_value(), c.taken);
        // An accepted key must decode to the same 32 bytes whichever spelling it came in.
        if (key) {
            EXPECT_EQ(*key, raw);
        }
    }
}

// ".sig" is added to the path, before any query, so "?v=4.2" stays at the end of the signature's
// address.
TEST(PackageSignature, TheSignatureLiesBesideThePackage) {
    EXPECT_EQ(signature_address("https://s.example/d/Corvanta.zip"),
              "https://s.example/d/Corvanta.zip.sig");
    EXPECT_EQ(signature_address("https://s.example/d/Corvanta.zip?v=4.2"),
              "https://s.example/d/Corvanta.zip.sig?v=4.2");
}

// The download follows the address the server gave, and its redirects: in a release (https only)
// never to plain http, where anyone on the way could hand over another package.
TEST(PackageDownload, HttpsOnlyRefusesPlainHttpAndARedirectToIt) {
    test::TempFolder scratch;
    sandbox::HttpServer plain;
    plain.route("/package", [](const sandbox::HttpRequest&) {
        sandbox::HttpResponse response;
        response.body = "package over http";
        return response;
    });
    // Routes: /to-http answers 302 to the plain server's /package, /to-https answers 302 to its
    // own /package, and anything else answers 200 with the https body.
    test::TlsServer tls(scratch / "server.pem", [&](const std::string& path) {
        if (path == "/to-http")
            return test::TlsServer::reply(302, "", plain.base_url() + "package");
        if (path == "/to-https") return test::TlsServer::reply(302, "", "/package");
        return test::TlsServer::reply(200, "package over https");
    });
    struct Case {
        const char* name;
        std::string url;
        bool https_only;
        const char* received;  // nothing: the download fails
    } cases[] = {
        {"https", tls.base_url() + "package", true, "package over https"},
        {"https, redirected to https", tls.base_url() + "to-https", true, "package over https"},
        {"https, redirected to http", tls.base_url() + "to-http", true, nullptr},
        {"http", plain.base_url() + "package", true, nullptr},
        {"development: https, redirected to http", tls.base_url() + "to-http", false,
         "package over http"},
        {"development: http", plain.base_url() + "package", false, "package over http"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain server's log is cleared for each case, so the check after a failure sees only
        // this case's requests.
        plain.clear_requests();
        // The test thread waits on this promise until notify reports complete or failed; progress
        // codes are ignored.
        std::promise<int> ended;
        DownloadTask task;
        task.url = c.url;
        task.target = scratch / "package";
        // A single try, so a refused download reports failure without another attempt.
        task.tries = 1;
        task.https_only = c.https_only;
        // Points at the test server's own certificate so its https can be verified.
        task.certificate_authorities = scratch / "server.pem";
        task.notify = [&](int code, std::int64_t, std::int64_t, std::int64_t) {
            if (code == kDownloadComplete || code == kDownloadFailed) ended.set_value(code);
            return 0;
        };
        Download download(std::move(task));
        const int code = ended.get_future().get();
        if (c.received) {
            EXPECT_EQ(code, kDownloadComplete);
            EXPECT_EQ(test::read_bytes(scratch / "package"), c.received);
        } else {
            EXPECT_EQ(code, kDownloadFailed);
            // A refused redirect to http must fail before the plain server is asked for anything.
            EXPECT_TRUE(plain.requests_for("/package").empty());  // nothing went over http
        }
    }
}

// The two packages built from this differ only in the main program's body; the notice is the same
// in both.
std::vector<sandbox::PackageEntry> signed_version(const std::string& main) {
    return {{"Corvanta", program_bytes("4.2.0.0", main), 0100755},
            {"notice.html", "<p>4.2</p>", 0100644}};
}

// One run: the key to build in, the bytes and signature the server serves, and whether the update
// must be installed.
struct SignatureCase {
    const char* name;
    const char* key;  // "test": the sandbox's test key; "": none built in
    std::string served, signature;
    bool installs;
};

TEST_F(UpdaterTest, WithAKeyBuiltInOnlyAPackageItsSignatureVouchesForIsInstalled) {
    const std::string package = sandbox::make_zip(signed_version("signed main"));
    const std::string other = sandbox::make_zip(signed_version("someone else's main"));
    const std::string good = sandbox::sign_with_test_key(package);
    const SignatureCase cases[] = {
        {"signed", "test", package, good, true},
        {"signed, the signature as Base64 text", "test", package, base64_encode(good) + "\n", true},
        {"no key built in, no signature", "", package, "", true},
        {"no signature", "test", package, "", false},
        {"signed with another key", "test", package, sandbox::sign_with_other_key(package), false},
        {"another package under the signature", "test", other, good, false},
        {"the package cut short after signing", "test", package.substr(0, package.size() - 22),
         good, false},
        {"the signature cut short", "test", package, good.substr(0, 63), false},
        {"a key that is no key", "not a key", package, good, false},
    };
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // "test" becomes the sandbox's public key; any other text, including "" and "not a key",
        // is passed on as written.
        const std::string key =
            std::string(c.key) == "test" ? sandbox::test_package_public_key() : std::string(c.key);
        test::ScopedEnv env("CORVANTA_UPDATE_PUBLIC_KEY", key);
        // Restores 4.1 and removes a temp.temp left by the last case, so each case snapshots the
        // same starting folder.
        write_old_version();
        const auto before = folder_state(folder());
        // A new runtime, so the messages and started programs counted are only this case's.
        fresh_runtime();
        server().http().clear_requests();
        offer(c.served, PackageMode::Ok, c.signature);

        run({"-g"});
        // Installed or refused, Corvanta is started exactly once afterwards.
        ASSERT_EQ(rt->started_programs().size(), 1u);
        EXPECT_EQ(rt->started_programs()[0].path, path("Corvanta"));
        // Fetched only for a key to check it with.
        EXPECT_EQ(server().http().requests_for("/upd.zip.sig").size(),
                  ed25519_public_key(key) ? 1u : 0u);
        // For example, the package cut 22 bytes short still comes with the good signature, and it
        // must be refused.
        if (c.installs) {
            EXPECT_EQ(messages(), std::vector<std::string>{"更新进度|更新完成"});
            EXPECT_EQ(bytes_of(path("Corvanta")), program_bytes("4.2.0.0", "signed main"));
            EXPECT_EQ(bytes_of(path("notice.html")), "<p>4.2</p>");
        } else {
            EXPECT_EQ(messages(),
                      std::vector<std::string>{"更新进度|更新文件的签名无效，软件未作更改。"});
            EXPECT_EQ(folder_state(folder()), before);  // the package is not kept either
        }
        // Each case ends by releasing its UpdaterState and creating a new one; the last is left
        // for TearDown to release.
        release_updater_state();
        create_updater_state();
    }
}

// The address check stands between the server's reply and the download: an address of another
// kind is refused in a development build too, before anything is fetched or copied.
TEST_F(UpdaterTest, APackageAddressThatIsNotAWebAddressIsRefusedBeforeAnyDownload) {
    // An ftp address; the reply's address is refused whichever build kind applies.
    config_.download_url = "ftp://127.0.0.1/download/Corvanta.exe";
    server().set_config(config_);
    const auto before = folder_state(folder());
    // Two runs, with no arguments and with -g: each must end with the same refusal message, start
    // Corvanta and leave the folder as it was.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"-g"}}) {
        SCOPED_TRACE(args.size());
        run(args);
        EXPECT_EQ(messages().back(),
                  "更新进度|更新文件的下载地址不安全（不是https），软件未作更改。");
        ASSERT_EQ(rt->started_programs().size(), 1u);
        EXPECT_EQ(rt->started_programs()[0].path, path("Corvanta"));
        EXPECT_EQ(folder_state(folder()), before);
        release_updater_state();
        // The second run comes from the Lundrel file rather than the default temp.dat.
        fresh_runtime("Lundrel");
    }
    // Leaves a live state for TearDown, since the loop released the last one.
    create_updater_state();
}

}  // namespace
}  // namespace corvanta::testing
