// ObjectEngine: adds, removals, pending children, ticks and the update queue.
//
// Deferral around a step (Update, Interact):
//
//   immediate --Update/Interact start--> deferring (removes_deferred,
//   adds_deferred set): AddObject appends to deferred_adds (one entry per
//   object or key, the last flags win); RemoveObject appends the key to
//   deferred_removes (once per key)
//   deferring --step end--> ApplyDeferredAdds (adds first), then the queued
//   removals in queue order with notify = true --> immediate
//
// Pending children: an object whose pending_parent names a parent that is not
// in the world is not added; AddPendingChild files it under the parent's key
// and AddObject of that parent attaches and adds it with the parent's flags.
//
//   pending_children:  parent key -> child, child, ...   (insertion order)
#include "quorvath2/oe/objectengine.h"

#include <string>

#include "nq/encode/encbuf.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "quorvath2/wgafnet/networkif.h"

namespace {

constexpr int kStateBufferSize = 192;
constexpr int kReportBufferSize = 4096;
constexpr uint32_t kRequestSurvivorReport = 48;
constexpr int kReportStringContext = 5;

// Encodes the object's state into a fresh state buffer over `bytes`.
void EncodeObjectState(Object* object, EncodeBuffer& buffer, uint8_t* bytes)
{
    buffer.SetData(bytes, kStateBufferSize);
    buffer.BeginWrite();
    object->EncodeState(&buffer);
    buffer.EndWrite();
}

// True when `now` lies after `then`: the signed 32-bit difference, so a wrap
// of the engine time is harmless.
bool IsDue(int32_t now, int32_t then)
{
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then)) > 0;
}

}  // namespace

ObjectEngine::ObjectEngine() = default;

ObjectEngine::~ObjectEngine()
{
    SetNumWorkerThreads(0);  // no worker may run past the engine
    Clear();
    DiscardUpdateQueue();
    // Anything still queued for adding holds a reference that nobody else
    // will release.
    for (DeferredAdd& add : deferred_adds)
        add.object->Release();
    deferred_adds.clear();
}

void ObjectEngine::AllocateID(ObjectKey& key, uint16_t node)
{
    uint16_t id;
    if (IsLocal(node)) {
        do {
            id = next_id++;
        } while (id == 0 || local_objects.Find(MakeObjectKey(id, node)));
    } else {
        id = static_cast<uint16_t>(ObjectKeyId(key) + 0x7fff);
        do {
            ++id;
        } while (id == 0 || remote_objects.Find(MakeObjectKey(id, node)));
    }
    key = MakeObjectKey(id, node);
}

void ObjectEngine::AssignID(ObjectKey& key, const Object* reference)
{
    AllocateID(key, reference ? ObjectKeyNode(reference->key) : own_node);
}

Object* ObjectEngine::FindObject(ObjectKey key)
{
    return IsLocal(ObjectKeyNode(key)) ? local_objects.Find(key) : remote_objects.Find(key);
}

ObjectEngine::ObjectSet& ObjectEngine::UpdateSetOf(uint16_t node)
{
    return IsLocal(node) ? m_UpdateSet_local : m_UpdateSet_remote;
}

// Takes an object of the same key out of the world before a new one is filed.
void ObjectEngine::ReplaceInTable(ObjectTable& table, ObjectSet& updateSet, ObjectKey key)
{
    Object* old = table.Find(key);
    if (!old)
        return;
    updateSet.erase(old);
    table.Remove(key);
    old->Deactivate();
    if (tracker)
        tracker->ObjectRemoved(old);
    old->Release();
}

void ObjectEngine::SendObjectAdd(Object* object)
{
    uint8_t bytes[kStateBufferSize];
    EncodeBuffer buffer;
    EncodeObjectState(object, buffer, bytes);
    network->SendObjectAdd(ObjectKeyNode(object->key), ObjectKeyId(object->key), object->type, &buffer);
}

void ObjectEngine::AddObject(Object* object, uint8_t flags)
{
    if (ObjectKeyNode(object->pending_parent) != 0 && ObjectKeyId(object->pending_parent) != 0 && !object->parent)
        return;  // waits for its parent
    object->AddRef();
    if (adds_deferred) {
        for (DeferredAdd& add : deferred_adds) {
            if (add.object == object || add.object->key == object->key) {
                add.object->Release();
                add = DeferredAdd{object, flags};
                return;
            }
        }
        deferred_adds.push_back(DeferredAdd{object, flags});
        return;
    }
    if (IsLocal(ObjectKeyNode(object->key))) {
        ReplaceInTable(local_objects, m_UpdateSet_local, object->key);
        object->step_time = engine_time;
        local_objects.Insert(object);
        m_UpdateSet_local.insert(object);
        if (flags != 0 && network && network->IsConnected())
            SendObjectAdd(object);
    } else {
        ReplaceInTable(remote_objects, m_UpdateSet_remote, object->key);
        object->inertia_valid = 0;
        object->matrix_valid = 0;
        remote_objects.Insert(object);
        m_UpdateSet_remote.insert(object);
    }
    object->Activate();
    if (tracker)
        tracker->ObjectAdded(object);
    AttachPendingChildren(object);
}

void ObjectEngine::AttachPendingChildren(Object* parent)
{
    if (pending_children.empty())
        return;
    // Adding a child attaches and erases the child's own waiting children,
    // which may sit right after this key's entries, so the end of the range
    // is tested on each entry rather than kept.
    unsigned numremoved = 0;
    for (auto it = pending_children.lower_bound(parent->key);
         it != pending_children.end() && it->first == parent->key; ++it) {
        Object* child = it->second;
        // A child already in the world, or the parent itself, got there by
        // another road (a cycle of waiting objects): it is only dropped.
        if (!child->valid && child != parent) {
            parent->AddChild(child, child->attach_offset, child->rel_orientation);
            child->AddToWorld(parent->add_flags);
        }
        child->Release();
        ++numremoved;
    }
    unsigned numtoremove = 0;
    for (auto it = pending_children.lower_bound(parent->key);
         it != pending_children.end() && it->first == parent->key;) {
        it = pending_children.erase(it);
        ++numtoremove;
    }
    if (numtoremove != numremoved)
        NQAssertFail("numtoremove == numremoved", "oe/oe", 1106);
}

void ObjectEngine::AddPendingChild(Object* child, ObjectKey parentKey)
{
    auto range = pending_children.equal_range(parentKey);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == child)
            return;
    }
    child->AddRef();
    pending_children.insert(range.second, {parentKey, child});
}

bool ObjectEngine::RemovePendingChild(Object* child)
{
    if ((ObjectKeyNode(child->pending_parent) == 0 && ObjectKeyId(child->pending_parent) == 0) || child->parent)
        return false;
    auto range = pending_children.equal_range(child->pending_parent);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == child) {
            pending_children.erase(it);
            child->Release();
            return true;
        }
    }
    return false;
}

bool ObjectEngine::RemovePendingChildByKey(ObjectKey key)
{
    for (auto it = pending_children.begin(); it != pending_children.end(); ++it) {
        if (it->second->key == key) {
            Object* child = it->second;
            pending_children.erase(it);
            child->Release();
            return true;
        }
    }
    return false;
}

bool ObjectEngine::RemoveObject(ObjectKey key, bool notify)
{
    if (removes_deferred) {
        for (ObjectKey queued : deferred_removes) {
            if (queued == key)
                return notify;
        }
        deferred_removes.push_back(key);
        return notify;
    }
    const bool localKey = IsLocal(ObjectKeyNode(key));
    ObjectTable& firstTable = localKey ? local_objects : remote_objects;
    ObjectTable& secondTable = localKey ? remote_objects : local_objects;
    ObjectTable* from = &firstTable;
    Object* object = firstTable.Remove(key);
    if (!object) {
        from = &secondTable;
        object = secondTable.Remove(key);
    }
    if (!object)
        return RemovePendingChildByKey(key);
    (from == &local_objects ? m_UpdateSet_local : m_UpdateSet_remote).erase(object);
    object->Deactivate();
    if (tracker)
        tracker->ObjectRemoved(object);
    if (notify && IsLocal(ObjectKeyNode(object->key)) && object->add_flags != 0 && network &&
        network->IsConnected())
        network->SendObjectRemove(ObjectKeyNode(object->key), ObjectKeyId(object->key));
    object->Release();
    return true;
}

void ObjectEngine::RemoveNodeObjects(uint16_t node)
{
    for (auto it = pending_children.begin(); it != pending_children.end();) {
        if (ObjectKeyNode(it->second->key) == node) {
            Object* child = it->second;
            it = pending_children.erase(it);
            child->Release();
        } else {
            ++it;
        }
    }
    if (IsLocal(node)) {
        removes_deferred = true;
        for (ObjectTableNode* n = local_objects.First(); n != local_objects.End(); n = n->next) {
            if (ObjectKeyNode(n->object->key) == node)
                RemoveObject(n->object->key, true);
        }
        FlushDeferredRemoves(false);
        return;
    }
    // A removal also removes the object's children at once, and one of them
    // may be the successor in this bucket; so after each removal the bucket
    // walk starts again from its front (the node's objects before it are gone).
    // While removals are deferred nothing leaves the bucket, so the walk just
    // goes on with the successor.
    for (unsigned bucket = 0; bucket < 256; ++bucket) {
        ObjectTableLink* link = remote_objects.BucketFirst(bucket);
        while (link != remote_objects.BucketEnd(bucket)) {
            if (ObjectKeyNode(link->node->object->key) != node) {
                link = link->next;
                continue;
            }
            RemoveObject(link->node->object->key, true);
            link = removes_deferred ? link->next : remote_objects.BucketFirst(bucket);
        }
    }
}

void ObjectEngine::ApplyDeferredAdds()
{
    adds_deferred = false;
    while (!deferred_adds.empty()) {
        DeferredAdd add = deferred_adds.front();
        deferred_adds.pop_front();
        AddObject(add.object, add.flags);
        add.object->Release();
    }
}

void ObjectEngine::FlushDeferredRemoves(bool notify)
{
    removes_deferred = false;
    while (!deferred_removes.empty()) {
        ObjectKey key = deferred_removes.front();
        deferred_removes.pop_front();
        RemoveObject(key, notify);
    }
}

void ObjectEngine::Update()
{
    removes_deferred = true;
    adds_deferred = true;
    m_UpdateSet_remote.Walk([this](Object* object) {
        if (IsDue(engine_time, object->step_time)) {
            object->StepRemote();
            object->step_time = engine_time;
        }
    });
    m_UpdateSet_local.Walk([this](Object* tmpobj) {
        if (tmpobj->IsValid() != 1)
            NQAssertFail("tmpobj->IsValid()==1", "oe/oe", 580);
        if (IsDue(engine_time, tmpobj->step_time)) {
            tmpobj->StepLocal();
            tmpobj->step_time = engine_time;
        }
    });
    std::lock_guard<std::mutex> lock(mutex);
    ApplyDeferredAdds();
    FlushDeferredRemoves(true);
}

void ObjectEngine::Interact()
{
    removes_deferred = true;
    adds_deferred = true;
    RunCollisionPairs();
    ApplyDeferredAdds();
    FlushDeferredRemoves(true);
}

void ObjectEngine::QueueUpdate(Object* object)
{
    if (update_queue.Insert(object))
        object->AddRef();
}

void ObjectEngine::ProcessUpdateQueue()
{
    // Without a network client there is no one to send to.
    if (!network) {
        DiscardUpdateQueue();
        return;
    }
    uint8_t bytes[kStateBufferSize];
    EncodeBuffer buffer;
    while (Object* object = update_queue.TakeFirst()) {
        if (object->IsValid()) {
            EncodeObjectState(object, buffer, bytes);
            network->SendObjectUpdate(ObjectKeyNode(object->key), ObjectKeyId(object->key), &buffer);
            if (tracker)
                tracker->UpdateSent(object);
        }
        object->Release();
    }
}

void ObjectEngine::DiscardUpdateQueue()
{
    while (Object* object = update_queue.TakeFirst())
        object->Release();
}

void ObjectEngine::RemoveFromUpdateSet(Object* object)
{
    UpdateSetOf(ObjectKeyNode(object->key)).erase(object);
}

void ObjectEngine::AddToUpdateSet(Object* object)
{
    UpdateSetOf(ObjectKeyNode(object->key)).insert(object);
}

void ObjectEngine::ClearPendingChildren()
{
    for (auto& entry : pending_children)
        entry.second->Release();
    pending_children.clear();
}

void ObjectEngine::Clear()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        FlushDeferredRemoves(false);
        while (!local_objects.Empty())
            RemoveObject(local_objects.First()->object->key, true);
        while (!remote_objects.Empty())
            RemoveObject(remote_objects.First()->object->key, true);
        ClearPendingChildren();
    }
    ReportSurvivors();
    own_node = 0;
}

namespace {

void AppendLine(std::string& text, const char* format, unsigned a, unsigned b, unsigned c, unsigned d)
{
    char line[96];
    snprintf(line, sizeof line, format, a, b, c, d);
    text += line;
}

void AppendObjectLine(std::string& text, const Object* object)
{
    AppendLine(text, "%u:%u(%u:%u)\n", ObjectKeyNode(object->key), ObjectKeyId(object->key), object->type,
               static_cast<unsigned>(object->collision_class));
}

void AppendSetReport(std::string& text, const char* header, const ObjectEngine::ObjectSet& set)
{
    if (set.empty())
        return;
    AppendLine(text, header, static_cast<unsigned>(set.size()), 0, 0, 0);
    for (const Object* object : set)
        AppendObjectLine(text, object);
}

void AppendTableReport(std::string& text, const char* header, const ObjectTable& table)
{
    if (table.Empty())
        return;
    AppendLine(text, header, static_cast<unsigned>(table.Count()), 0, 0, 0);
    for (const ObjectTableNode* n = table.First(); n != table.End(); n = n->next)
        AppendObjectLine(text, n->object);
}

// Every character costs at most a 32-bit code and each coded byte needs five
// bytes of room, so this many characters plus the NUL always fit the buffer.
constexpr size_t kMaxReportChars = (kReportBufferSize - 5) / 4 - 1;

}  // namespace

// Objects that outlived the removal loops of Clear are logged and reported
// to the server; the text sent is cut to what the report buffer can carry.
void ObjectEngine::ReportSurvivors()
{
    std::string text;
    AppendTableReport(text, "local_objects.size=%u\n", local_objects);
    AppendTableReport(text, "remote_objects.size=%u\n", remote_objects);
    AppendSetReport(text, "m_UpdateSet_local.size=%u\n", m_UpdateSet_local);
    AppendSetReport(text, "m_UpdateSet_remote.size=%u\n", m_UpdateSet_remote);
    if (text.empty() || !network)
        return;
    if (GameLog* log = GetGameLog())
        log->Write(text.c_str());
    if (text.size() > kMaxReportChars)
        text.resize(kMaxReportChars);
    uint8_t bytes[kReportBufferSize];
    EncodeBuffer buffer;
    buffer.SetData(bytes, kReportBufferSize);
    buffer.BeginWrite();
    buffer.PutString(text.c_str(), kReportStringContext);
    buffer.EndWrite();
    network->SendServerRequest(kRequestSurvivorReport, &buffer);
}
