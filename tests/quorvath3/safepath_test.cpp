// Confinement of writable file names to the data directory.
#include "quorvath3/safepath.h"

#include <gtest/gtest.h>

// A ".." inside a name ("a..b.png", "..a") passes; a whole ".." component fails under either
// slash, as do rooted, drive-prefixed, empty and null names.
TEST(SafeDataPath, AcceptsOnlyNamesBelowTheDataDirectory)
{
    const struct {
        const char* path;
        bool safe;
    } cases[] = {
        {"dump0001.png", true}, {"shots/a.png", true}, {"a..b.png", true}, {"..a", true}, {"./x", true},
        {nullptr, false},       {"", false},           {"/tmp/x.png", false}, {"\\share\\x", false},
        {"C:x.png", false},     {"..", false},         {"../x.png", false},   {"a/../../x", false},
        {"a\\..\\x", false},    {"a/..", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeDataPath(c.path), c.safe) << (c.path ? c.path : "(null)");
}
