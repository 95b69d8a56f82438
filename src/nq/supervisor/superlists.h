// The supervisor's scene lists: doubly linked lists of objects that can be
// walked while objects leave them.
//
// Walk protocol (every Update, Animate, PrepareFrame and light-link walk):
//   1. walking flag = 1, cursor = first node
//   2. while cursor != end: node = cursor; cursor = node->next; visit node
//   3. stop early when the walking flag was cleared meanwhile; clear it
// Leaving a list while its walk runs first moves the cursor past the node
// that leaves, so an object may leave its list, or make the next object
// leave, from inside the walk.
//
// Each list has its own walking flag and cursor, so a walk of one list from
// inside the walk of another leaves the outer walk intact.
//
// Fog-volume relation of a point with a radius to a fog volume (a mesh
// object with a collision tree):
//   0  outside, farther than the radius from the surface
//   1  outside within the radius, or inside within the radius plus the
//      volume's margin (the fourth tint value)
//   2  inside, deeper than the radius plus the margin
#pragma once

#include <cstddef>

#include "nq/utils/gvector.h"

class NQObject;
class NQMeshObject;
class NQSceneList;

// The handle that entering a list returns and leaving takes.
struct NQSceneNode {
    NQSceneNode* prev;
    NQSceneNode* next;
    NQObject* object;
    NQSceneList* list;  // the list the node is in
};

class NQSceneList {
public:
    // Called for every node still in the list when the list goes, so the
    // object drops its handle.
    typedef void (*ForgetFn)(NQSceneNode* node);

    explicit NQSceneList(ForgetFn forget);
    ~NQSceneList();
    NQSceneList(const NQSceneList&) = delete;
    NQSceneList& operator=(const NQSceneList&) = delete;

    NQSceneNode* PushBack(NQObject* object);
    NQSceneNode* PushFront(NQObject* object);
    // Unlinks and frees the node, moving the walk cursor past it first.
    void Remove(NQSceneNode* node);
    bool Contains(const NQSceneNode* node) const { return node && node->list == this; }

    bool Empty() const { return m_head.next == &m_head; }
    size_t Size() const { return m_size; }
    NQSceneNode* First() const { return m_head.next; }
    const NQSceneNode* End() const { return &m_head; }

    // Runs visit(object) for every object by the walk protocol.
    template <class Visit>
    void Walk(Visit&& visit)
    {
        m_walking = 1;
        m_cursor = m_head.next;
        while (m_cursor != &m_head) {
            NQSceneNode* node = m_cursor;
            m_cursor = node->next;
            visit(node->object);
            if (!m_walking)
                break;
        }
        m_walking = 0;
    }
    bool IsWalking() const { return m_walking != 0; }
    // Ends the running walk after the object it is visiting.
    void StopWalk() { m_walking = 0; }

private:
    void LinkAfter(NQSceneNode* at, NQSceneNode* node);

    NQSceneNode m_head;  // sentinel: the end of the list
    size_t m_size;
    int m_walking;
    NQSceneNode* m_cursor;
    ForgetFn m_forget;
};

// What the lists tell their objects when the supervisor goes.
void ForgetPostNode(NQSceneNode* node);
void ForgetUpdateNode(NQSceneNode* node);
void ForgetMeshNode(NQSceneNode* node);

// Relation of the sphere (position, radius) to the fog volume: 0, 1 or 2.
int FogRelation(const GVector* position, NQMeshObject* volume, float radius);
