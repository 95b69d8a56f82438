// Scene snapshot bytes, principal axes of the local objects and the engine's
// memory report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "nq/encode/encbuf.h"
#include "quorvath2/oe/memreport.h"
#include "quorvath2/oe/objectengine.h"

namespace {

// Writes `bits` raw one-bits as its state.
class BitsObject : public Object {
public:
  // Clears collides; EncodeState then writes bits_ one-bits, so each record's bit count and bytes
  // are known in advance.
  explicit BitsObject(int bits) : bits_(bits) { collides = 0; }
  void EncodeState(EncodeBuffer* buffer) override {
    for (int i = 0; i < bits_; ++i) buffer->PutBool(1);
  }

private:
  int bits_;
};

// Reads back what DumpScene wrote: the size is taken from ftell, so DumpScene must leave the file
// position at the end of its output.
std::vector<uint8_t> Dump(ObjectEngine& engine) {
  FILE* file = tmpfile();
  EXPECT_NE(file, nullptr);
  engine.DumpScene(file);
  std::vector<uint8_t> bytes(static_cast<size_t>(ftell(file)));
  rewind(file);
  EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  fclose(file);
  return bytes;
}

class SceneTest : public ::testing::Test {
protected:
  // Points the global TheObjectEngine at this fixture's engine before any object is added;
  // TearDown clears the engine before dropping the global.
  void SetUp() override { TheObjectEngine = &engine; }
  void TearDown() override {
    engine.Clear();
    TheObjectEngine = nullptr;
  }

  // The key carries id and node: an object whose node differs from own_node is counted as remote.
  // AddRef and Release bracket AddToWorld with a reference of the caller's own.
  Object* Add(Object* object, uint16_t id, uint16_t node, GVector position = {0, 0, 0}) {
    object->key = MakeObjectKey(id, node);
    object->position = position;
    object->AddRef();
    object->AddToWorld(0);
    object->Release();
    return object;
  }

  ObjectEngine engine;
};

TEST_F(SceneTest, EmptySceneIsNodeAndTwoZeroCounts) {
  engine.own_node = 0x1234;
  // Node 0x1234 is written low byte first, followed by two 32-bit zero counts: remote objects,
  // then local ones.
  EXPECT_EQ(Dump(engine), (std::vector<uint8_t>{0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0}));
  engine.DumpScene(nullptr);  // writes nothing, does not fail
}

TEST_F(SceneTest, RecordsCarryKeyTypeBitCountAndState) {
  engine.own_node = 2;
  Object* remote = Add(new BitsObject(13), 0x0105, 7);
  remote->type = 0xa0b0c0d0;
  Add(new BitsObject(16), 9, 2)->type = 3;
  // Remote records come before local ones, each preceded by its count. A record holds node and id
  // (2 bytes each), the type and bit count (4 bytes each), then the state. 13 one-bits fill 0xff
  // and leave five high bits set in 0xf8.
  std::vector<uint8_t> expected = {
      0x02, 0x00,                     // own node
      0x01, 0x00, 0x00, 0x00,         // one remote object
      0x07, 0x00, 0x05, 0x01,         // node 7, id 0x105
      0xd0, 0xc0, 0xb0, 0xa0,         // type
      13, 0, 0, 0,                    // 13 bits in 2 bytes
      0xff, 0xf8,
      0x01, 0x00, 0x00, 0x00,         // one local object
      0x02, 0x00, 0x09, 0x00, 0x03, 0x00, 0x00, 0x00,
      16, 0, 0, 0, 0xff, 0xff,
  };
  EXPECT_EQ(Dump(engine), expected);
}

TEST_F(SceneTest, NoLocalObjectsGiveUnitAxes) {
  Add(new BitsObject(0), 1, 5, {3, 4, 5});  // remote: never counts
  GVector a, b, c, centre;
  // With no local objects, the results are the unit z axis, unit a, b and c, and a zero centre;
  // null outputs are accepted.
  GVector major = engine.FindMajorWorldAxis(&a, &b, &c, &centre);
  EXPECT_EQ(major.z, 1.0f);
  EXPECT_EQ(a.x, 1.0f);
  EXPECT_EQ(b.y, 1.0f);
  EXPECT_EQ(c.z, 1.0f);
  EXPECT_EQ(centre.x, 0.0f);
  EXPECT_EQ(engine.FindMajorWorldAxis(nullptr, nullptr, nullptr, nullptr).z, 1.0f);
}

TEST_F(SceneTest, ObjectsOnALineGiveThatLine) {
  const float s = std::sqrt(0.5f);
  for (uint16_t i = 0; i < 5; ++i) {
    float t = 2.0f * i;  // spread 8 along (1, 1, 0) / sqrt 2
    // The objects sit at t = 0, 2, 4, 6 and 8 along the diagonal, so the centre is at t = 4, i.e.
    // 10 + 4s and 20 + 4s.
    Add(new BitsObject(0), static_cast<uint16_t>(i + 1), 0, {10 + t * s, 20 + t * s, 30});
  }
  Add(new BitsObject(0), 1, 9, {1000, -1000, 0});  // remote outlier ignored
  GVector a, b, c, centre;
  GVector major = engine.FindMajorWorldAxis(&a, &b, &c, &centre);
  EXPECT_NEAR(std::fabs(major.x), s, 1e-4f);
  EXPECT_NEAR(std::fabs(major.y), s, 1e-4f);
  EXPECT_NEAR(major.z, 0.0f, 1e-4f);
  // The x and y components share a sign, so the axis is (1, 1, 0) or its negative rather than an
  // anti-diagonal.
  EXPECT_GT(major.x * major.y, 0.0f);
  // a's length matches the half spread 4 around the centre, while b and c are zero because nothing
  // lies off the line.
  EXPECT_NEAR(Length(a), 4.0f, 1e-3f);
  EXPECT_NEAR(Length(b), 0.0f, 1e-3f);
  EXPECT_NEAR(Length(c), 0.0f, 1e-3f);
  EXPECT_NEAR(centre.x, 10 + 4 * s, 1e-3f);
  EXPECT_NEAR(centre.y, 20 + 4 * s, 1e-3f);
  EXPECT_NEAR(centre.z, 30.0f, 1e-3f);
}

TEST_F(SceneTest, SingleObjectHasNoExtentButAUnitAnswer) {
  Add(new BitsObject(0), 1, 0, {5, 5, 5});
  GVector a, centre;
  GVector major = engine.FindMajorWorldAxis(&a, nullptr, nullptr, &centre);
  // A single object has zero spread, yet the major axis still has unit length and no NaN.
  EXPECT_NEAR(Length(major), 1.0f, 1e-5f);
  EXPECT_FALSE(std::isnan(major.x));
  EXPECT_NEAR(Length(a), 0.0f, 1e-6f);
  EXPECT_NEAR(centre.x, 5.0f, 1e-4f);
}

TEST_F(SceneTest, MemoryReportNamesEveryPartAndSumsThem) {
  Add(new BitsObject(0), 4, 0);
  Add(new BitsObject(0), 6, 3);
  MemoryReport report;
  uint64_t total = engine.ReportMemory(report, "oe");
  const std::set<std::string> parts = {"oe.octree",      "oe.UpdateSet",   "oe.local_objects",
                                       "oe.remote_objects", "oe.remote[3.6]", "oe.local[0.4]"};
  std::set<std::string> seen;
  // Starts from the engine record itself: the total must equal sizeof(ObjectEngine) plus every
  // named part.
  uint64_t sum = sizeof(ObjectEngine);
  bool seen_total = false;
  for (const auto& entry : report.Items()) {
    // The entry named exactly "oe" carries the total that ReportMemory returns.
    if (entry.second == "oe") {
      seen_total = true;
      EXPECT_EQ(entry.first, total);
    } else if (parts.count(entry.second)) {
      seen.insert(entry.second);
      sum += entry.first;
    }
  }
  EXPECT_TRUE(seen_total);
  EXPECT_EQ(seen, parts);
  EXPECT_EQ(sum, total);
}

}  // namespace
