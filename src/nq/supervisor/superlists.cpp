// The supervisor's scene lists, the fog-volume relations, and the routing of
// window and driver events between the renderer and the client's handlers.
// The list and walk protocol are drawn in superlists.h.
//
// Event step of the game thread (ProcessEvents):
//   multithreaded   the main proxy's ProcessEvents drains the event rings
//                   into the handlers; its answer is the result
//   single-threaded the driver's ProcessEvents, then PumpEvents (which
//                   calls the handlers) and ServiceCommands; 0 from either
//                   event call stops the program
#include "nq/supervisor/superlists.h"

#include <algorithm>

#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/oe/obbtree.h"

namespace {

// Source name passed to NQAssertFail with a line number when RemoveMeshObject or RemoveFogVolume
// is handed a node that is not in its list.
constexpr const char* kSupervisorSource = "nq/supervisor/supervisor";

} // namespace

// ---------------------------------------------------------------------------
// NQSceneList

NQSceneList::NQSceneList(ForgetFn forget) : m_size(0), m_walking(0), m_cursor(nullptr), m_forget(forget)
{
    // An empty list is the sentinel linked to itself, so First() equals End() and LinkAfter and
    // Remove need no null checks at either end.
    m_head.prev = &m_head;
    m_head.next = &m_head;
    m_head.object = nullptr;
    // The sentinel carries no object; walks and loops stop on reaching it and never read its
    // object.
    m_head.list = this;
}

// Frees every node still linked, calling the forget function first so each object clears the
// handle it holds into this list.
NQSceneList::~NQSceneList()
{
    NQSceneNode* node = m_head.next;
    while (node != &m_head) {
        // The successor is read before the node is freed, because node->next cannot be read after
        // delete.
        NQSceneNode* next = node->next;
        if (m_forget)
            m_forget(node);
        delete node;
        node = next;
    }
}

// Splices node between at and at->next: with at as the sentinel the node becomes first, with at as
// m_head.prev it becomes last.
void NQSceneList::LinkAfter(NQSceneNode* at, NQSceneNode* node)
{
    node->list = this;
    node->prev = at;
    node->next = at->next;
    at->next->prev = node;
    at->next = node;
    ++m_size;
}

NQSceneNode* NQSceneList::PushBack(NQObject* object)
{
    // The list owns the node until Remove or the destructor frees it; the returned pointer is the
    // caller's handle for leaving.
    auto* node = new NQSceneNode{nullptr, nullptr, object, this};
    LinkAfter(m_head.prev, node);
    return node;
}

NQSceneNode* NQSceneList::PushFront(NQObject* object)
{
    auto* node = new NQSceneNode{nullptr, nullptr, object, this};
    LinkAfter(&m_head, node);
    return node;
}

void NQSceneList::Remove(NQSceneNode* node)
{
    // During a Walk the cursor already holds the node after the one being visited; if that node is
    // the one leaving, the cursor moves past it so the walk never reads freed memory.
    if (m_walking && node == m_cursor)
        m_cursor = node->next;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    --m_size;
    delete node;
}

void ForgetPostNode(NQSceneNode* node)
{
    // Clears the object's back-pointer so it does not later pass a node that the list destructor
    // has freed.
    node->object->m_postnode = nullptr;
}

void ForgetUpdateNode(NQSceneNode* node)
{
    node->object->m_updatenode = nullptr;
}

// The object is registered nowhere any more, so it may be destroyed without
// leaving a list first.
void ForgetMeshNode(NQSceneNode* node)
{
    auto* object = static_cast<NQMeshObject*>(node->object);
    // With m_listnode null, the object holds no handle into the freed node.
    object->m_listnode = nullptr;
    object->m_handlevalid = 0;
    object->m_octreeentry.Init(nullptr);
}

// ---------------------------------------------------------------------------
// Post lists and the update list

NQSceneNode* NQSupervisor::PostSceneEffect(NQObject* object)
{
    // Appended at the back, so scene effects are walked in the order they were posted.
    return m_sceneEffectList.PushBack(object);
}

void NQSupervisor::UnpostSceneEffect(NQSceneNode* node)
{
    // Remove frees the node, so the caller's handle must not be used afterwards.
    m_sceneEffectList.Remove(node);
}

void NQSupervisor::UnpostBackground(NQSceneNode* node)
{
    m_backgroundList.Remove(node);
}

void NQSupervisor::UnpostOverlay(NQSceneNode* node)
{
    m_overlayList.Remove(node);
}

void NQSupervisor::Unpost2D(NQSceneNode* node)
{
    m_2dList.Remove(node);
}

void NQSupervisor::RemoveFromUpdateList(NQSceneNode* node)
{
    m_updateList.Remove(node);
}

// ---------------------------------------------------------------------------
// Mesh objects and fog volumes

NQSceneNode* NQSupervisor::AddMeshObject(NQMeshObject* object)
{
    // Only objects whose first level has a mesh enter the octree; the rest keep a null owner,
    // which is what RemoveMeshObject tests before touching the octree.
    if (!object->m_levels.empty() && object->m_levels[0].mesh) {
        object->m_octreeentry.Init(object);
        m_meshOctree.Insert(&object->m_octreeentry);
        object->m_octreemoved = 1;
    } else {
        object->m_octreeentry.owner = nullptr;
        object->m_octreemoved = 0;
    }
    GVector position = object->WorldPosition();
    // The relation kept is the greatest over all fog volumes: relations 0, 2 and 1 give 2. The
    // loop starts from the value m_fogrelation already holds, so it never lowers it.
    for (NQSceneNode* n = m_fogvolumeobjectList.First(); n != m_fogvolumeobjectList.End(); n = n->next) {
        int relation = FogRelation(&position, static_cast<NQMeshObject*>(n->object), object->m_radius);
        object->m_fogrelation = std::max(object->m_fogrelation, relation);
    }
    return m_meshobjectList.PushBack(object);
}

void NQSupervisor::RemoveMeshObject(NQSceneNode* node)
{
    if (!m_meshobjectList.Contains(node))
        NQAssertFail("__i != m_meshobjectList.end()", kSupervisorSource, 1568);
    auto* object = static_cast<NQMeshObject*>(node->object);
    // Only objects that entered the octree in AddMeshObject have an owner, so other objects skip
    // the octree removal.
    if (object->m_octreeentry.owner) {
        m_meshOctree.Remove(&object->m_octreeentry);
        object->m_octreeentry.owner = nullptr;
    }
    UnlinkObject(object);
    m_meshobjectList.Remove(node);
}

NQSceneNode* NQSupervisor::AddFogVolume(NQMeshObject* volume)
{
    // Only a volume with a collision tree updates relations. Each mesh object's relation is
    // overwritten with its relation to this volume alone, not the maximum over all volumes.
    if (volume->m_collisiontree) {
        for (NQSceneNode* n = m_meshobjectList.First(); n != m_meshobjectList.End(); n = n->next) {
            auto* object = static_cast<NQMeshObject*>(n->object);
            GVector position = object->WorldPosition();
            object->m_fogrelation = FogRelation(&position, volume, object->m_radius);
        }
    }
    // Fog volumes are not inserted into the mesh octree, so their octree entry keeps no owner.
    volume->m_octreeentry.owner = nullptr;
    return m_fogvolumeobjectList.PushBack(volume);
}

void NQSupervisor::RemoveFogVolume(NQSceneNode* node)
{
    if (!m_fogvolumeobjectList.Contains(node))
        NQAssertFail("__i != m_fogvolumeobjectList.end()", kSupervisorSource, 1553);
    m_fogvolumeobjectList.Remove(node);
}

// The comparisons with squared lengths show that s is a squared distance. Example: radius 1 and
// margin 0.5 give a depth of 1.5. Inside at distance 2, s is 4, which is more than 2.25, so the
// result is 2. Outside at distance 0.9, s is 0.81, which is at most 1, so the result is 1.
int FogRelation(const GVector* position, NQMeshObject* volume, float radius)
{
    GVector volumePosition;
    Quaternion volumeOrientation = {0, 0, 0, 1};
    NQ3DObject::GetWorldTransform(volume, &volumePosition, &volumeOrientation);
    Matrix3 rotation;
    QuatToMatrix3(&rotation, volumeOrientation);
    // A unit scale tests the collision tree at the volume's own size.
    static const float kUnitScale[3] = {1, 1, 1};
    GVector closest = {0, 0, 0};
    GVector normal = {0, 0, 0};
    float s = OBBTree::PointDistance(volume->m_collisiontree, volumePosition, rotation, kUnitScale, *position,
                                     &closest, 1e30f, &normal);
    // A point on the surface gives a zero direction and a dot of 0, so it takes the outside
    // branch. There s is 0, which gives 1 for any radius.
    GVector towards = NormalizeOrZero(closest - *position);
    if (Dot(towards, normal) > 0) {
        float depth = radius + volume->m_tint[3];
        return s > depth * depth ? 2 : 1;
    }
    return s <= radius * radius ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Input handlers and the event step

void NQSupervisor::DetachInputHandlers()
{
    if (!m_renderer)
        return;
    // SimpleProgressTicker calls this in its constructor and AttachInputHandlers in its
    // destructor, so input is ignored during a loading screen.
    m_renderer->SetMouseButtonHandler(nullptr, nullptr);
    m_renderer->SetMouseMoveHandler(nullptr, nullptr);
    m_renderer->SetKeyHandler(nullptr, nullptr);
    m_renderer->SetCharHandler(nullptr, nullptr);
}

void NQSupervisor::AttachInputHandlers()
{
    if (!m_renderer)
        return;
    // Reinstalls the client's handlers, each with its own user data slot.
    m_renderer->SetMouseButtonHandler(m_mouseButtonHandler, m_handlerData[kMouseButtonSlot]);
    m_renderer->SetMouseMoveHandler(m_mouseMoveHandler, m_handlerData[kMouseMoveSlot]);
    m_renderer->SetKeyHandler(m_keyHandler, m_handlerData[kKeySlot]);
    m_renderer->SetCharHandler(m_charHandler, m_handlerData[kCharSlot]);
}

int NQSupervisor::ProcessEvents(int arg)
{
    // The driver's event call runs in both modes whenever a renderer exists.
    int result = m_renderer ? m_renderer->ProcessEvents(arg) : 0;
    if (m_mainproxy)
        return result;
    // With no renderer and no proxy there is nothing to pump, and 1 keeps the program running.
    if (!m_renderer)
        return 1;
    int pumped = m_renderer->PumpEvents(arg);
    // Commands are serviced even when the driver asked to stop.
    m_renderer->ServiceCommands();
    // A driver that asks the program to stop is heard in single-threaded
    // mode as well, as the proxy passes its answer on in multithreaded mode.
    return result ? pumped : 0;
}

// Runs the pump and the commands without the driver's ProcessEvents. Without a renderer it gives
// 1.
int NQSupervisor::ServiceRenderThread(int arg)
{
    if (!m_renderer)
        return 1;
    int pumped = m_renderer->PumpEvents(arg);
    m_renderer->ServiceCommands();
    return pumped;
}

// ---------------------------------------------------------------------------
// Renderer queries

bool NQSupervisor::GetRendererCap7()
{
    // False when there is no renderer.
    return m_renderer && m_renderer->GetState(NQGL_STATE_EXTENT_MODE) != 0;
}

bool NQSupervisor::ReturnZero(float*, float*)
{
    return false;
}

bool NQSupervisor::QueryOffset(float*, float*)
{
    return false;
}
