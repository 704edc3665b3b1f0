/*
 * Tests three process services: starting a program detached, accepting only web addresses before
 * opening a browser, and holding a single-instance lock. A helper program, whose path the build
 * supplies, plays both the started program and the competing process: "report" writes its open
 * descriptors and arguments to a file, while "hold" and "try" print "locked" or "refused". The
 * SingleInstance fixture points XDG_RUNTIME_DIR at a fresh folder in each test, so lock files land
 * there and the helpers inherit it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/services/processes.h"
#include "services_test_support.h"

namespace corvanta {
namespace {

using test::Child;
using test::read_bytes;
using test::run_for_line;
using test::ScopedEnv;
using test::TempFolder;
using test::wait_for_file;

const std::string kHelper = CORVANTA_LOCK_HOLDER;

// waitpid fails with ECHILD only when this process has no children at all; any other outcome means
// a child, running or exited, is still waiting to be reaped.
bool has_unreaped_children() {
    errno = 0;
    return !(::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD);
}

// The descriptor is opened without close-on-exec; the empty "fds=" line shows the started program
// received none. Spaces, an empty string, shell characters and Chinese text all arrive as single,
// unchanged arguments, and the start leaves no child to reap.
TEST(SpawnProgram, PassesArgumentsAsTheyAreAndNoDescriptorsOrChildren) {
    TempFolder folder;
    const std::string report = folder / "report";
    // A descriptor that some library opened without close-on-exec.
    int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    ASSERT_TRUE(spawn_program(kHelper, {"report", report, "two words", "", "$HOME;|*", "中文"}));
    EXPECT_FALSE(has_unreaped_children()) << "the started program must not be our child";
    ::close(leaky);

    ASSERT_TRUE(wait_for_file(report));
    EXPECT_EQ(read_bytes(report), "fds=\n[two words]\n[]\n[$HOME;|*]\n[中文]\n");
    EXPECT_FALSE(has_unreaped_children());
}

// A missing file, a file without execute permission, a folder and an empty path all give false,
// and none of these attempts leaves a child behind.
TEST(SpawnProgram, ReportsAProgramThatCannotStart) {
    TempFolder folder;
    test::write_bytes(folder / "not-executable", "#!/bin/sh\n");
    EXPECT_FALSE(spawn_program(folder / "missing", {}));
    EXPECT_FALSE(spawn_program(folder / "not-executable", {}));
    EXPECT_FALSE(spawn_program(folder.path(), {}));
    EXPECT_FALSE(spawn_program("", {}));
    EXPECT_FALSE(has_unreaped_children());
}

// Only http and https are accepted, in any letter case, and only with a non-empty host; empty
// hosts, an unclosed IPv6 bracket, spaces, line breaks, other schemes and anything before the
// scheme are refused.
TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
    struct Case {
        const char* url;
        bool accepted;
    } cases[] = {
        {"http://example.com/", true},
        {"https://example.com", true},
        {"HTTPS://Example.com/a?b=c#d", true},
        {"http://user:pw@127.0.0.1:18080/contact.html", true},
        {"http://[::1]:8080/", true},
        {"http://", false},
        {"https:///path", false},
        {"http://:80/", false},
        {"http://user@/", false},
        {"http://[::1/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"example.com", false},
        {"-http://example.com", false},
        {" http://example.com", false},
        {"http://exa mple.com/", false},
        {"http://example.com/\nX", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_web_address(c.url), c.accepted) << c.url;
    // open_in_browser refuses what is no web address, including text that looks like a
    // command-line option.
    EXPECT_FALSE(open_in_browser("file:///etc/passwd"));
    EXPECT_FALSE(open_in_browser("--help"));
}

// Each test gets its own runtime folder, which the helper processes inherit through the
// environment.
class SingleInstance : public testing::Test {
  protected:
    TempFolder runtime_;
    ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.path()};
    // The process id keeps lock names apart between concurrent test runs.
    std::string name_ = "Corvanta-test-" + std::to_string(::getpid());
};

// While the first holder lives, a second try on the same name is refused, while another name
// locks; closing its input lets the holder exit with 0 and frees the lock, whose file is mode
// 0600.
TEST_F(SingleInstance, ASecondProcessIsRefusedUntilTheFirstEnds) {
    {
        Child first({kHelper, "hold", name_});
        ASSERT_EQ(first.read_line(), "locked");
        EXPECT_EQ(run_for_line({kHelper, "try", name_}), "refused");
        EXPECT_EQ(run_for_line({kHelper, "try", name_ + "-other"}), "locked");
        first.close_input();
        EXPECT_EQ(first.wait(), 0);
    }
    EXPECT_EQ(run_for_line({kHelper, "try", name_}), "locked");
    EXPECT_EQ(test::permissions(runtime_ / (name_ + ".lock")), 0600u);
}

// The holder starts a sleeper and ends; the sleeper still runs, yet a new try locks, so the lock
// did not pass to the started program by either way of starting it.
TEST_F(SingleInstance, AProgramStartedByTheHolderDoesNotKeepTheLock) {
    // Started through our own spawn and through a plain posix_spawn, as another library would.
    for (const char* launch : {"hold-spawn", "hold-exec"}) {
        const std::string pid_file = runtime_ / (std::string(launch) + ".pid");
        EXPECT_EQ(run_for_line({kHelper, launch, name_, kHelper, "sleep", pid_file, "30"}),
                  "locked");
        ASSERT_TRUE(wait_for_file(pid_file)) << launch;
        pid_t sleeper = std::stoi(read_bytes(pid_file));
        ASSERT_EQ(::kill(sleeper, 0), 0) << "the started program still runs";
        EXPECT_EQ(run_for_line({kHelper, "try", name_}), "locked") << launch;
        ::kill(sleeper, SIGTERM);
    }
}

// Asking again for a lock this process already holds succeeds, while another process asking for it
// is refused.
TEST_F(SingleInstance, TheSameProcessMayAskAgain) {
    EXPECT_TRUE(acquire_single_instance(name_ + "-self"));
    EXPECT_TRUE(acquire_single_instance(name_ + "-self"));
    EXPECT_EQ(run_for_line({kHelper, "try", name_ + "-self"}), "refused");
}

// The slash in the name becomes an underscore, so "../name" gives ".._name.lock" inside the
// runtime folder.
TEST_F(SingleInstance, ANameNeverLeadsOutOfTheLockFolder) {
    EXPECT_TRUE(acquire_single_instance("../" + name_));
    EXPECT_TRUE(test::wait_for_file(runtime_ / (".._" + name_ + ".lock")));
}

// With XDG_RUNTIME_DIR unset, locks go to /tmp/corvanta-<euid>, which must be mode 0700; the lock
// file outlives its holder, so the test deletes it, and a 0 from unlink proves it was there.
TEST(SingleInstanceFallback, UsesAPrivateFolderInTmpWithoutARuntimeFolder) {
    ScopedEnv runtime_env("XDG_RUNTIME_DIR", std::nullopt);
    const std::string name = "Corvanta-fallback-test-" + std::to_string(::getpid());
    const std::string folder = "/tmp/corvanta-" + std::to_string(::geteuid());
    {
        Child first({kHelper, "hold", name});
        ASSERT_EQ(first.read_line(), "locked");
        EXPECT_EQ(run_for_line({kHelper, "try", name}), "refused");
    }
    EXPECT_EQ(test::permissions(folder), 0700u);
    EXPECT_EQ(::unlink((folder + "/" + name + ".lock").c_str()), 0);
}

}  // namespace
}  // namespace corvanta
