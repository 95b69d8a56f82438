/*
 * Checks natural-order comparison, in a case-sensitive form and a case-folding form. Digit runs
 * compare by value, runs with a leading zero compare digit by digit from the left, and whitespace
 * is skipped. Each case is also run with its arguments reversed, and a sort checks the resulting
 * order on file-like names. Null arguments must stop the program, and the in-place case converters
 * are covered too.
 */
#include "nq/utils/strnatcmp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* a;
    const char* b;
    // Expected results are exactly -1, 0 or 1, not just a sign.
    int cmp;        // strnatcmp(a, b)
    int casecmp;    // strnatcasecmp(a, b)
};

// "item010" against "item2" compares 0 with 2 because of the leading zero, while "1.5" against
// "1.10" compares 5 with 10. Without folding, bytes compare as chars, so 'Z' (90) sorts before 'a'
// (97), and a high byte such as \x80, negative as a signed char, sorts before any letter.
const Case kCases[] = {
    {"item2", "item10", -1, -1},
    {"item010", "item2", -1, -1},     // leading zero: compared from the left
    {"x01", "x1", -1, -1},
    {"1.05", "1.5", -1, -1},
    {"1.5", "1.10", -1, -1},          // no leading zero: the runs compare as integers
    {"abc", "  abc", 0, 0},
    {"abc", "a bc", 0, 0},
    {"a\tb\nc", "abc", 0, 0},
    {"File", "file", -1, 0},
    {"", "", 0, 0},
    {"", "a", -1, -1},
    {"12a", "12b", -1, -1},
    {"123", "124", -1, -1},
    {"99", "100", -1, -1},
    {"100", "100", 0, 0},
    {"007", "7", -1, -1},
    {"a1b2", "a1b10", -1, -1},
    {"img12.png", "img12.png", 0, 0},
    {"x", "x1", -1, -1},
    {"\x80", "a", -1, -1},            // high bytes are negative chars
    {"\xe9t\xe9", "ete", -1, -1},
    {"ABC", "abc", -1, 0},
    {"a_", "A_", 1, 0},
    {"Zed", "apple", -1, 1},          // 'Z' < 'a', but 'Z' > 'A' once folded
};

TEST(StrNatCmp, CasesAndTheirMirrors)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("\"") + c.a + "\" vs \"" + c.b + "\"");
        EXPECT_EQ(strnatcmp(c.a, c.b), c.cmp);
        // Swapping the arguments must negate the result, which keeps the comparison antisymmetric.
        EXPECT_EQ(strnatcmp(c.b, c.a), -c.cmp);
        EXPECT_EQ(strnatcasecmp(c.a, c.b), c.casecmp);
        EXPECT_EQ(strnatcasecmp(c.b, c.a), -c.casecmp);
    }
}

TEST(StrNatCmp, SortsNamesTheWayPeopleExpect)
{
    std::vector<std::string> names = {"pic100", "pic2", "pic02", "pic 7", "pic1", "pic10b",
                                      "pic10a", "Pic5", "pic05"};
    std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) {
        // Folding puts "Pic5" among the lowercase names, and "pic 7" sorts as "pic7" because
        // spaces are skipped.
        return strnatcasecmp(x.c_str(), y.c_str()) < 0;
    });
    const std::vector<std::string> want = {"pic02", "pic05", "pic1", "pic2", "Pic5", "pic 7",
                                           "pic10a", "pic10b", "pic100"};
    EXPECT_EQ(names, want);
}

TEST(StrNatCmpDeathTest, NullArgumentStops)
{
    // The assertion message names the file and the failed expression; stdout is sent to stderr so
    // that EXPECT_DEATH sees it.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            strnatcmp("a", nullptr);
        },
        "Assertion failed!\nnq/utils/strnatcmp:[0-9]+\nExpression: a && b");
    EXPECT_DEATH(
        {
            dup2(2, 1);
            strnatcasecmp(nullptr, "a");
        },
        "Expression: a && b");
}

TEST(StrNatCmp, CaseConversionInPlace)
{
    char s[] = "Mixed Case 123 \xe9!";
    // Both converters return their argument and change only ASCII letters, leaving the byte \xe9
    // as it is; a null string returns null.
    EXPECT_EQ(UppercaseInPlace(s), s);
    EXPECT_STREQ(s, "MIXED CASE 123 \xe9!");
    EXPECT_EQ(LowercaseInPlace(s), s);
    EXPECT_STREQ(s, "mixed case 123 \xe9!");
    EXPECT_EQ(UppercaseInPlace(nullptr), nullptr);
    EXPECT_EQ(LowercaseInPlace(nullptr), nullptr);
}

} // namespace
