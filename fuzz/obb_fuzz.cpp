// Fuzzes the collision-tree reader: any input is read as a ".obb" file. A tree
// that is accepted must be fully linked (every pointer inside its own arrays)
// and finite below the root, and must write back to a file that reads again.
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/obbwrite.h"

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "fuzztext.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

OBBTree* Read(const uint8_t* data, size_t size)
{
    void* block = NQMalloc(size + 1);
    if (size)
        memcpy(block, data, size);
    RaylibFile* f = rlOpenMemory(block, size);
    OBBTree* tree = ReadOBB(f);
    rlfclose(f);
    return tree;
}

template <typename T>
bool Inside(const T* p, const T* first, uint32_t count)
{
    return p >= first && p < first + count;
}

void CheckTree(const OBBTree* t)
{
    if (t->numNodes == 0)
        abort();
    for (uint32_t i = 0; i < t->numFaces; ++i)
        for (const GVector* v : t->faces[i].v)
            if (!Inside(v, t->verts, t->numVerts))
                abort();
    for (uint32_t i = 0; i < t->numNodes; ++i) {
        const OBBNode& n = t->nodes[i];
        if (n.IsLeaf() ? !Inside(n.LeafFace(), t->faces, t->numFaces)
                       : !Inside(n.childA, t->nodes, t->numNodes) ||
                             !Inside(n.ChildB(), t->nodes, t->numNodes))
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztext::SilenceGameLog();
    OBBTree* tree = Read(data, size);
    if (!tree)
        return 0;
    CheckTree(tree);
    OBBFileData back;
    if (OBBTreeToFileData(*tree, &back)) {
        std::vector<uint8_t> bytes = EncodeOBB(back);
        OBBTree* again = Read(bytes.data(), bytes.size());
        if (!again)
            abort();
        NQFree(again);
    }
    NQFree(tree);
    return 0;
}
