#include "quorvath2/oe/updatequeue.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

// Objects by key, made on first use; the queue files only pointers.
class Objects {
public:
    Object* Get(uint16_t id, uint16_t node)
    {
        auto& slot = byKey_[MakeObjectKey(id, node)];
        if (!slot) {
            slot = std::make_unique<Object>();
            slot->key = MakeObjectKey(id, node);
        }
        return slot.get();
    }

private:
    std::map<ObjectKey, std::unique_ptr<Object>> byKey_;
};

std::vector<ObjectKey> Drain(ObjectUpdateQueue& queue)
{
    std::vector<ObjectKey> keys;
    while (Object* object = queue.TakeFirst())
        keys.push_back(object->key);
    return keys;
}

struct OrderCase {
    const char* name;
    std::vector<std::pair<uint16_t, uint16_t>> queued;  // (id, node), in queueing order
    std::vector<std::pair<uint16_t, uint16_t>> expected;
};

TEST(UpdateQueueTest, TakesObjectsOutOnceEachByObjectIdThenNode)
{
    const OrderCase cases[] = {
        {"ascending", {{1, 1}, {2, 1}, {3, 1}}, {{1, 1}, {2, 1}, {3, 1}}},
        {"descending", {{9, 1}, {5, 1}, {2, 1}}, {{2, 1}, {5, 1}, {9, 1}}},
        {"id before node", {{2, 1}, {1, 7}, {1, 2}}, {{1, 2}, {1, 7}, {2, 1}}},
        {"repeats", {{4, 1}, {3, 1}, {4, 1}, {3, 1}}, {{3, 1}, {4, 1}}},
        {"extremes", {{0xffff, 0xffff}, {0, 0}, {0xffff, 0}}, {{0, 0}, {0xffff, 0}, {0xffff, 0xffff}}},
    };
    for (const OrderCase& c : cases) {
        Objects objects;
        ObjectUpdateQueue queue;
        for (auto [id, node] : c.queued)
            queue.Insert(objects.Get(id, node));
        EXPECT_EQ(queue.size(), c.expected.size()) << c.name;
        std::vector<ObjectKey> expected;
        for (auto [id, node] : c.expected)
            expected.push_back(MakeObjectKey(id, node));
        EXPECT_EQ(Drain(queue), expected) << c.name;
        EXPECT_TRUE(queue.empty()) << c.name;
    }
}

// A second object of a queued key is refused, and the first one stays.
TEST(UpdateQueueTest, SecondObjectOfQueuedKeyIsRefused)
{
    Object first, second;
    first.key = second.key = MakeObjectKey(3, 1);
    ObjectUpdateQueue queue;
    EXPECT_TRUE(queue.Insert(&first));
    EXPECT_FALSE(queue.Insert(&second));
    EXPECT_EQ(queue.count(&second), 1u);
    EXPECT_EQ(queue.TakeFirst(), &first);
    EXPECT_EQ(queue.count(&second), 0u);
    EXPECT_TRUE(queue.Insert(&second));
}

// Objects queued while the queue is being sent are sent in the same pass,
// in key order with the rest, and a sent key can be queued again.
TEST(UpdateQueueTest, ObjectsQueuedWhileDrainingComeOutInOrder)
{
    Objects objects;
    ObjectUpdateQueue queue;
    queue.Insert(objects.Get(5, 1));
    queue.Insert(objects.Get(10, 1));
    ASSERT_EQ(queue.TakeFirst()->key, MakeObjectKey(5, 1));
    queue.Insert(objects.Get(12, 1));
    queue.Insert(objects.Get(1, 1));
    queue.Insert(objects.Get(5, 1));
    queue.Insert(objects.Get(7, 1));
    const std::vector<ObjectKey> expected{MakeObjectKey(1, 1), MakeObjectKey(5, 1), MakeObjectKey(7, 1),
                                          MakeObjectKey(10, 1), MakeObjectKey(12, 1)};
    EXPECT_EQ(Drain(queue), expected);
}

// Random fills and drains against an ordered set of keys, over key ranges
// small enough to crowd the key table (long probe runs, wrapping, removals
// from the middle of a run) and large enough to make it grow several times.
TEST(UpdateQueueTest, AgreesWithAnOrderedSetOverRandomUse)
{
    struct Range {
        uint16_t ids;
        uint16_t nodes;
    };
    for (const Range range : {Range{40, 3}, Range{3000, 2}, Range{200, 200}}) {
        std::mt19937 rng(range.ids * 31 + range.nodes);
        std::uniform_int_distribution<int> id(0, range.ids - 1), node(0, range.nodes - 1), action(0, 9);
        Objects objects;
        ObjectUpdateQueue queue;
        std::set<ObjectKey, ObjectKeyLess> model;
        for (int step = 0; step < 20000; ++step) {
            Object* object = objects.Get(static_cast<uint16_t>(id(rng)), static_cast<uint16_t>(node(rng)));
            ASSERT_EQ(queue.count(object), model.count(object->key)) << step;
            if (action(rng) < 6) {
                EXPECT_EQ(queue.Insert(object), model.insert(object->key).second) << step;
            } else if (!model.empty()) {
                Object* first = queue.TakeFirst();
                ASSERT_NE(first, nullptr) << step;
                EXPECT_EQ(first->key, *model.begin()) << step;
                model.erase(model.begin());
            }
            ASSERT_EQ(queue.size(), model.size()) << step;
        }
        std::vector<ObjectKey> rest(model.begin(), model.end());
        EXPECT_EQ(Drain(queue), rest);
    }
}

}  // namespace
