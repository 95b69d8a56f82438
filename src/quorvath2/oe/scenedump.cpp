// Whole-world reads of the object engine: the scene snapshot that opens a
// traffic recording, the principal axes of the local objects, and the
// engine's part of the memory report. None of them changes the engine.
//
// Scene snapshot (all integers little-endian):
//
//   +-----------+----------+------------------+----------+-----------------+
//   | node u16  | R u32    | R object records | L u32    | L object records|
//   | own_node  | remote   | table order      | local    | table order     |
//   +-----------+----------+------------------+----------+-----------------+
//
//   object record:
//   +----------+--------+----------+----------+------------------------+
//   | node u16 | id u16 | type u32 | bits u32 | state: length bytes    |
//   +----------+--------+----------+----------+------------------------+
//   bits = 8 * length, or 8 * (length - 1) + lastbits when the last byte is
//   partly used; the state is Object::EncodeState into a 192-byte buffer.
#include <cstdio>
#include <utility>
#include <string>

#include "nq/encode/encbuf.h"
#include "quorvath2/oe/jacobi.h"
#include "quorvath2/oe/memreport.h"
#include "quorvath2/oe/objectengine.h"

namespace {

constexpr int kStateBufferBytes = 192;

void WriteU16(FILE* file, uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  fwrite(b, 1, sizeof b, file);
}

void WriteU32(FILE* file, uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  fwrite(b, 1, sizeof b, file);
}

void WriteObjectRecord(FILE* file, Object* object) {
  uint8_t state[kStateBufferBytes];
  EncodeBuffer buffer;
  buffer.SetData(state, kStateBufferBytes);
  buffer.BeginWrite();
  object->EncodeState(&buffer);
  buffer.EndWrite();
  int length = buffer.GetLength();
  int lastbits = buffer.GetLastBits();
  uint32_t bits = lastbits == 0 ? 8u * length : 8u * (length - 1) + lastbits;
  WriteU16(file, ObjectKeyNode(object->key));
  WriteU16(file, ObjectKeyId(object->key));
  WriteU32(file, object->type);
  WriteU32(file, bits);
  fwrite(state, 1, static_cast<size_t>(length), file);
}

void WriteTable(FILE* file, const ObjectTable& table) {
  WriteU32(file, static_cast<uint32_t>(table.Count()));
  for (ObjectTableNode* n = table.First(); n != table.End(); n = n->next) {
    WriteObjectRecord(file, n->object);
  }
}

// Red-black tree node of a pointer set: three links, a colour and the value.
constexpr uint64_t kSetEntryBytes = 3 * sizeof(void*) + sizeof(int) + sizeof(Object*);

uint64_t ReportObjects(MemoryReport& report, const std::string& path, const char* side,
                       const ObjectTable& table) {
  uint64_t sum = 0;
  for (ObjectTableNode* n = table.First(); n != table.End(); n = n->next) {
    Object* object = n->object;
    std::string entry = path + side + "[" + std::to_string(ObjectKeyNode(object->key)) + "." +
                        std::to_string(ObjectKeyId(object->key)) + "]";
    sum += object->ReportMemory(report, entry.c_str());
  }
  return sum;
}

}  // namespace

void ObjectEngine::DumpScene(FILE* file) {
  if (!file) return;
  WriteU16(file, own_node);
  WriteTable(file, remote_objects);
  WriteTable(file, local_objects);
}

// Principal axes of the cloud of local object positions: eigenvectors of the
// covariance, with the extents of the cloud along each. When the cloud has
// no extent the direction of the first sorted axis (or x) is returned, and a
// Jacobi run that does not converge leaves the axes at the identity.
GVector ObjectEngine::FindMajorWorldAxis(GVector* a, GVector* b, GVector* c, GVector* centre) {
  int n = local_objects.Count();
  if (n == 0) {
    if (a) *a = {1.0f, 0.0f, 0.0f};
    if (b) *b = {0.0f, 1.0f, 0.0f};
    if (c) *c = {0.0f, 0.0f, 1.0f};
    if (centre) *centre = {0.0f, 0.0f, 0.0f};
    return {0.0f, 0.0f, 1.0f};
  }

  GVector sum = {0.0f, 0.0f, 0.0f};
  for (ObjectTableNode* node = local_objects.First(); node != local_objects.End(); node = node->next) {
    sum += node->object->position;
  }
  GVector mean = {sum.x / n, sum.y / n, sum.z / n};

  double cov[3][3] = {};
  for (ObjectTableNode* node = local_objects.First(); node != local_objects.End(); node = node->next) {
    GVector d = node->object->position - mean;
    double dv[3] = {d.x, d.y, d.z};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) cov[i][j] += dv[i] * dv[j];
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) cov[i][j] /= n;
  }

  double e[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  JacobiEigenvectors(e, cov);
  GVector axis[3];
  for (int k = 0; k < 3; ++k) {
    axis[k] = {static_cast<float>(e[0][k]), static_cast<float>(e[1][k]), static_cast<float>(e[2][k])};
  }

  double lo[3] = {1e7, 1e7, 1e7};
  double hi[3] = {-1e7, -1e7, -1e7};
  for (ObjectTableNode* node = local_objects.First(); node != local_objects.End(); node = node->next) {
    for (int k = 0; k < 3; ++k) {
      double d = Dot(node->object->position, axis[k]);
      if (d < lo[k]) lo[k] = d;
      if (d > hi[k]) hi[k] = d;
    }
  }

  GVector half[3];
  GVector mid = {0.0f, 0.0f, 0.0f};
  for (int k = 0; k < 3; ++k) {
    axis[k] = NormalizeOrZero(axis[k]);
    half[k] = axis[k] * static_cast<float>((hi[k] - lo[k]) * 0.5);
    mid += axis[k] * static_cast<float>((hi[k] + lo[k]) * 0.5);
  }

  // Neighbour-swap passes; only a strictly longer later vector moves up, so
  // equal lengths keep column order.
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int k = 0; k < 2; ++k) {
      if (LengthSquared(half[k + 1]) > LengthSquared(half[k])) {
        std::swap(half[k], half[k + 1]);
        std::swap(axis[k], axis[k + 1]);
        swapped = true;
      }
    }
  }

  if (a) *a = half[0];
  if (b) *b = half[1];
  if (c) *c = half[2];
  if (centre) *centre = mid;
  float longest = Length(half[0]);
  if (longest > 0.0f) return half[0] * (1.0f / longest);
  if (LengthSquared(axis[0]) > 0.0f) return axis[0];
  return {1.0f, 0.0f, 0.0f};
}

uint64_t ObjectEngine::ReportMemory(MemoryReport& report, const char* path) {
  std::string base = path ? path : "";
  uint64_t sum = octree.ReportMemory(report, (base + ".octree").c_str());
  uint64_t sets = kSetEntryBytes * (m_UpdateSet_local.size() + m_UpdateSet_remote.size());
  sum += report.Add(base + ".UpdateSet", sets);
  sum += local_objects.ReportMemory(report, (base + ".local_objects").c_str());
  sum += remote_objects.ReportMemory(report, (base + ".remote_objects").c_str());
  sum += ReportObjects(report, base, ".remote", remote_objects);
  sum += ReportObjects(report, base, ".local", local_objects);
  sum += sizeof(ObjectEngine);
  report.Add(base, sum);
  return sum;
}
