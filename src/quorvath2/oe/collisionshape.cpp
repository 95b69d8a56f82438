// Memory report of a collision shape: the record, plus its tree when it has
// one (the tree is shared, so each shape counts it again).
#include <string>

#include "quorvath2/oe/collisionrecords.h"
#include "quorvath2/oe/memreport.h"
#include "quorvath2/oe/obbtree.h"

uint64_t CollisionShape::ReportMemory(MemoryReport& report, const char* path) const {
  std::string base = path ? path : "";
  uint64_t bytes = sizeof(CollisionShape);
  if (tree) bytes += OBBTree::MemorySize(tree, report, (base + ".obb_tree").c_str());
  report.Add(base, bytes);
  return bytes;
}
