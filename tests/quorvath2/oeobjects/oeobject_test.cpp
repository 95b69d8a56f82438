// OEObject, the live-instance registry and the parameter-reading rules.
#include <string>

#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/oeobject.h"
#include "quorvath2/oeobjects/paramread.h"

namespace {

// Counts how often it re-read its definition; records a value it read.
class Reader : public OEObject {
public:
    Reader() = default;
    // Only the base part and the read count are copied, so a clone starts at zero reads and takes
    // `value` and `onRead` from their member initializers (0 and null), not from the prototype.
    Reader(const Reader& other) : OEObject(other), reads(0) {}
    Object* Clone() override { return new Reader(*this); }
    // The base read runs first and the counter second, so `reads` counts completed re-reads. The
    // `onRead` hook runs last, so it can release other objects while the registry walk is still
    // under way.
    void ReadParameters(const ParameterTable& params) override
    {
        OEObject::ReadParameters(params);
        ++reads;
        // A missing "Value" yields -1. The redefinition test sets it to "12" and expects 12 in
        // every object of the type.
        value = ParamInt(params, "Value", -1);
        if (onRead)
            onRead(this);
    }
    int reads = 0;
    long value = 0;
    void (*onRead)(Reader*) = nullptr;
};

// A prototype listed under `type`, held once, as a factory leaves it.
Reader* MakePrototype(uint32_t type)
{
    auto* proto = new Reader();
    proto->type = type;
    // The single reference stands for the factory's hold. Without it the registry walk would treat
    // the prototype as unheld and delete it.
    proto->AddRef();
    // The prototype is listed here by hand. The tests expect its clones to be listed without any
    // call like this.
    LiveInstanceRegistry::Get().Add(type, proto);
    return proto;
}

Reader* CloneOf(Reader* proto)
{
    // `Clone` returns an object with a reference count of 0, as the orphan test asserts, so
    // `AddRef` makes this caller its only holder.
    auto* clone = static_cast<Reader*>(proto->Clone());
    clone->AddRef();
    return clone;
}

TEST(LiveInstanceRegistry, ClonesAreListedUnderTheirTypeUntilDestroyed)
{
    LiveInstanceRegistry& registry = LiveInstanceRegistry::Get();
    // 0x8000 | 41 is 32809, yet the count below is asked for under 41.
    Reader* proto = MakePrototype(0x8000 | 41);  // bit 15 ignored
    Reader* a = CloneOf(proto);
    Reader* b = CloneOf(proto);
    // Three means the prototype plus the two clones.
    EXPECT_EQ(registry.CountOf(41), 3u);
    EXPECT_TRUE(registry.Contains(41, a));

    a->Release();
    EXPECT_EQ(registry.CountOf(41), 2u);
    // After the release, neither 41 nor 42 still counts `b`. Removal follows the type `b` was
    // listed under, not its current type.
    b->type = 42;  // a type changed after listing is still found
    b->Release();
    proto->Release();
    EXPECT_EQ(registry.CountOf(41), 0u);
    EXPECT_EQ(registry.CountOf(42), 0u);
}

TEST(LiveInstanceRegistry, ObjectsBuiltFromADefinitionAreNotListed)
{
    const size_t before = LiveInstanceRegistry::Get().Size();
    {
        OEObject plain;
        EXPECT_EQ(LiveInstanceRegistry::Get().Size(), before);
    }
    EXPECT_EQ(LiveInstanceRegistry::Get().Size(), before);
}

TEST(LiveInstanceRegistry, RedefinitionReachesPrototypeAndEveryCloneOfTheType)
{
    Reader* proto = MakePrototype(50);
    Reader* a = CloneOf(proto);
    Reader* b = CloneOf(proto);
    Reader* otherProto = MakePrototype(51);
    ParameterTable params;
    params.SetParameter("Value", "12");

    // Only objects listed under 50 are re-read. The prototype of 51 stays at zero reads.
    OEObject::ReadParametersForType(params, 50);

    for (Reader* r : {proto, a, b}) {
        EXPECT_EQ(r->reads, 1);
        EXPECT_EQ(r->value, 12);
        // The walk takes a reference on each object while re-reading it and drops it afterwards,
        // leaving the factory's or the test's single reference.
        EXPECT_EQ(r->refcount, 1);  // the temporary reference is gone
    }
    EXPECT_EQ(otherProto->reads, 0);
    for (Reader* r : {a, b, proto, otherProto})
        r->Release();
}

TEST(LiveInstanceRegistry, UnheldObjectOutOfTheWorldIsDeletedByTheWalk)
{
    Reader* proto = MakePrototype(60);
    // With no holder, the walk's temporary reference is the last one, so dropping it deletes the
    // clone. `orphan` must not be used after the walk.
    auto* orphan = static_cast<Reader*>(proto->Clone());  // nobody holds it
    ASSERT_EQ(orphan->refcount, 0);
    ParameterTable params;
    OEObject::ReadParametersForType(params, 60);
    // One is left: the prototype.
    EXPECT_EQ(LiveInstanceRegistry::Get().CountOf(60), 1u);
    EXPECT_EQ(proto->reads, 1);
    proto->Release();
}

TEST(LiveInstanceRegistry, ReReadingOneObjectMayDeleteAnother)
{
    // The victim is static because a lambda without captures is needed to convert to the plain
    // function pointer `onRead`.
    static Reader* victim = nullptr;
    Reader* proto = MakePrototype(70);
    Reader* first = CloneOf(proto);
    victim = CloneOf(proto);
    // Whichever object is read first drops the victim's last reference.
    auto dropVictim = [](Reader* self) {
        if (victim && self != victim) {
            Reader* v = victim;
            victim = nullptr;
            v->Release();
        }
    };
    // The hook is set on the prototype and on `first` only, since the victim is copied with a null
    // `onRead`. The walk must step over the victim after it is deleted mid-walk, leaving two
    // listed.
    proto->onRead = dropVictim;
    first->onRead = dropVictim;
    ParameterTable params;
    OEObject::ReadParametersForType(params, 70);
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(LiveInstanceRegistry::Get().CountOf(70), 2u);
    first->Release();
    proto->Release();
}

TEST(ParameterReading, ConversionsAndSwitchesFollowTheRules)
{
    ParameterTable p;
    p.SetParameter("Int", "42abc");
    p.SetParameter("Neg", "-7");
    p.SetParameter("Word", "abc");
    p.SetParameter("Float", "2.5e1x");
    p.SetParameter("True", "true");
    p.SetParameter("TrueCase", "True");
    p.SetParameter("False", "false");
    p.SetParameter("No", "no");
    p.SetParameter("Zero", "0");
    p.SetParameter("Vec", "1 2");
    p.SetParameter("Col", "0.5 0.25");

    // Only leading digits are taken: "42abc" gives 42. "abc" gives the default 3.
    EXPECT_EQ(ParamInt(p, "Int", 3), 42);
    EXPECT_EQ(ParamInt(p, "Neg", 3), -7);
    EXPECT_EQ(ParamInt(p, "Word", 3), 3);
    EXPECT_EQ(ParamInt(p, "Missing", 3), 3);
    EXPECT_EQ(ParamInt(p, "int", 3), 3);  // keys are case-sensitive
    EXPECT_EQ(ParamUnsigned(p, "Int", 9), 42u);
    EXPECT_EQ(ParamUnsigned(p, "Word", 9), 9u);
    // "2.5e1x" is read as 25, and the trailing x is ignored.
    EXPECT_FLOAT_EQ(ParamFloat(p, "Float", 1), 25.0f);
    EXPECT_FLOAT_EQ(ParamFloat(p, "Word", 1), 1.0f);

    EXPECT_TRUE(ParamIsTrue(p, "True"));
    // Only the exact lower-case "true" counts, so "True" is false.
    EXPECT_FALSE(ParamIsTrue(p, "TrueCase"));
    EXPECT_FALSE(ParamIsTrue(p, "Missing"));
    // Only "false" turns the switch off: "no" still counts as on, and a missing key counts as off.
    EXPECT_TRUE(ParamNotFalse(p, "No"));
    EXPECT_FALSE(ParamNotFalse(p, "False"));
    EXPECT_FALSE(ParamNotFalse(p, "Missing"));
    EXPECT_TRUE(ParamPresent(p, "Zero"));
    // The text is read as a number: 0 is off and any other value, such as -7, is on. A missing key
    // gives the default.
    EXPECT_FALSE(ParamNumberSwitch(p, "Zero", true));
    EXPECT_TRUE(ParamNumberSwitch(p, "Neg", false));
    EXPECT_TRUE(ParamNumberSwitch(p, "Missing", true));

    const GVector v = ParamVector(p, "Vec", {9, 9, 9});
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    // Once the key is present, components it does not give become 0 and are not taken from the
    // default. A missing key gives the whole default, as checked next.
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(ParamVector(p, "Missing", {9, 9, 9}).z, 9.0f);
    const float white[4] = {1, 1, 1, 1};
    float rgba[4];
    ParamRGBA(p, "Col", white, rgba);
    EXPECT_EQ(rgba[0], 0.5f);
    EXPECT_EQ(rgba[1], 0.25f);
    // Unlike the vector, the missing colour components are taken from the default (white): 0.5 and
    // 0.25, then 1 and 1.
    EXPECT_EQ(rgba[2], 1.0f);
    EXPECT_EQ(rgba[3], 1.0f);
}

}  // namespace
