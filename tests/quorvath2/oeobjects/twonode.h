// Two object engines (nodes 1 and 2) joined by a link that hands each
// engine's object adds, updates and removals to the other, over one
// recording world (stdtest::World): the replication harness of the
// end-to-end tests of the weapon family.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "nq/encode/encbuf.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/wgafnet/networkif.h"

namespace twonode {

struct Node;

class Link : public NetworkIF {
public:
    Link(Node* self, Node* peer) : self(self), peer(peer) {}
    void Connect(const char*, const char*, const char*, uint8_t) override {}
    void Disconnect() override {}
    bool IsConnected() override { return true; }
    int SetOption(int, intptr_t) override { return 0; }
    void SendObjectAdd(uint32_t node, uint32_t objectId, uint32_t objectType, EncodeBuffer* state) override;
    void SendObjectRemove(uint32_t node, uint32_t objectId) override;
    void SendObjectUpdate(uint32_t node, uint32_t objectId, EncodeBuffer* state) override;
    void SendUnsupported() override {}
    void SendGameEvent(int, EncodeBuffer*, uint32_t) override {}
    void SendServerRequest(uint32_t, EncodeBuffer*) override {}
    int GetStats(int) override { return 0; }
    int LocalWrite(const void*, int) override { return 0; }

    Node* self;
    Node* peer;
    int adds = 0, updates = 0, removes = 0;
};

struct Node {
    explicit Node(uint16_t id) { engine.own_node = id; }
    ObjectEngine engine;
};

// Runs `fn` with `node`'s engine as the process-wide one.
template <typename Fn>
void On(Node* node, Fn fn)
{
    ObjectEngine* before = TheObjectEngine;
    TheObjectEngine = &node->engine;
    fn();
    TheObjectEngine = before;
}

inline void Link::SendObjectAdd(uint32_t node, uint32_t objectId, uint32_t objectType, EncodeBuffer* state)
{
    ++adds;
    On(peer, [&] {
        _object request{{{0, 0, 0}, {0, 0, 0}, QuatIdentity(), {0, 0, 0}},
                        0,
                        MakeObjectKey(static_cast<uint16_t>(objectId), static_cast<uint16_t>(node)),
                        objectType};
        Object* copy = gObjectManager->CreateObject(&request);
        ASSERT_NE(copy, nullptr);
        state->BeginRead();
        copy->DecodeState(state);
        copy->AddToWorld(0);
        copy->Release();
    });
}

inline void Link::SendObjectUpdate(uint32_t node, uint32_t objectId, EncodeBuffer* state)
{
    ++updates;
    On(peer, [&] {
        Object* copy =
            peer->engine.FindObject(MakeObjectKey(static_cast<uint16_t>(objectId), static_cast<uint16_t>(node)));
        if (!copy)
            return;
        state->BeginRead();
        copy->DecodeState(state);
    });
}

inline void Link::SendObjectRemove(uint32_t node, uint32_t objectId)
{
    ++removes;
    On(peer, [&] {
        peer->engine.RemoveObject(MakeObjectKey(static_cast<uint16_t>(objectId), static_cast<uint16_t>(node)),
                                  false);
    });
}

// The two nodes with their links, clocks in step with `engineTime`.
class Pair {
public:
    explicit Pair(int32_t engineTime) : node1(1), node2(2), link1(&node1, &node2), link2(&node2, &node1)
    {
        for (Node* n : {&node1, &node2})
            n->engine.engine_time = engineTime;
        node1.engine.network = &link1;
        node2.engine.network = &link2;
    }
    ~Pair()
    {
        for (Node* n : {&node1, &node2}) {
            On(n, [&] {
                n->engine.network = nullptr;
                n->engine.Clear();
                n->engine.DiscardUpdateQueue();
            });
        }
    }

    // A new local object of `node`, announced to the other node unless
    // `announce` is 0; the caller holds one reference.
    template <typename T>
    T* Spawn(Node* node, uint32_t type, GVector position, GVector velocity = {0, 0, 0}, uint8_t announce = 1)
    {
        T* object = nullptr;
        On(node, [&] {
            ObjectKey key = 0;
            node->engine.AssignID(key, nullptr);
            _object state{{position, velocity, QuatIdentity(), {0, 0, 0}}, 0, key, type};
            object = dynamic_cast<T*>(gObjectManager->CreateObject(&state));
            if (object)
                object->AddToWorld(announce);
        });
        return object;
    }

    // One frame on both nodes: step and collide on both, then send the
    // queued updates.
    void Tick()
    {
        for (Node* n : {&node1, &node2})
            n->engine.engine_time += n->engine.step_ms;
        for (Node* n : {&node1, &node2}) {
            On(n, [&] {
                n->engine.Update();
                n->engine.Interact();
            });
        }
        for (Node* n : {&node1, &node2})
            On(n, [&] { n->engine.ProcessUpdateQueue(); });
    }

    template <typename T>
    T* CopyOn(Node* node, const Object* original)
    {
        return dynamic_cast<T*>(node->engine.FindObject(original->key));
    }

    Node node1, node2;
    Link link1, link2;
};

}  // namespace twonode
