// PowerUpObject: the massless container, its time-out and event 3, the
// touch report (event 2), the cargo commands with the payload, and the item
// type and quantity in the state.
#include "quorvath2/oeobjects/powerup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "nq/encode/encbuf.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/oeobjects/weapontest.h"

namespace {

using namespace weapontest;

class PowerUpTest : public Fixture {
protected:
    // The running counter gives every crate a fresh type name (crate1, crate2, …) and id (61, 62,
    // …), so definitions within one test never collide.
    PowerUpObject* Crate(const Keys& keys, uint16_t node = ObjTestEngine::kOwnNode)
    {
        uint32_t type = world.Define(("crate" + std::to_string(++defined)).c_str(), With(kCube, keys),
                                     "PowerUpClass");
        return Make<PowerUpObject>(type, static_cast<uint16_t>(60 + defined), node);
    }
    // The class name picks the target's behaviour and the category is passed to the definition.
    // The touch cases use "Ship" against "Generic".
    Target* Other(const char* className, uint16_t node, const char* category)
    {
        uint32_t type = world.Define(("other" + std::to_string(++defined)).c_str(), kCube, className, category);
        return Make<Target>(type, static_cast<uint16_t>(300 + defined), node);
    }
    int defined = 0;
};

TEST_F(PowerUpTest, DefinitionGivesTimeOutAndItemTypeAndNoMass)
{
    InventoryItemDefManager items;
    ParameterTable table;
    // The returned id must differ from `kUnknownItemType` so that the "cargo" case can be told
    // apart from an unknown name.
    const uint32_t cargo = items.AddDef(DefinitionInfo{"cargo", "GenericItem", "Goods"}, table, -1);
    ASSERT_NE(cargo, PowerUpObject::kUnknownItemType);
    struct Case {
        Keys keys;
        float timeout;
        uint32_t itemType;
    } cases[] = {
        {{}, 1000.0f, 0},
        {{{"Timeout", "30"}, {"ItemType", "cargo"}}, 30.0f, cargo},
        {{{"ItemType", "nothing known"}}, 1000.0f, PowerUpObject::kUnknownItemType},
    };
    for (const Case& c : cases) {
        PowerUpObject* p = Crate(c.keys);
        EXPECT_EQ(p->m_timeout, c.timeout);
        EXPECT_EQ(p->m_itemtype, c.itemType);
        // Whatever the keys, the crate holds one item and has zero mass and zero inverse mass, so
        // collisions cannot move it.
        EXPECT_EQ(p->m_quantity, 1u);
        EXPECT_EQ(p->mass, 0.0f);
        EXPECT_EQ(p->inv_mass, 0.0f);
        EXPECT_EQ(p->collision_class, kKindPowerUp);
    }
}

TEST_F(PowerUpTest, TimeOutRaisesEventThreeOnceAndZeroNeverExpires)
{
    PowerUpObject* p = Crate({{"Timeout", "0.1"}});
    p->AddToWorld(0);
    world.env.Ticks(30);
    ASSERT_EQ(sender.local.size(), 1u);
    // After 30 ticks exactly one event 3 has been raised, so expiry fires once and does not repeat
    // on later ticks.
    EXPECT_EQ(sender.local[0].type, 3);
    uint32_t key = 0;
    // The first 4 bytes of the event carry the crate's key.
    memcpy(&key, sender.local[0].bytes.data(), 4);
    EXPECT_EQ(key, p->key);
    EXPECT_TRUE(p->IsValid()) << "its owner removes it";

    sender.local.clear();
    world.Define("forever", With(kCube, {{"Timeout", "0"}}), "PowerUpClass");
    PowerUpObject* forever = Make<PowerUpObject>(world.manager.GetTypeID("forever"), 90, 1);
    forever->AddToWorld(0);
    // The redefinition runs after activation. `forever` keeps its 0, and a time-out of 0 raises no
    // event.
    world.Define("forever", With(kCube, {{"Timeout", "5"}}), "PowerUpClass");
    EXPECT_EQ(forever->m_timeout, 0.0f) << "not re-read once stopped";
    world.env.Ticks(30);
    EXPECT_TRUE(sender.local.empty());
}

TEST_F(PowerUpTest, OnlyAShipOfAnotherNodeRaisesTheTouch)
{
    PowerUpObject* p = Crate({});
    // These values are checked field by field in the report.
    p->m_itemtype = 0x11223344;
    p->m_quantity = 5;
    struct Case {
        const char* what;
        const char* className;
        uint16_t node;
        const char* category;
        bool raised;
    } cases[] = {
        {"ship of another node", "TargetShipClass", 2, "Ship", true},
        {"own ship", "TargetShipClass", 1, "Ship", false},
        {"rock of another node", "TargetRockClass", 2, "Generic", false},
    };
    for (const Case& c : cases) {
        sender.local.clear();
        Target* other = Other(c.className, c.node, c.category);
        // The collision arguments other than the other object are null. The report depends only on
        // the other object's class and node.
        p->OnCollision(other, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(sender.local.size(), c.raised ? 1u : 0u) << c.what;
        if (!c.raised)
            continue;
        // The report layout is item type (4 bytes), quantity (4), the ship's node (2) at offset 8,
        // and the crate's key (4) at offset 10.
        const std::vector<uint8_t>& r = sender.local[0].bytes;
        uint32_t type, quantity, key;
        uint16_t node;
        memcpy(&type, r.data(), 4);
        memcpy(&quantity, r.data() + 4, 4);
        memcpy(&node, r.data() + 8, 2);
        memcpy(&key, r.data() + 10, 4);
        EXPECT_EQ(sender.local[0].type, 2);
        EXPECT_EQ(type, 0x11223344u);
        EXPECT_EQ(quantity, 5u);
        // The node is the touching ship's node, 2, not the crate's node, 1.
        EXPECT_EQ(node, 2);
        EXPECT_EQ(key, p->key);
    }
}

TEST_F(PowerUpTest, CargoCommandsAndPayload)
{
    PowerUpObject* p = Crate({});
    p->AddToWorld(0);
    uint32_t in = 12, out = 0;
    // Each setter has a getter: 13/12, 38/39 and 74/73 (a float). Each call returns 1 when
    // handled.
    EXPECT_EQ(p->Do(13, &in), 1);
    EXPECT_EQ(p->Do(12, &out), 1);
    EXPECT_EQ(out, 12u);
    in = 77;
    EXPECT_EQ(p->Do(38, &in), 1);
    EXPECT_EQ(p->Do(39, &out), 1);
    EXPECT_EQ(out, 77u);
    float t = 4.5f, tOut = 0;
    EXPECT_EQ(p->Do(74, &t), 1);
    EXPECT_EQ(p->Do(73, &tOut), 1);
    EXPECT_EQ(tOut, 4.5f);

    // No payload yet: the buffer is left as it was.
    BufferedEncodeBuffer untouched(64);
    untouched.BeginWrite();
    untouched.PutBool(1);
    // Without a payload, command 82 returns 0 and leaves the single bit already written in the
    // buffer.
    EXPECT_EQ(p->Do(82, &untouched), 0);
    untouched.EndWrite();
    EXPECT_EQ(untouched.GetBitLength(), 1);

    BufferedEncodeBuffer data(64);
    data.BeginWrite();
    data.PutUInt8(0xA5, 3);
    data.PutBool(1);
    data.PutBool(0);
    data.EndWrite();
    // Command 83 stores the 5 bits written into `data` as the payload.
    EXPECT_EQ(p->Do(83, &data), 1);
    // Emptying `data` here shows that command 83 stored its own copy of the bits.
    data.BeginWrite();
    data.EndWrite();  // the payload is a copy
    BufferedEncodeBuffer got(64);
    got.BeginWrite();
    got.PutBool(1);
    // The payload is appended after the bit already in `got`, so reading gives that 1 first and
    // then the payload bits.
    EXPECT_EQ(p->Do(82, &got), 1);
    got.EndWrite();
    got.BeginRead();
    EXPECT_EQ(got.GetBool(), 1);
    EXPECT_EQ(got.GetUInt8(3), 0xA5);
    EXPECT_EQ(got.GetBool(), 1);
    EXPECT_EQ(got.GetBool(), 0);

    // `data` is now empty, so command 83 returns 0 and clears the payload that was stored.
    EXPECT_EQ(p->Do(83, &data), 0) << "an empty buffer leaves no payload";
    EXPECT_EQ(p->m_payload, nullptr);
    world.env.engine.DiscardUpdateQueue();
}

TEST_F(PowerUpTest, ItemTypeAndQuantityTravelInTheState)
{
    PowerUpObject* p = Crate({});
    p->m_itemtype = 0xDEADBEEF;
    p->m_quantity = 250;
    // The copy sits on the other node and starts with the defaults (type 0, quantity 1), so the
    // checks below show the values came through the state.
    PowerUpObject* copy = Crate({}, ObjTestEngine::kOtherNode);
    BufferedEncodeBuffer buffer(256);
    buffer.BeginWrite();
    p->EncodeState(&buffer);
    buffer.EndWrite();
    buffer.BeginRead();
    copy->DecodeState(&buffer);
    EXPECT_EQ(copy->m_itemtype, 0xDEADBEEFu);
    EXPECT_EQ(copy->m_quantity, 250u);
}

}  // namespace
