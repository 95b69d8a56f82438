// The chat filter: masking by the trie's marks, the word lists read in line
// pairs from disk or from the archive layer, loading on first use and again
// while no list could be read.
#include "quorvath3/chatfilter.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "nq/kernel/raylib.h"
#include "quorvath3/clienttest.h"

namespace {

class ChatFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ChatFilter::Release();
        std::filesystem::create_directories(dir_.Root() / "dat");
    }
    void TearDown() override { ChatFilter::Release(); }

    ScopedWorkDir dir_;
};

TEST_F(ChatFilterTest, MasksByTheLastMarkOnTheWalk)
{
    ChatFilter::AddWord("darn", ChatFilter::kMasked);
    ChatFilter::AddWord("ass", ChatFilter::kMasked);
    ChatFilter::AddWord("assassin", ChatFilter::kAllowed);
    ChatFilter::AddWord("ab", ChatFilter::kMasked);
    ChatFilter::AddWord("abcd", ChatFilter::kAllowed);
    ChatFilter::AddWord("cx", ChatFilter::kMasked);
    // Any list read marks the filter loaded; these words stand for one.
    dir_.Write("dat/profanity.txt", "");
    ChatFilter::LoadList("dat/profanity.txt", ChatFilter::kMasked);
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Darn it", "**** it"},
        {"DARNED", "****ED"},
        {"darn darn", "**** ****"},
        {"assess", "***ess"},
        {"bass", "b***"},
        // The allowed word protects only the match starting where it starts.
        {"assassin", "ass***in"},
        {"ASSASSINS", "ASS***INS"},
        // A walk that ran past the masked word skips what it matched.
        {"abcx", "**cx"},
        {"abcd", "abcd"},
        {"", ""},
        {"     ", "     "},
        {"dar", "dar"},
        {"\xe4\xf6" "darn\xff", "\xe4\xf6" "****\xff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatFilter::Filter(c.text), c.expected) << c.text;
    EXPECT_EQ(ChatFilter::Filter(nullptr), "");
}

TEST_F(ChatFilterTest, ZeroBytesAreCharactersNoWordHolds)
{
    ChatFilter::AddWord("darn", ChatFilter::kMasked);
    dir_.Write("dat/profanity.txt", "");
    ChatFilter::LoadList("dat/profanity.txt", ChatFilter::kMasked);
    std::string text("dar\0n darn", 10);
    ChatFilter::FilterInPlace(text.data(), text.size());
    EXPECT_EQ(text, std::string("dar\0n ****", 10));
}

TEST_F(ChatFilterTest, ListsAreReadInLinePairsAndTheAllowedListWins)
{
    // Every second line is skipped, words are trimmed, case is kept.
    dir_.Write("dat/profanity.txt", "  darn \r\nnote\nheck\nsmeg\n\tfrak\t\nx\nBLAST\n\nbother");
    dir_.Write("dat/nonprofanity.txt", "heck\n\nfrak\n");
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"darn", "****"}, {"note", "note"},  {"smeg", "smeg"},     {"x", "x"},
        {"frak", "frak"},  // listed in both: allowed
        {"heck", "heck"},
        {"blast", "blast"},  // words are matched as written: upper case never matches
        {"bother", "******"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatFilter::Filter(c.text), c.expected) << c.text;
}

TEST_F(ChatFilterTest, LongLinesAreCutAtTheLineLimit)
{
    // A 300-character line is read as 255 characters, then the rest as the
    // pair's skipped line; the next word is read as usual.
    dir_.Write("dat/profanity.txt", std::string(300, 'z') + "\ndarn\nskipped\n");
    EXPECT_EQ(ChatFilter::Filter("darn"), "****");
    EXPECT_EQ(ChatFilter::Filter(std::string(256, 'z').c_str()), std::string(255, '*') + "z");
}

TEST_F(ChatFilterTest, WithoutListsTextPassesAndLoadingIsTriedAgain)
{
    EXPECT_EQ(ChatFilter::Filter("darn"), "darn");
    dir_.Write("dat/profanity.txt", "darn\n-\n");
    EXPECT_EQ(ChatFilter::Filter("darn"), "****");
    // Loaded once: a changed file is not read again.
    dir_.Write("dat/profanity.txt", "heck\n-\n");
    EXPECT_EQ(ChatFilter::Filter("heck darn"), "heck ****");
}

TEST_F(ChatFilterTest, AnAllowedListAloneLoadsTheFilter)
{
    dir_.Write("dat/nonprofanity.txt", "darn\n-\n");
    EXPECT_EQ(ChatFilter::Filter("darn"), "darn");
    // Loaded (the allowed list was read): the masked list is not looked for again.
    dir_.Write("dat/profanity.txt", "darn\n-\nheck\n-\n");
    EXPECT_EQ(ChatFilter::Filter("heck"), "heck");
}

TEST_F(ChatFilterTest, ListsComeThroughTheArchiveLayer)
{
    const std::string masked = "darn\n-\n";
    rlAddMemoryFile("dat/profanity.txt", masked.data(), masked.size());
    EXPECT_EQ(ChatFilter::Filter("darn!"), "****!");
    rlRemoveMemoryFile("dat/profanity.txt");
}

}  // namespace
