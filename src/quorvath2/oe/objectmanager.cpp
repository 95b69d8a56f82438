// The object manager: definitions by type id and by name.
//
//   defsById    type id (stored whole) --> ObjectDef*   owns the definitions
//   defsByName  def->name (strcmp)     --> ObjectDef*   same definitions
//   displaced   definitions whose id a later registration took over; kept
//               reachable by name and deleted by Clear
//
// Lookups by id mask the id with 0x7fff; 0xffff in a result means no type.
#include "quorvath2/oe/objectmanager.h"

#include <string>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "quorvath2/oe/memreport.h"
#include "quorvath2/oe/object.h"
#include "quorvath2/oe/octree.h"

ObjectManager* gObjectManager = nullptr;

namespace {

// The octree names object types in its log lines through this.
const char* NameOfType(uint32_t type)
{
    return gObjectManager ? gObjectManager->GetTypeName(type) : "unknown";
}

}  // namespace

ObjectDefLoader::~ObjectDefLoader()
{
    if (manager && manager->loader == this)
        manager->loader = nullptr;
}

void ObjectDefLoader::Clear()
{
    if (manager)
        manager->Clear();
}

int ObjectDefLoader::AddTable(ParameterTable& params, const DefinitionInfo& info)
{
    if (!manager)
        return static_cast<int>(kNoTypeId);
    return static_cast<int>(manager->AddObjectDef(info, params, kNoTypeId));
}

ObjectManager::ObjectManager()
{
    loader = new ObjectDefLoader(this);  // the loader registry owns it
    Octree::SetTypeNameFunc(&NameOfType);
}

ObjectManager::~ObjectManager()
{
    if (loader)
        loader->manager = nullptr;
    Clear();
}

uint32_t ObjectManager::AddObjectDef(const DefinitionInfo& info, ParameterTable& params, uint32_t id)
{
    if (!info.name)
        return kNoTypeId;
    if (ObjectDef* known = GetDefByName(info.name)) {
        known->SetParameters(params);
        return known->typeId;
    }
    if (!classDefs) {
        LogOrPrintf("no class registry for object def %s\n", info.name);
        return kNoTypeId;
    }
    ObjectDef* def = classDefs->CreateDef(info.className, info.category);
    if (!def)
        return kNoTypeId;
    const uint32_t given = RegisterDef(info.name, def, id);
    def->params = params;
    return given;
}

uint32_t ObjectManager::RegisterDef(const char* name, ObjectDef* def, uint32_t id)
{
    def->name = NQStrDup(name);
    if (id == kNoTypeId)
        id = static_cast<uint32_t>(defsById.size());

    auto byId = defsById.find(id);
    if (byId == defsById.end()) {
        defsById.emplace(id, def);
    } else if (byId->second != def) {
        displaced.push_back(byId->second);
        byId->second = def;
    }
    def->typeId = id;

    // Re-key the name entry with this definition's own name string.
    defsByName.erase(def->name);
    defsByName.emplace(def->name, def);
    return id;
}

Object* ObjectManager::CreateObject(const _object* state)
{
    if (!state || defsById.empty())
        return nullptr;
    ObjectDef* def = GetDef(state->type);
    return def ? def->Instantiate(state) : nullptr;
}

ObjectDef* ObjectManager::GetDef(uint32_t id) const
{
    auto it = defsById.find(id & kTypeIdMask);
    return it == defsById.end() ? nullptr : it->second;
}

ObjectDef* ObjectManager::GetDefByName(const char* name) const
{
    auto it = defsByName.find(name);
    return it == defsByName.end() ? nullptr : it->second;
}

uint32_t ObjectManager::GetTypeID(const char* name) const
{
    if (!name)
        return kNoTypeId;
    const ObjectDef* def = GetDefByName(name);
    return def ? def->typeId : kNoTypeId;
}

const char* ObjectManager::GetTypeName(uint32_t id) const
{
    const ObjectDef* def = GetDef(id);
    return def && def->name ? def->name : "unknown";
}

void ObjectManager::FindDefsByGenericType(int genericClass, std::vector<ObjectDef*>& out) const
{
    for (const auto& [id, def] : defsById)
        if (def->genericClassType == genericClass)
            out.push_back(def);
}

void ObjectManager::BuildAllPrototypes()
{
    for (const auto& [id, def] : defsById)
        if (!def->prototype)
            def->GetPrototype();
}

void ObjectManager::Clear()
{
    defsByName.clear();
    for (const auto& [id, def] : defsById) {
        NQFree(def->name);
        delete def;
    }
    defsById.clear();
    for (ObjectDef* def : displaced) {
        NQFree(def->name);
        delete def;
    }
    displaced.clear();
}

uint64_t ObjectManager::ReportMemory(MemoryReport& report, const char* path)
{
    const std::string base(path ? path : "");
    uint64_t bytes = sizeof(ObjectManager);
    for (const auto& [id, def] : defsById)
        bytes += def->ReportMemory(report, (base + "[" + (def->name ? def->name : "") + "]").c_str());
    report.Add(base, bytes);
    return bytes;
}
