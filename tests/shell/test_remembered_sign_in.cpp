// The remembered sign-in in Config.ini: what goes into the file, and what comes back out of it.
#include <cstdio>
#include <fstream>

#include "common/encoding.h"
#include "common/field_cipher.h"
#include "platform/services/ini_file.h"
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

// An older version wrote the scrambled bytes as they were, and for a Chinese account or password
// they are no GBK text: they must come back from the file's bytes, not through the GBK decoding.
class OlderBareForm : public RememberedSignInTest {
  protected:
    void write_bare(const std::string& account_gbk, const std::string& password_gbk) {
        // A new file each time: rewriting a truncated file makes the file system flush it to disk.
        std::remove(ini().c_str());
        std::ofstream(ini(), std::ios::binary)
            << "[The user]\r\nusername=" << scramble_password(account_gbk, key(), 1)
            << "\r\npassword=" << scramble_password(password_gbk, key(), 1) << "\r\n";
    }
};

TEST_F(OlderBareForm, EveryOneCharacterChineseAccountComesBack) {
    int wrong = 0;
    std::string first_wrong;
    // Every hanzi of GB2312: rows B0 to F7, cells A1 to FE, less the five empty cells of row D7.
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail >= 0xFA) continue;
            const std::string hanzi{static_cast<char>(lead), static_cast<char>(trail)};
            ASSERT_GE(static_cast<unsigned char>(scramble_password(hanzi, key(), 1)[0]), 0x80u);
            write_bare(hanzi, "");
            if (read_remembered_sign_in(ini(), key()).account != gbk_to_utf8(hanzi)) {
                if (wrong++ == 0) first_wrong = gbk_to_utf8(hanzi);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "first wrong account: " << first_wrong;
}

TEST_F(OlderBareForm, ChineseAccountsAndPasswordsComeBack) {
    for (const char* account : {"收银台", "嗲", "shop01", "店铺A区"}) {
        for (const char* password : {"密码", "abc123", "镑123"}) {
            SCOPED_TRACE(std::string(account) + "/" + password);
            write_bare(utf8_to_gbk(account), utf8_to_gbk(password));
            RememberedSignIn back = read_remembered_sign_in(ini(), key());
            EXPECT_EQ(back.account, account);
            EXPECT_EQ(back.password, password);
        }
    }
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
