// System values by name: sizes, the size query, a buffer too small and
// names this platform does not answer.
#include "platform/sysinfo/sysinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(SystemValue, SizesByKindAndUnknownNames)
{
    struct Case {
        const char* name;
        size_t size;  // 0: a string, its length plus one
    } cases[] = {{"hw.ncpu", 4}, {"hw.byteorder", 4}, {"hw.pagesize", 8}, {"hw.machine", 0}};
    for (const Case& c : cases) {
        size_t size = 0;
        ASSERT_TRUE(GetSystemValue(c.name, nullptr, &size)) << c.name;
        char buffer[256] = {};
        size_t length = sizeof buffer;
        ASSERT_TRUE(GetSystemValue(c.name, buffer, &length)) << c.name;
        EXPECT_EQ(length, size);
        EXPECT_EQ(size, c.size ? c.size : strlen(buffer) + 1) << c.name;
    }
    int32_t order = 0;
    size_t size = sizeof order;
    ASSERT_TRUE(GetSystemValue("hw.byteorder", &order, &size));
    EXPECT_EQ(order, 1234);
    char small[2];
    size = sizeof small;
    EXPECT_FALSE(GetSystemValue("hw.machine", small, &size)) << "a buffer too small is not written";
    for (const char* name : {"hw.cachesize", "machdep.tsc.nanotime.shift", "no.such.value", ""}) {
        size = 0;
        EXPECT_FALSE(GetSystemValue(name, nullptr, &size)) << name;
    }
    EXPECT_FALSE(GetSystemValue(nullptr, nullptr, &size));
}

}  // namespace
