// The remembered sign-in in Config.ini: what goes into the file, and what comes back out of it.
#include <fstream>

#include "common/encoding.h"
#include "common/field_cipher.h"
#include "platform/ini_file.h"
#include "shell/remembered_sign_in.h"
#include "shell_fixture.h"

namespace corvanta::testing {
namespace {

class RememberedSignInTest : public ShellTest {
protected:
    std::string ini() { return program_folder() + "/Config.ini"; }
    int key() { return key_number(kFieldKey); }
};

TEST_F(RememberedSignInTest, RoundTripKeepsEveryText) {
    for (const char* account : {"shop01", "收银 台", "a\nb\x01", "😀shop"}) {
        for (const char* password : {"", "p w", "密码123", "=;[x]\r\n"}) {
            SCOPED_TRACE(std::string(account) + "/" + password);
            ASSERT_TRUE(write_remembered_sign_in(ini(), key(), {account, password}));
            RememberedSignIn back = read_remembered_sign_in(ini(), key());
            // The account travels as GBK: what GBK cannot hold comes back as "?".
            EXPECT_EQ(back.account, gbk_to_utf8(utf8_to_gbk(account)));
            EXPECT_EQ(back.password, password);
        }
    }
}

TEST_F(RememberedSignInTest, ThePasswordIsNeverStoredInTheClear) {
    ASSERT_TRUE(write_remembered_sign_in(ini(), key(), {"shop01", "secret-123"}));
    std::ifstream in(ini(), std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file.find("secret"), std::string::npos);
    EXPECT_EQ(file.find(scramble_password("secret-123", key(), 1)), std::string::npos);
    EXPECT_NE(file.find("[The user]"), std::string::npos);
}

TEST_F(RememberedSignInTest, OlderScrambledValuesAreStillRead) {
    ASSERT_TRUE(ini_write(ini(), "The user", "username",
                          gbk_to_utf8(scramble_password("shop01", key(), 1))));
    ASSERT_TRUE(ini_write(ini(), "The user", "password",
                          gbk_to_utf8(scramble_password("abc123", key(), 1))));
    RememberedSignIn back = read_remembered_sign_in(ini(), key());
    EXPECT_EQ(back.account, "shop01");
    EXPECT_EQ(back.password, "abc123");
}

TEST_F(RememberedSignInTest, APasswordProtectedByAnotherUserIsNotRemembered) {
    ASSERT_TRUE(write_remembered_sign_in(ini(), key(), {"shop01", "secret"}));
    std::string other_user = program_folder() + "/other-user";
    setenv("XDG_CONFIG_HOME", other_user.c_str(), 1);
    RememberedSignIn back = read_remembered_sign_in(ini(), key());
    EXPECT_EQ(back.account, "shop01");
    EXPECT_EQ(back.password, "");
}

TEST_F(RememberedSignInTest, MissingFileRemembersNothing) {
    RememberedSignIn back = read_remembered_sign_in(program_folder() + "/none/Config.ini", key());
    EXPECT_EQ(back.account, "");
    EXPECT_EQ(back.password, "");
}

}  // namespace
}  // namespace corvanta::testing
