/*
 * Builds shared effect objects from database definitions by matching each object's kind against
 * two tables, and caches them by name. CreateParticleGroup and CreateEmitter build and register;
 * the Get methods first look in the cache, then answer null for names in a refusal set, and only
 * then build. Callers get the stored group's or material's Instance(), but a Clone() of an emitter
 * prototype. Groups that are replaced or unnamed go to m_retiredGroups, which the destructor
 * deletes along with the three maps.
 */
#include "nq/fx/fxmanager.h"

#include "nq/fx/fxcontinuous.h"
#include "nq/fx/fxflare.h"

#include "nq/fx/fxemitter.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmaterial.h"
#include "nq/fx/fxpgroup.h"
#include "nq/fx/fxshaped.h"
#include "nq/utils/numconv.h"

namespace {

FXManager* g_manager = nullptr;

// Constructs T from the info object and returns it as Base, so one function-pointer type fits
// every entry of a table.
template <class T, class Base>
Base* Make(const FXInfoObject* obj)
{
    return new T(obj);
}

struct GroupKind {
    int kind;
    FXParticleGroup* (*make)(const FXInfoObject*);
};

// The particle-group kinds that exist.
const GroupKind kGroupKinds[] = {
    {FXPGroupSprite, Make<FXSpriteParticles, FXParticleGroup>},
    {FXPGroupTexturedLine, Make<FXTextureLineParticles, FXParticleGroup>},
    {FXPGroupMeshObject, Make<FXMeshObjectParticles, FXParticleGroup>},
    {FXPGroupEmitter, Make<FXEmitterParticles, FXParticleGroup>},
    {FXPGroupSphere, Make<FXSphereParticles, FXParticleGroup>},
    {FXPGroupCylinder, Make<FXCylinderParticles, FXParticleGroup>},
    {FXPGroupPlane, Make<FXPlaneParticles, FXParticleGroup>},
};

struct EmitterKind {
    int kind;
    FXEmitter* (*make)(const FXInfoObject*);
};

// The emitter kinds that exist.
const EmitterKind kEmitterKinds[] = {
    {FXEmitterExplosion, Make<FXParticleEmitter, FXEmitter>},
    {FXEmitterMultiEvent, Make<FXMultiEmitter, FXEmitter>},
    {FXEmitterPlanar, Make<FXPlanarEmitter, FXEmitter>},
    {FXEmitterEvent, Make<FXEventEmitter, FXEmitter>},
    {FXEmitterTrail, Make<FXTrailEmitter, FXEmitter>},
    {FXContinuousTrail, Make<FXContinuousTrailEmitter, FXEmitter>},
    {FXContinuousTexLine, Make<FXContinuousTexLineEmitter, FXEmitter>},
    {FXContinuousFlare, Make<FXContinuousFlareEmitter, FXEmitter>},
};

// The usable object the table builds for obj's kind, or null; *refused
// tells whether the kind was built and refused its definition.
template <class Object, class Entry, size_t N>
Object* Build(const Entry (&table)[N], const FXInfoObject* obj, bool* refused)
{
    *refused = false;
    if (!obj)
        return nullptr;
    // The first entry whose kind matches decides. A kind missing from the table returns null with
    // *refused still false.
    for (const Entry& entry : table) {
        if (entry.kind != obj->kind)
            continue;
        Object* made = entry.make(obj);
        // An object that is not Usable is deleted here; only this path sets *refused.
        if (made->Usable())
            return made;
        delete made;
        *refused = true;
        return nullptr;
    }
    return nullptr;
}

// Keeps a refused name so that it is not built (and logged) again, and
// forgets it once the name builds.
void NoteRefusal(std::set<std::string>* refused, const char* name, bool wasRefused)
{
    if (!name)
        return;
    // Any build that is not a refusal removes the name, including a kind that no table knows.
    if (wasRefused)
        refused->insert(name);
    else
        refused->erase(name);
}

} // namespace

FXManager* GetFXManager() { return g_manager; }
void SetFXManager(FXManager* manager) { g_manager = manager; }

FXManager::FXManager() = default;

FXManager::~FXManager()
{
    for (auto& entry : m_particleGroups)
        delete entry.second;
    for (FXParticleGroup* group : m_retiredGroups)
        delete group;
    for (auto& entry : m_emitters)
        delete entry.second;
    for (auto& entry : m_materials)
        delete entry.second;
}

FXParticleGroup* FXManager::CreateParticleGroup(const FXInfoObject* obj, const char* name)
{
    bool refused;
    FXParticleGroup* group = Build<FXParticleGroup>(kGroupKinds, obj, &refused);
    // The refusal is noted before the null check, so a failed build still updates the set.
    NoteRefusal(&m_refusedGroups, name, refused);
    if (!group)
        return nullptr;
    if (name) {
        // operator[] inserts a null slot for a new name, so slot is only non-null when a group is
        // being replaced.
        FXParticleGroup*& slot = m_particleGroups[name];
        // The replaced group is kept rather than deleted, because it may still be posted or fed.
        if (slot)
            m_retiredGroups.push_back(slot);
        slot = group;
    } else {
        // An unnamed group is never registered, but the retired list still owns it so the
        // destructor frees it.
        m_retiredGroups.push_back(group);
    }
    // Prepare and AddPost(0) run only after the group has an owner, so it is never posted unowned.
    group->Prepare();
    group->AddPost(0);
    return group;
}

FXEmitter* FXManager::CreateEmitter(const FXInfoObject* obj, const char* name)
{
    bool refused;
    FXEmitter* emitter = Build<FXEmitter>(kEmitterKinds, obj, &refused);
    NoteRefusal(&m_refusedEmitters, name, refused);
    if (emitter && name) {
        FXEmitter*& slot = m_emitters[name];
        // Unlike groups, a replaced emitter prototype is deleted at once; delete on a null new
        // slot does nothing.
        delete slot;
        slot = emitter;
    }
    return emitter;
}

FXParticleGroup* FXManager::GetParticleGroup(const FXInfoObject* obj)
{
    if (!obj || !obj->name)
        return nullptr;
    auto found = m_particleGroups.find(obj->name);
    if (found != m_particleGroups.end())
        return found->second->Instance();
    // A refused name answers null at once, so it is not rebuilt or logged again.
    if (m_refusedGroups.count(obj->name))
        return nullptr;
    FXParticleGroup* group = CreateParticleGroup(obj, obj->name);
    return group ? group->Instance() : nullptr;
}

FXEmitter* FXManager::CloneOrBuild(const FXInfoObject* obj, const std::string& key)
{
    auto found = m_emitters.find(key);
    if (found != m_emitters.end())
        return found->second->Clone();
    if (m_refusedEmitters.count(key))
        return nullptr;
    FXEmitter* prototype = CreateEmitter(obj, key.c_str());
    return prototype ? prototype->Clone() : nullptr;
}

FXEmitter* FXManager::GetEmitter(const FXInfoObject* obj)
{
    if (!obj || !obj->name)
        return nullptr;
    return CloneOrBuild(obj, obj->name);
}

FXEmitter* FXManager::GetEffectEmitter(const FXEffectDef* effect, int i)
{
    const FXInfoObject* obj = effect ? effect->GetObject(i) : nullptr;
    if (!obj)
        return nullptr;
    // For example, unnamed component 2 of effect "E" is cached under "E2", and later calls with
    // the same pair reuse that prototype.
    return CloneOrBuild(obj, obj->name ? std::string(obj->name) : effect->name + IntToString(i));
}

FXMaterial* FXManager::GetMaterial(const FXInfoObject* obj)
{
    if (!obj || !obj->name)
        return nullptr;
    auto found = m_materials.find(obj->name);
    if (found != m_materials.end())
        return found->second->Instance();
    // Only FXMat objects build a material. Other kinds are not remembered, so each call checks
    // them again.
    if (obj->kind != FXMat)
        return nullptr;
    // The material is stored even when its build read nothing, and later lookups return it.
    FXMaterial* material = new FXMaterial(obj);
    m_materials[obj->name] = material;
    return material->Instance();
}

void FXManager::ReloadMaterials()
{
    for (auto& entry : m_materials)
        entry.second->Reload();
}

void FXManager::ClearParticles()
{
    for (auto& entry : m_particleGroups)
        entry.second->ClearParticles();
}

// Looks up only the registered name; retired groups are not found.
FXParticleGroup* FXManager::FindParticleGroup(const std::string& name) const
{
    auto found = m_particleGroups.find(name);
    return found == m_particleGroups.end() ? nullptr : found->second;
}
