// Accounts of the stand-in server: "name:password" texts and account files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gameserver/gameserver.h"

namespace {

// The table walks ParseServerAccount through its edges: a 32-character name with a 64-character
// password passes, while one more character on either side is refused, as are a missing colon, an
// empty name or password, the empty string and a null pointer.
TEST(ServerAccountTest, ParsesNameColonPassword)
{
    struct Case {
        const char* text;
        bool ok;
        const char* name;
        const char* password;
    };
    // 32 name characters, a colon and 64 password characters make the longest pair that must still
    // parse; its row holds null expectations, so only the return value is checked.
    const std::string maxName = std::string(32, 'n') + ":" + std::string(64, 'p');
    const std::string longName = std::string(33, 'n') + ":x";
    const std::string longPassword = "x:" + std::string(65, 'p');
    const Case cases[] = {
        {"alice:secret", true, "alice", "secret"},
        {"bob:pa:ss", true, "bob", "pa:ss"},  // the first colon splits
        {maxName.c_str(), true, nullptr, nullptr},
        {"alice", false, nullptr, nullptr},
        {":secret", false, nullptr, nullptr},
        {"alice:", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
        {nullptr, false, nullptr, nullptr},
        {longName.c_str(), false, nullptr, nullptr},
        {longPassword.c_str(), false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        ServerAccount account;
        ASSERT_EQ(ParseServerAccount(c.text, &account), c.ok);
        // Rows with a null expected name check the result alone and leave the parsed fields
        // unread.
        if (c.ok && c.name) {
            EXPECT_EQ(account.name, c.name);
            EXPECT_EQ(account.password, c.password);
        }
    }
}

// The file name carries the test's name, so each test in the shared temporary directory writes its
// own file, and TearDown removes it after every test.
class AccountFileTest : public testing::Test {
protected:
    void TearDown() override { remove(path.c_str()); }
    void Write(const char* text)
    {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
    }
    std::string path = testing::TempDir() + "gameserver_accounts_" +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
};

TEST_F(AccountFileTest, SkipsCommentsAndBlankLines)
{
    // A comment line, an empty line and a CRLF ending are mixed; the first password must compare
    // equal without its carriage return, so the loader strips the CR.
    Write("# stand-in accounts\n\nalice:secret\r\nbob:hunter2\n");
    std::vector<ServerAccount> accounts;
    ASSERT_TRUE(LoadServerAccounts(path.c_str(), &accounts));
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].name, "alice");
    EXPECT_EQ(accounts[0].password, "secret");
    EXPECT_EQ(accounts[1].name, "bob");
    EXPECT_EQ(accounts[1].password, "hunter2");
}

TEST_F(AccountFileTest, RefusesMalformedLinesAndMissingFiles)
{
    std::vector<ServerAccount> accounts;
    // A single line without a colon fails the whole load even after a good line; what the vector
    // holds after a failure is not checked.
    Write("alice:secret\nno colon here\n");
    EXPECT_FALSE(LoadServerAccounts(path.c_str(), &accounts));
    // A 300-character name is far past the 32 the parser accepts, so the load is refused.
    Write((std::string(300, 'x') + ":y\n").c_str());
    EXPECT_FALSE(LoadServerAccounts(path.c_str(), &accounts));
    EXPECT_FALSE(LoadServerAccounts((path + ".missing").c_str(), &accounts));
}

}  // namespace
