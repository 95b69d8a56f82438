// Navigation point tests: definition values and inertness, the commands,
// the name rules, the state round trip and copies.
#include <gtest/gtest.h>

#include <cstring>

#include "nq/encode/encbuf.h"
#include "quorvath2/oeobjects/navpoint.h"
#include "quorvath2/oeobjects/stdtest_world.h"

namespace {

using stdtest::Keys;

class NavPointTest : public ::testing::Test {
protected:
    // Navigation points are never added to the world here, so TearDown only releases them.
    void TearDown() override
    {
        for (Object* object : held)
            object->Release();
    }
    NavPointObject* Make(const Keys& keys, const char* name = "nav")
    {
        uint32_t type = world.Define(name, keys, "NavPointClass");
        // Ids start at 5 and rise with the number of held points, so each point in a test gets its
        // own id; a failed Create is not held.
        NavPointObject* point = world.Create<NavPointObject>(type, static_cast<uint16_t>(held.size() + 5), 1);
        if (point)
            held.push_back(point);
        return point;
    }
    static NavPointObject* RoundTrip(NavPointObject* from, NavPointObject* to)
    {
        BufferedEncodeBuffer buffer(512);
        // Encodes straight into the buffer and rewinds it, so the receiver decodes exactly what
        // the sender wrote.
        from->EncodeState(&buffer);
        buffer.BeginRead();
        to->DecodeState(&buffer);
        return to;
    }

    stdtest::World world;
    std::vector<Object*> held;
};

TEST_F(NavPointTest, DefinitionWithoutKeysIsInertAndAnswersItsCommands)
{
    NavPointObject* point = Make({});
    ASSERT_NE(point, nullptr);
    // Without keys the point is inert: it has no shape, zero inverse mass and is not dynamic.
    EXPECT_EQ(point->collision_class, 13);
    EXPECT_EQ(point->shape.kind, kShapeNone);
    EXPECT_EQ(point->inv_mass, 0.0f);
    EXPECT_EQ(point->dynamic, 0);

    int32_t blip = 7;
    // Each getter answers 1 and overwrites the caller's value with blip -1, icon 0, radius 0, jump
    // range 3000 or the empty name; an unknown command answers 0.
    EXPECT_EQ(point->Do(84, &blip), 1);  // answered even for "none"
    EXPECT_EQ(blip, -1);
    uint32_t icon = 9;
    EXPECT_EQ(point->Do(88, &icon), 1);
    EXPECT_EQ(icon, 0u);
    float value = 1.0f;
    EXPECT_EQ(point->Do(90, &value), 1);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(point->Do(121, &value), 1);
    EXPECT_EQ(value, 3000.0f);
    const char* name = nullptr;
    EXPECT_EQ(point->Do(5, &name), 1);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(point->Do(200, &value), 0);
}

TEST_F(NavPointTest, KeysAndSettersAndJumpRangeIgnoresTheDefinition)
{
    NavPointObject* point =
        Make({{"RadarBlip", "4"}, {"HUDicon", "12"}, {"radius", "50"}, {"JumpPreventionRange", "10"}});
    EXPECT_EQ(point->m_radarblip, 4);
    EXPECT_EQ(point->m_hudicon, 12u);
    EXPECT_EQ(point->m_radius, 50.0f);
    int32_t blip = 2;
    uint32_t icon = 3;
    float radius = 7.5f;
    EXPECT_EQ(point->Do(85, &blip), 1);
    EXPECT_EQ(point->Do(89, &icon), 1);
    EXPECT_EQ(point->Do(91, &radius), 1);
    EXPECT_EQ(point->m_radarblip, 2);
    EXPECT_EQ(point->m_hudicon, 3u);
    EXPECT_EQ(point->m_radius, 7.5f);
    // The jump range stays 3000 even though the definition sets JumpPreventionRange to 10.
    float range = 0.0f;
    point->Do(121, &range);
    EXPECT_EQ(range, 3000.0f);
}

TEST_F(NavPointTest, NameStorageIsReusedWhenItFits)
{
    NavPointObject* point = Make({});
    // A name that fits the current storage is copied into it, so the pointer stays the same; a
    // longer name replaces the storage, and a null name sets m_name to nullptr, which Name() reads
    // as empty.
    point->Do(4, "Alpha Base");
    const char* storage = point->m_name;
    point->Do(4, "Beta");
    EXPECT_EQ(point->m_name, storage);  // shorter: copied in place
    EXPECT_STREQ(point->Name(), "Beta");
    point->Do(4, "Beta");
    EXPECT_EQ(point->m_name, storage);
    point->Do(4, "A much longer name");
    EXPECT_STREQ(point->Name(), "A much longer name");
    point->Do(4, nullptr);
    EXPECT_EQ(point->m_name, nullptr);
    EXPECT_STREQ(point->Name(), "");
}

TEST_F(NavPointTest, StateCarriesValuesAndName)
{
    NavPointObject* from = Make({{"RadarBlip", "-1"}, {"HUDicon", "0x7"}, {"radius", "12.5"}});
    NavPointObject* to = Make({}, "other");
    from->position = {10.0f, -4.0f, 3.0f};
    from->Do(4, "Gate");
    RoundTrip(from, to);
    EXPECT_EQ(to->m_radarblip, -1);
    EXPECT_EQ(to->m_hudicon, 0u);  // "0x7" reads as 0 in base 10
    EXPECT_EQ(to->m_radius, 12.5f);
    EXPECT_STREQ(to->Name(), "Gate");
    EXPECT_NEAR(to->position.x, 10.0f, 1e-3);

    const char* storage = to->m_name;
    RoundTrip(from, to);  // the same name: storage kept
    EXPECT_EQ(to->m_name, storage);

    from->Do(4, nullptr);  // no name goes out as the empty text and replaces
    RoundTrip(from, to);
    ASSERT_NE(to->m_name, nullptr);
    EXPECT_STREQ(to->Name(), "");

    // A receiver that has no name storage yet still takes the received name.
    NavPointObject* fresh = Make({}, "third");
    from->Do(4, "X");
    RoundTrip(from, fresh);
    EXPECT_STREQ(fresh->Name(), "X");
}

TEST_F(NavPointTest, LongReceivedNameIsCutToTheBuffer)
{
    NavPointObject* from = Make({});
    NavPointObject* to = Make({}, "other");
    // The 400-character name fits the 2048-byte buffer on the way out, but the receiver keeps only
    // 255 characters of it.
    std::string name(400, 'n');
    from->Do(4, name.c_str());
    BufferedEncodeBuffer buffer(2048);
    from->EncodeState(&buffer);
    buffer.BeginRead();
    to->DecodeState(&buffer);
    EXPECT_EQ(strlen(to->Name()), 255u);
}

TEST_F(NavPointTest, CloneKeepsValuesButNotTheName)
{
    // Clone copies definition values such as radius and blip but starts with no name; the copy
    // gets its own reference so that TearDown can release it.
    NavPointObject* point = Make({{"radius", "50"}, {"RadarBlip", "3"}});
    point->Do(4, "Home");
    NavPointObject* copy = dynamic_cast<NavPointObject*>(point->Clone());
    ASSERT_NE(copy, nullptr);
    copy->AddRef();
    held.push_back(copy);
    EXPECT_EQ(copy->m_radius, 50.0f);
    EXPECT_EQ(copy->m_radarblip, 3);
    EXPECT_EQ(copy->m_name, nullptr);
}

}  // namespace
