// The effect manager: the cache of shared effect objects built from the
// typed objects of the effects database. For every named definition it
// builds one prototype on first use and keeps it until it is destroyed:
//
//   particle groups  one shared group per definition, posted to scene list 0
//                    when built; every running effect feeds it
//   emitters         one prototype per definition; users get clones
//   materials        one FXMaterial per FXMat definition, shared
//
// A later redefinition of a name in the database does not rebuild what is
// already built. A definition refused at build time (logged once) builds
// nothing, and its name is remembered: later lookups answer null at once.
// One manager for the program, created by the client right after the
// effects database; game thread only.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class FXEffectDef;
class FXEmitter;
class FXInfoObject;
class FXMaterial;
class FXParticleGroup;

class FXManager {
public:
    FXManager();
    ~FXManager();
    FXManager(const FXManager&) = delete;
    FXManager& operator=(const FXManager&) = delete;

    // The group of a particle-group kind, registered under name when it is
    // not null; then Prepare and posted to scene list 0. Null for other
    // kinds and refused definitions.
    FXParticleGroup* CreateParticleGroup(const FXInfoObject* obj, const char* name);
    // The emitter prototype of an emitter kind, registered under name when
    // it is not null (not posted). Null for other kinds and refused ones.
    FXEmitter* CreateEmitter(const FXInfoObject* obj, const char* name);

    // The shared group of a named object, built on first use; null for a
    // null or unnamed object or when nothing can be built.
    FXParticleGroup* GetParticleGroup(const FXInfoObject* obj);
    // A new clone of the named object's emitter prototype, owned by the
    // caller; null as above.
    FXEmitter* GetEmitter(const FXInfoObject* obj);
    // A new clone for component i of an effect, keyed by the component's
    // name or, when it has none, the effect's name followed by i ("E2").
    FXEmitter* GetEffectEmitter(const FXEffectDef* effect, int i);
    // The shared material of a named FXMat object; null otherwise.
    FXMaterial* GetMaterial(const FXInfoObject* obj);

    // FXMaterial::Reload on every material, in name order.
    void ReloadMaterials();
    // Empties every particle group, in name order.
    void ClearParticles();

    size_t GroupCount() const { return m_particleGroups.size(); }
    size_t EmitterCount() const { return m_emitters.size(); }
    size_t MaterialCount() const { return m_materials.size(); }
    // The registered group of that name, or null (no building).
    FXParticleGroup* FindParticleGroup(const std::string& name) const;

private:
    FXEmitter* CloneOrBuild(const FXInfoObject* obj, const std::string& key);

    std::map<std::string, FXParticleGroup*> m_particleGroups;
    std::map<std::string, FXEmitter*> m_emitters;
    std::map<std::string, FXMaterial*> m_materials;
    // Names (keys) whose definitions were refused.
    std::set<std::string> m_refusedGroups;
    std::set<std::string> m_refusedEmitters;
    // Groups replaced under their name: emitters may still feed them and
    // they stay posted, so they live as long as the manager.
    std::vector<FXParticleGroup*> m_retiredGroups;
};

// The program's one manager, installed by the client; null before.
FXManager* GetFXManager();
void SetFXManager(FXManager* manager);
