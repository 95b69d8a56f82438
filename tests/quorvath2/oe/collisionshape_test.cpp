// Memory report of a collision shape.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "quorvath2/oe/collisionrecords.h"
#include "quorvath2/oe/memreport.h"
#include "quorvath2/oe/obbtree.h"

namespace {

// Copies the report's items into (bytes, path) pairs in the order Items yields them, so a whole
// report compares with one EXPECT_EQ.
std::vector<std::pair<uint64_t, std::string>> Entries(const MemoryReport& report) {
  return {report.Items().begin(), report.Items().end()};
}

TEST(CollisionShapeReport, RecordAloneWithoutTree) {
  MemoryReport report;
  CollisionShape shape;
  // A default shape has no tree, so both its return value and its single report entry are the size
  // of the record itself.
  EXPECT_EQ(shape.ReportMemory(report, "ship"), sizeof(CollisionShape));
  std::vector<std::pair<uint64_t, std::string>> expected = {{sizeof(CollisionShape), "ship"}};
  EXPECT_EQ(Entries(report), expected);
}

TEST(CollisionShapeReport, TreeCountedUnderItsOwnPathAndInTheSum) {
  OBBNode node{};
  OBBFace face{};
  GVector verts[3] = {};
  OBBTree tree{};
  tree.numNodes = 1;
  tree.numFaces = 1;
  tree.numVerts = 3;
  tree.nodes = &node;
  tree.faces = &face;
  tree.verts = verts;
  CollisionShape shape;
  shape.kind = kShapeMesh;
  shape.tree = &tree;

  MemoryReport report;
  // The tree's expected size, 212 bytes, is a fixed sum whose last term is three vertices of 12
  // bytes each.
  const uint64_t treeBytes = 88 + 88 + 40 + 3 * 12;
  const uint64_t total = sizeof(CollisionShape) + treeBytes;
  EXPECT_EQ(shape.ReportMemory(report, "obj.shape"), total);
  std::vector<std::pair<uint64_t, std::string>> expected = {{treeBytes, "obj.shape.obb_tree"},
                                                            {total, "obj.shape"}};
  EXPECT_EQ(Entries(report), expected);
}

}  // namespace
