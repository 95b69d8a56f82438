/*
 * Tests ObjectUpdateSet, which files Object pointers by key and walks them in key order. Objects
 * makes node-1 objects on demand, and a copy number gives a second, distinct object under the same
 * key. Contents reads a set back through its iteration. The first test walks the ids 1, 3, 5, 7
 * and, at one id's step, erases or inserts, then checks which objects were stepped and what
 * remains. The second test checks random inserts, erases and counts against a std::set of keys.
 */
#include "quorvath2/oe/updateset.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

// Objects of node 1 by id; a second object of an id stands for a replacement
// filed under the same key.
class Objects {
public:
    // Each (id, copy) pair gets its own object, made on the first call and kept while the Objects
    // lives, so repeated calls return the same pointer. Get(3) and Get(3, 1) are two objects that
    // share the key MakeObjectKey(3, 1).
    Object* Get(uint16_t id, int copy = 0)
    {
        auto& slot = made_[{id, copy}];
        if (!slot) {
            slot = std::make_unique<Object>();
            slot->key = MakeObjectKey(id, 1);
        }
        return slot.get();
    }

private:
    std::map<std::pair<uint16_t, int>, std::unique_ptr<Object>> made_;
};

// Collects the objects in iteration order, so the walk test can compare the set's order after the
// walk, not just its members.
std::vector<Object*> Contents(const ObjectUpdateSet& set)
{
    std::vector<Object*> objects;
    for (Object* object : set)
        objects.push_back(object);
    return objects;
}

// A walk over ids 1, 3, 5, 7 in which the step of one id changes the set.
struct WalkCase {
    const char* name;
    // Matched by pointer against objects.Get(at), copy 0, so act runs at most once per walk.
    uint16_t at;                                        // the id whose step acts
    // Runs inside the Walk callback and gets the same Objects, so its Get calls return the objects
    // already filed in the set.
    std::function<void(ObjectUpdateSet&, Objects&)> act;
    std::vector<std::pair<uint16_t, int>> stepped;      // (id, copy) in step order
    std::vector<std::pair<uint16_t, int>> after;        // the set after the walk
};

TEST(ObjectUpdateSetTest, ChangesDuringAWalkFollowTheCursor)
{
    // A change after the cursor shows in the same walk: 5 erased at 3 is skipped, 4 inserted at 3
    // is stepped, and copy (5, 1) is stepped in place of (5, 0). An insert before the cursor (2 at
    // 5) is not stepped but is in the set afterwards. Erasing the current or an earlier object
    // never cuts the rest of the walk.
    const WalkCase cases[] = {
        {"itself leaves", 3, [](ObjectUpdateSet& s, Objects& o) { s.erase(o.Get(3)); },
         {{1, 0}, {3, 0}, {5, 0}, {7, 0}}, {{1, 0}, {5, 0}, {7, 0}}},
        {"a later one leaves", 3, [](ObjectUpdateSet& s, Objects& o) { s.erase(o.Get(5)); },
         {{1, 0}, {3, 0}, {7, 0}}, {{1, 0}, {3, 0}, {7, 0}}},
        {"an earlier one leaves", 5, [](ObjectUpdateSet& s, Objects& o) { s.erase(o.Get(1)); },
         {{1, 0}, {3, 0}, {5, 0}, {7, 0}}, {{3, 0}, {5, 0}, {7, 0}}},
        {"one comes in after", 3, [](ObjectUpdateSet& s, Objects& o) { s.insert(o.Get(4)); },
         {{1, 0}, {3, 0}, {4, 0}, {5, 0}, {7, 0}}, {{1, 0}, {3, 0}, {4, 0}, {5, 0}, {7, 0}}},
        {"one comes in before", 5, [](ObjectUpdateSet& s, Objects& o) { s.insert(o.Get(2)); },
         {{1, 0}, {3, 0}, {5, 0}, {7, 0}}, {{1, 0}, {2, 0}, {3, 0}, {5, 0}, {7, 0}}},
        {"replaced itself", 3,
         [](ObjectUpdateSet& s, Objects& o) {
             s.erase(o.Get(3));
             s.insert(o.Get(3, 1));
         },
         {{1, 0}, {3, 0}, {5, 0}, {7, 0}}, {{1, 0}, {3, 1}, {5, 0}, {7, 0}}},
        {"a later one replaced", 3,
         [](ObjectUpdateSet& s, Objects& o) {
             s.erase(o.Get(5));
             s.insert(o.Get(5, 1));
         },
         {{1, 0}, {3, 0}, {5, 1}, {7, 0}}, {{1, 0}, {3, 0}, {5, 1}, {7, 0}}},
        {"a key already there", 3, [](ObjectUpdateSet& s, Objects& o) { EXPECT_FALSE(s.insert(o.Get(5, 1))); },
         {{1, 0}, {3, 0}, {5, 0}, {7, 0}}, {{1, 0}, {3, 0}, {5, 0}, {7, 0}}},
    };
    for (const WalkCase& c : cases) {
        Objects objects;
        ObjectUpdateSet set;
        // Inserted out of order, so the step order 1, 3, 5, 7 can only come from the set's
        // ordering.
        for (uint16_t id : {7, 3, 5, 1})
            set.insert(objects.Get(id));
        std::vector<Object*> stepped;
        set.Walk([&](Object* object) {
            stepped.push_back(object);
            // In "replaced itself" the step of 3 has already run, so copy (3, 1) is filed but not
            // stepped again.
            if (object == objects.Get(c.at))
                c.act(set, objects);
        });
        std::vector<Object*> expectedSteps, expectedAfter;
        for (auto [id, copy] : c.stepped)
            expectedSteps.push_back(objects.Get(id, copy));
        for (auto [id, copy] : c.after)
            expectedAfter.push_back(objects.Get(id, copy));
        EXPECT_EQ(stepped, expectedSteps) << c.name;
        EXPECT_EQ(Contents(set), expectedAfter) << c.name;
        // The size is checked as well as the contents, to show that erases and inserts during a
        // walk keep the count matching the objects.
        EXPECT_EQ(set.size(), expectedAfter.size()) << c.name;
    }
}

// Outside walks the set answers as an ordered set of keys would: one object
// per key, walked by object id, then node id.
TEST(ObjectUpdateSetTest, AgreesWithAnOrderedSetOfKeys)
{
    // One object per full key, so an erase and a later insert of a key always pass the same
    // pointer.
    std::map<ObjectKey, std::unique_ptr<Object>> made;
    auto get = [&](ObjectKey key) {
        auto& slot = made[key];
        if (!slot) {
            slot = std::make_unique<Object>();
            slot->key = key;
        }
        return slot.get();
    };
    std::mt19937 rng(3);
    std::set<ObjectKey, ObjectKeyLess> model;
    ObjectUpdateSet set;
    for (int i = 0; i < 4000; ++i) {
        // Only 40 ids times 3 nodes gives 120 keys, so over 4000 steps keys repeat often:
        // duplicate inserts must return false and erases of absent keys must match std::set's 0.
        const ObjectKey key = MakeObjectKey(static_cast<uint16_t>(rng() % 40), static_cast<uint16_t>(rng() % 3));
        Object* object = get(key);
        if (rng() % 3 == 0) {
            EXPECT_EQ(set.erase(object), model.erase(key));
        } else {
            EXPECT_EQ(set.insert(object), model.insert(key).second);
        }
        ASSERT_EQ(set.size(), model.size());
        const ObjectKey probe = MakeObjectKey(static_cast<uint16_t>(rng() % 40), static_cast<uint16_t>(rng() % 3));
        // The probe key is drawn apart from the changed key, so count is checked on both present
        // and absent keys. A probe never seen before gets a fresh object, whose count must be 0.
        EXPECT_EQ(set.count(get(probe)), model.count(probe));
    }
    std::vector<ObjectKey> walked;
    for (Object* object : set)
        walked.push_back(object->key);
    // Plain iteration after all the changes must give exactly the model's ObjectKeyLess order.
    EXPECT_EQ(walked, std::vector<ObjectKey>(model.begin(), model.end()));
}

}  // namespace
