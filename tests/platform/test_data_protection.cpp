/*
 * Tests protect_for_user and unprotect_for_user, which seal bytes under a key file that the code
 * under test keeps in a private folder inside the config folder. Each test gets its own config
 * folder through the fixture, so a key made in one test never reaches another. The tests check the
 * sealed size, that every call seals differently, and that any changed or cut input is refused.
 * They also check that unprotecting never creates a key, and that a key file or key folder that is
 * a link, or a key of the wrong length, is neither used nor replaced.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/services/data_protection.h"
#include "services_test_support.h"

namespace corvanta {
namespace {

using test::permissions;
using test::read_bytes;
using test::ScopedEnv;
using test::TempFolder;
using test::write_bytes;

// Every test works with its own config folder, so its key is its own.
class DataProtection : public testing::Test {
  protected:
    TempFolder home_;
    // Declared after home_, so it is built after the folder exists and undone before the folder is
    // removed.
    ScopedEnv config_env_{"XDG_CONFIG_HOME", home_ / "config"};
    // The path where the key is expected once XDG_CONFIG_HOME points at home_/config.
    std::string key_file() const { return home_ / "config/corvanta/protection.key"; }
};

TEST_F(DataProtection, RoundTripsAnyBytesUnderAFreshPrivateKey) {
    const std::string plains[] = {"", "secret", "密码123", std::string("nul\0inside", 10),
                                  std::string(5000, '\xff')};
    for (const auto& plain : plains) {
        std::string sealed = protect_for_user(plain);
        // The sealed form is always 28 bytes longer than the plain text: "secret" (6 bytes) seals
        // to 34.
        ASSERT_EQ(sealed.size(), 12 + plain.size() + 16);
        EXPECT_EQ(unprotect_for_user(sealed), plain);
        if (!plain.empty()) {
            EXPECT_EQ(sealed.find(plain), std::string::npos) << "stored in the clear";
        }
    }
    EXPECT_NE(protect_for_user("secret"), protect_for_user("secret")) << "each nonce is fresh";
    EXPECT_EQ(permissions(home_ / "config/corvanta"), 0700u);
    EXPECT_EQ(permissions(key_file()), 0600u);
    EXPECT_EQ(read_bytes(key_file()).size(), 32u);
}

TEST_F(DataProtection, RefusesEveryAlteredOrShortenedInput) {
    const std::string sealed = protect_for_user("password");
    ASSERT_FALSE(sealed.empty());
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        std::string altered = sealed;
        // Flips the low bit of each byte in turn, so a change anywhere in the sealed form must be
        // refused.
        altered[i] = static_cast<char>(altered[i] ^ 0x01);
        EXPECT_FALSE(unprotect_for_user(altered)) << "byte " << i;
    }
    // Every prefix, down to the empty string, must also be refused.
    for (std::size_t length = 0; length < sealed.size(); ++length)
        EXPECT_FALSE(unprotect_for_user(sealed.substr(0, length))) << "length " << length;
    EXPECT_FALSE(unprotect_for_user(sealed + "x"));
    EXPECT_EQ(unprotect_for_user(sealed), "password");
}

TEST_F(DataProtection, AnotherUsersKeyCannotUnprotect) {
    const std::string mine = protect_for_user("password");
    TempFolder other_home;
    {
        ScopedEnv other("XDG_CONFIG_HOME", other_home.path());
        EXPECT_FALSE(unprotect_for_user(mine)) << "no key there yet";
        // XDG_CONFIG_HOME names other_home itself here, so the key would sit directly in
        // other_home/corvanta.
        EXPECT_FALSE(std::filesystem::exists(other_home / "corvanta/protection.key"))
            << "unprotecting never makes a key";
        const std::string theirs = protect_for_user("password");
        EXPECT_FALSE(unprotect_for_user(mine)) << "their key is another key";
        EXPECT_EQ(unprotect_for_user(theirs), "password");
    }
    // The outer ScopedEnv is back in force, so the first key works again.
    EXPECT_EQ(unprotect_for_user(mine), "password");
}

TEST_F(DataProtection, FallsBackToTheConfigFolderInHome) {
    ScopedEnv no_config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", home_.path());
    EXPECT_EQ(unprotect_for_user(protect_for_user("x")), "x");
    EXPECT_EQ(permissions(home_ / ".config/corvanta/protection.key"), 0600u);
}

TEST_F(DataProtection, NeverUsesOrReplacesAKeyFileThatIsNotPlainlyOurs) {
    const std::string decoy = home_ / "decoy";
    write_bytes(decoy, std::string(32, 'k'));
    ASSERT_TRUE(std::filesystem::create_directories(home_ / "config/corvanta"));

    // The decoy has the right length of 32 bytes, so only the link itself can be the reason for
    // refusal.
    ASSERT_EQ(::symlink(decoy.c_str(), key_file().c_str()), 0);
    EXPECT_EQ(protect_for_user("x"), "");
    ::unlink(key_file().c_str());

    write_bytes(key_file(), "too short");
    EXPECT_EQ(protect_for_user("x"), "");
    EXPECT_EQ(read_bytes(key_file()), "too short") << "a key that is there is never replaced";
    ::unlink(key_file().c_str());

    std::filesystem::remove(home_ / "config/corvanta");
    // The key folder becomes a link to home_, so a key written through it would land at
    // home_/protection.key, which the last check looks for.
    ASSERT_EQ(::symlink(home_.path().c_str(), (home_ / "config/corvanta").c_str()), 0);
    EXPECT_EQ(protect_for_user("x"), "") << "the key folder may not be a link";
    EXPECT_FALSE(std::filesystem::exists(home_ / "protection.key"));
}

}  // namespace
}  // namespace corvanta
