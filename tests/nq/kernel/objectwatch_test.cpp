// Object watches: each watch sees its own object's end and no other's,
// whatever order watches of one object and of others are made, forgotten
// and destroyed in.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "nq/kernel/objectwatch.h"

namespace {

struct Thing {
    int value = 0;
};
struct Other {
    int value = 0;
};

TEST(ObjectWatch, ANullObjectIsNeverAlive)
{
    ObjectWatch<Thing> watch(nullptr);
    EXPECT_FALSE(watch.Alive());
    EXPECT_EQ(watch.Get(), nullptr);
    ObjectWatch<Thing>::Forget(nullptr);
    EXPECT_FALSE(watch.Alive());
}

// Watches of several objects, several per object, nested as calls nest:
// forgetting one object clears its watches alone, and forgetting it again,
// or forgetting an object nobody watches, changes nothing.
TEST(ObjectWatch, ForgettingClearsTheWatchesOfThatObjectAlone)
{
    Thing a, b, c;
    ObjectWatch<Thing> a1(&a), b1(&b), a2(&a), c1(&c), a3(&a);
    ObjectWatch<Thing>::Forget(&a);
    EXPECT_FALSE(a1.Alive());
    EXPECT_FALSE(a2.Alive());
    EXPECT_FALSE(a3.Alive());
    EXPECT_EQ(b1.Get(), &b);
    EXPECT_EQ(c1.Get(), &c);
    ObjectWatch<Thing>::Forget(&a);
    Thing unwatched;
    ObjectWatch<Thing>::Forget(&unwatched);
    EXPECT_EQ(b1.Get(), &b);
    EXPECT_EQ(c1.Get(), &c);
    // A watch made after the object was forgotten (a new object at the
    // same address) sees it again.
    ObjectWatch<Thing> again(&a);
    EXPECT_TRUE(again.Alive());
    ObjectWatch<Thing>::Forget(&b);
    EXPECT_TRUE(again.Alive());
    EXPECT_FALSE(b1.Alive());
}

// Watches that wait in records go in any order, not only the stack's: the
// ones left behind still see their object's end, from the first, a middle
// and the last of the list.
TEST(ObjectWatch, WatchesGoneInAnyOrderLeaveTheOthersLinked)
{
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}};
    for (const auto& order : orders) {
        Thing t;
        std::vector<std::unique_ptr<ObjectWatch<Thing>>> watches;
        for (int i = 0; i < 4; ++i)
            watches.push_back(std::make_unique<ObjectWatch<Thing>>(&t));
        for (int i : order)
            watches[size_t(i)].reset();
        ASSERT_TRUE(watches[3]->Alive());
        ObjectWatch<Thing>::Forget(&t);
        EXPECT_FALSE(watches[3]->Alive());
        // A fresh watch is linked alone: the old ones left no trace.
        ObjectWatch<Thing> fresh(&t);
        EXPECT_TRUE(fresh.Alive());
    }
}

// A forgotten watch destroyed after its object went, among live watches of
// the same address made later, unlinks nothing of theirs.
TEST(ObjectWatch, AForgottenWatchGoesWithoutTouchingNewerOnes)
{
    Thing t;
    auto old = std::make_unique<ObjectWatch<Thing>>(&t);
    ObjectWatch<Thing>::Forget(&t);
    ObjectWatch<Thing> newer(&t);
    old.reset();
    EXPECT_TRUE(newer.Alive());
    ObjectWatch<Thing>::Forget(&t);
    EXPECT_FALSE(newer.Alive());
}

// Each watched type has its own table: the same address watched as two
// types is forgotten per type.
TEST(ObjectWatch, TypesAreWatchedApart)
{
    alignas(Thing) alignas(Other) unsigned char storage[sizeof(Thing) + sizeof(Other)];
    auto* thing = reinterpret_cast<Thing*>(storage);
    auto* other = reinterpret_cast<Other*>(storage);
    ObjectWatch<Thing> asThing(thing);
    ObjectWatch<Other> asOther(other);
    ObjectWatch<Thing>::Forget(thing);
    EXPECT_FALSE(asThing.Alive());
    EXPECT_TRUE(asOther.Alive());
}

// Many objects each watched while many others are: forgetting every one
// clears exactly its own watches.
TEST(ObjectWatch, ManyObjectsForgottenOneByOne)
{
    std::vector<Thing> things(2000);
    std::vector<std::unique_ptr<ObjectWatch<Thing>>> watches;
    for (auto& t : things) {
        watches.push_back(std::make_unique<ObjectWatch<Thing>>(&t));
        watches.push_back(std::make_unique<ObjectWatch<Thing>>(&t));
    }
    for (size_t i = 0; i < things.size(); ++i) {
        ObjectWatch<Thing>::Forget(&things[i]);
        EXPECT_FALSE(watches[2 * i]->Alive());
        EXPECT_FALSE(watches[2 * i + 1]->Alive());
        if (i + 1 < things.size()) {
            ASSERT_TRUE(watches[2 * i + 2]->Alive()) << i;
        }
    }
}

}  // namespace
