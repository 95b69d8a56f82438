// The object manager: every object definition by type id and by name, new
// definitions through the class registry, and object creation from state
// records. Its loader answers the definition type tag "object".
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "quorvath2/oe/objectdef.h"
#include "quorvath2/oe/paramtable.h"

class ObjectManager;

// Type id lookups use the low 15 bits; bit 15 is a flag of object types.
constexpr uint32_t kTypeIdMask = 0x7fff;
// "No such type" in every type id result, and "choose an id" as an argument.
constexpr uint32_t kNoTypeId = 0xffff;

// The loader of definitions tagged "object": hands them to its manager.
// Manager and loader unhook each other when either goes first (the loader
// registry may be destroyed before or after the manager): a loader without
// its manager refuses definitions and clears nothing.
class ObjectDefLoader : public ParameterTableLoader {
public:
    explicit ObjectDefLoader(ObjectManager* owner) : manager(owner) {}
    ~ObjectDefLoader() override;
    void Clear() override;
    const char* TypeTag() override { return "object"; }
    int AddTable(ParameterTable& params, const DefinitionInfo& info) override;

    ObjectManager* manager;
};

class ObjectManager {
public:
    // Creates and registers this manager's "object" loader (owned by the
    // loader registry from then on).
    ObjectManager();
    virtual ~ObjectManager();
    ObjectManager(const ObjectManager&) = delete;
    ObjectManager& operator=(const ObjectManager&) = delete;

    // The class registry is not owned.
    void SetClassDefs(ObjectClassDefs* defs) { classDefs = defs; }

    // Adds a definition or, for a known name, gives the existing definition
    // the new parameters (its class and id stay) and rebuilds its prototype
    // when it has one. `params` is left empty. Returns the type id, or
    // kNoTypeId when the class registry makes no definition of the class.
    uint32_t AddObjectDef(const DefinitionInfo& info, ParameterTable& params, uint32_t id);
    // Files `def` (ownership passes to the manager) under a copy of `name` and
    // under `id`, or under the current number of definitions when `id` is
    // kNoTypeId. Returns the id. The id is stored whole; lookups mask it.
    uint32_t RegisterDef(const char* name, ObjectDef* def, uint32_t id);
    uint32_t AddDef(const char* name, ObjectDef* def, uint32_t id) { return RegisterDef(name, def, id); }

    // A new object of the state's type with one reference for the caller, not
    // in the world; null for a null state or an unknown type.
    Object* CreateObject(const _object* state);

    ObjectDef* GetDef(uint32_t id) const;
    ObjectDef* GetDefByName(const char* name) const;
    // kNoTypeId for a null or unknown name.
    uint32_t GetTypeID(const char* name) const;
    // "unknown" for an id without a definition.
    const char* GetTypeName(uint32_t id) const;
    // Appends every definition of the generic class, in ascending type id.
    void FindDefsByGenericType(int genericClass, std::vector<ObjectDef*>& out) const;
    // Builds the missing prototypes in type id order.
    void BuildAllPrototypes();
    // Deletes every definition and empties both maps.
    void Clear();
    uint64_t ReportMemory(MemoryReport& report, const char* path);

    size_t DefCount() const { return defsById.size(); }

private:
    friend class ObjectDefLoader;
    struct NameLess {
        bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
    };

    ObjectClassDefs* classDefs = nullptr;
    ObjectDefLoader* loader = nullptr;  // owned by the loader registry
    std::map<uint32_t, ObjectDef*> defsById;               // owns the definitions
    std::map<const char*, ObjectDef*, NameLess> defsByName;  // keys are the defs' names
    // Definitions whose id a later registration took over: reachable by name
    // only, and deleted by Clear with the others.
    std::vector<ObjectDef*> displaced;
};

// The client's one object manager; set by the client at start-up.
extern ObjectManager* gObjectManager;
