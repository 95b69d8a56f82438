// The client's version from the version file: the "v" line, keyed lines
// with the platform's keys and key 0, the stops, and the cache.
#include "quorvath3/clientversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "nq/utils/hash.h"
#include "quorvath3/clienttest.h"

namespace {

// Writes the key as eight zero-padded lowercase hex digits, the way a keyed line starts: 0x1a
// becomes "0000001a".
std::string Key(uint32_t key)
{
    char text[16];
    snprintf(text, sizeof text, "%08x", key);
    return text;
}

// The length is passed, so text after an embedded NUL is still handed to the parser.
std::string Version(const std::string& text)
{
    char buffer[128];
    ParseVersionText(text.data(), text.size(), buffer, sizeof buffer);
    return buffer;
}

// Each key is a hash chain seeded with the result of hashing "linux64" under the fixed seed: k1
// hashes "common", k2 continues k1 with "pvr", and k3 and k4 hash "etc1" or "astc" and then
// "parts".
TEST(ClientVersion, KeysAreChainsOverThePlatformsWords)
{
    const VersionFileKeys& k = GetVersionFileKeys();
    uint32_t p = HashBytes("linux64", 7, 0xacce55ed);
    uint32_t c = HashBytes("common", 6, p);
    EXPECT_EQ(k.k1, c);
    EXPECT_EQ(k.k2, HashBytes("pvr", 3, c));
    EXPECT_EQ(k.k3, HashBytes("parts", 5, HashBytes("etc1", 4, p)));
    EXPECT_EQ(k.k4, HashBytes("parts", 5, HashBytes("astc", 4, p)));
}

TEST(ClientVersion, LinesOfTheFile)
{
    const VersionFileKeys& k = GetVersionFileKeys();
    // A "v" line is taken as is, with or without a newline. A key-0 line sets the version, and a
    // platform key's line overrides it and stops the reading, while unknown keys are skipped and a
    // one-field line stops. A 300-character value keeps 118 characters, which is 127 minus the 9
    // of "00000000 ". After 127 a's, "v9" is read as a line of its own, and text after a NUL is
    // ignored.
    struct Case {
        std::string text;
        std::string version;
    } cases[] = {
        {"v1.2.3\n", "v1.2.3"},
        {"v1.2.3", "v1.2.3"},
        {"00000000 1.2\n", "1.2"},
        {"00000000 1.2\n" + Key(k.k2) + " 1.3\n", "1.3"},
        {Key(k.k4) + " 2.0\n00000000 9.9\n", "2.0"},          // a platform key stops
        {"00000000 1.2\n12345678 5.5\n", "1.2"},               // other keys are skipped
        {"00000000 1.2\ngarbage\n" + Key(k.k1) + " 3\n", "1.2"},  // one field stops
        {"", "???"},
        {"\n", "???"},
        {"12345678 5.5\n", "???"},
        {"00000000 " + std::string(300, 'x') + "\n", std::string(118, 'x')},  // the line's first 127
        // A long line is read in pieces of 127 characters, as fgets would.
        {std::string(127, 'a') + "v9\n", "v9"},
        {std::string("00000000 1.0\0v2\n", 16), "1.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Version(c.text), c.version) << c.text.substr(0, 40);
}

TEST(ClientVersion, WrittenFilesReadBack)
{
    // 118 nines is the longest value a line can carry, and it still reads back whole.
    for (const std::string& version : {std::string("1.0.0"), std::string("v2"), std::string(118, '9')})
        EXPECT_EQ(Version(MakeVersionFileText(version.c_str())), version);
    std::string text = MakeVersionFileText("3.1");
    // The text is a key-0 line of 13 characters followed by a line keyed with k1.
    EXPECT_EQ(text.substr(0, 13), "00000000 3.1\n");
    EXPECT_EQ(text.substr(13, 8), Key(GetVersionFileKeys().k1));
}

// The version is read once from quorvath.lfv in the current directory, and the result is cached
// even when the file is missing; only ResetClientVersionCache makes it read again. The last reset
// keeps this cache out of later tests.
TEST(ClientVersion, ReadOnceFromTheWorkingDirectory)
{
    ScopedWorkDir dir;
    ResetClientVersionCache();
    EXPECT_STREQ(GetClientVersion(), "???");
    dir.Write("quorvath.lfv", "v4.5\n");
    EXPECT_STREQ(GetClientVersion(), "???") << "the missing file is cached too";
    ResetClientVersionCache();
    EXPECT_STREQ(GetClientVersion(), "v4.5");
    dir.Write("quorvath.lfv", "v9\n");
    EXPECT_STREQ(GetClientVersion(), "v4.5");
    ResetClientVersionCache();
}

}  // namespace
