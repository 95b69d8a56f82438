// Item definition store and its "item" table loader.
//
// Type ids: HashBytes over the name with kIdHashSeed; the value 0xFFFFFFFF is
// never an id (it becomes 0). A derived id that is taken is a collision,
// logged and resolved by the next free id:
//
//   h, h + 1, ..., 0xFFFFFFFE, 0, 1, ...      (0xFFFFFFFF skipped)
//
// A second definition of a known name is such a collision; the name then maps
// to the newer id.
//
// The loader list owns the loader and outlives the store. A store attaches to
// the one loader on construction and detaches on destruction, so a table that
// arrives while no store exists is refused instead of reaching a dead store.
#include "quorvath2/common/itemdefs.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "nq/utils/hash.h"
#include "quorvath2/oe/paramtable.h"

class InventoryItemDefLoader : public ParameterTableLoader {
public:
    InventoryItemDefLoader() = default;
    ~InventoryItemDefLoader() override;
    void Clear() override
    {
        if (store)
            store->ClearDefs();
    }
    const char* TypeTag() override { return "item"; }
    int AddTable(ParameterTable& params, const DefinitionInfo& info) override
    {
        if (!store)
            return -1;
        return static_cast<int>(store->AddDef(info, params, -1));
    }

    InventoryItemDefManager* store = nullptr;
};

namespace {

constexpr uint32_t kNoId = 0xFFFFFFFF;
constexpr unsigned kHashCollisionMessage = 99;

InventoryItemDefManager* g_itemStore = nullptr;
InventoryItemDefLoader* g_itemLoader = nullptr;

void LogHashCollision(const char* name, const char* existing, uint32_t id)
{
    if (GameLog* log = GetGameLog())
        LogMessage(log, kHashCollisionMessage, name, existing, id);
}

}  // namespace

InventoryItemDefLoader::~InventoryItemDefLoader()
{
    if (g_itemLoader == this)
        g_itemLoader = nullptr;
}

InventoryItemRef CreateGenericInventoryItem(uint32_t typeId, const DefParams& params)
{
    return InventoryItemRef(new GenericInventoryItem(typeId, params));
}

InventoryItemDefManager::InventoryItemDefManager()
{
    if (!g_itemLoader)
        g_itemLoader = new InventoryItemDefLoader();
    g_itemLoader->store = this;
    g_itemStore = this;
}

InventoryItemDefManager::~InventoryItemDefManager()
{
    if (g_itemLoader && g_itemLoader->store == this)
        g_itemLoader->store = nullptr;
    if (g_itemStore == this)
        g_itemStore = nullptr;
    classes.clear();
    ClearDefs();
}

InventoryItemDefManager* InventoryItemDefManager::Get()
{
    return g_itemStore;
}

void InventoryItemDefManager::RegisterItemClass(const char* className, ItemCreator creator, int32_t number)
{
    if (!className)
        return;
    ItemClassInfo& info = classes[className];
    info.name = className;
    info.number = number;
    info.creator = creator;
}

uint32_t InventoryItemDefManager::DeriveId(const char* name)
{
    uint32_t hash = HashBytes(name, strlen(name), kIdHashSeed);
    return hash == kNoId ? 0 : hash;
}

uint32_t InventoryItemDefManager::FreeIdFrom(uint32_t candidate, const char* name) const
{
    for (auto it = definitions.find(candidate); it != definitions.end(); it = definitions.find(candidate)) {
        LogHashCollision(name, it->second.name.c_str(), candidate);
        candidate = candidate == kNoId - 1 ? 0 : candidate + 1;
    }
    return candidate;
}

void InventoryItemDefManager::Redefine(ItemDefinition& def, ParameterTable& table)
{
    def.params = DefParams::Take(table);
    // Collected first: re-reading must not walk an index it may change.
    std::vector<GenericInventoryItem*> live;
    auto range = LiveItemIndex().equal_range(def.id);
    for (auto it = range.first; it != range.second; ++it)
        live.push_back(it->second);
    for (GenericInventoryItem* item : live)
        item->ApplyDefinition(def.params);
}

uint32_t InventoryItemDefManager::AddDef(const DefinitionInfo& header, ParameterTable& table, int32_t id)
{
    if (!header.name || !header.className || !header.category)
        return kNoId;
    uint32_t candidate = static_cast<uint32_t>(id);
    if (id == -1) {
        candidate = FreeIdFrom(DeriveId(header.name), header.name);
    } else if (auto it = definitions.find(candidate); it != definitions.end()) {
        Redefine(it->second, table);
        return candidate;
    }
    ItemDefinition& def = definitions[candidate];
    def.params = DefParams::Take(table);
    def.name = header.name;
    def.classname = header.className;
    def.subtype = static_cast<int32_t>(strtol(header.category, nullptr, 10));
    def.id = candidate;
    names[def.name] = candidate;
    return candidate;
}

const ItemDefinition* InventoryItemDefManager::FindDef(uint32_t typeId) const
{
    auto it = definitions.find(typeId);
    return it == definitions.end() ? nullptr : &it->second;
}

InventoryItemRef InventoryItemDefManager::BuildPrototype(const ItemDefinition& def) const
{
    InventoryItemRef proto;
    uint32_t classNumber = 0;
    auto cls = classes.find(def.classname);
    if (cls != classes.end() && cls->second.creator) {
        proto = cls->second.creator(def.id, def.params);
        classNumber = static_cast<uint32_t>(cls->second.number);
    } else {
        proto = CreateGenericInventoryItem(def.id, def.params);
    }
    if (auto* item = dynamic_cast<GenericInventoryItem*>(proto.Get())) {
        item->classtype = classNumber;
        item->itemid = 0;
        item->subtype = static_cast<uint32_t>(def.subtype);
        item->itemtype = def.id;
    }
    return proto;
}

InventoryItemRef InventoryItemDefManager::GetPrototype(uint32_t typeId)
{
    auto it = definitions.find(typeId);
    if (it == definitions.end())
        return InventoryItemRef();
    ItemDefinition& def = it->second;
    if (!def.prototype)
        def.prototype = BuildPrototype(def);
    return def.prototype;
}

InventoryItemRef InventoryItemDefManager::CreateItem(uint32_t typeId)
{
    InventoryItemRef proto = GetPrototype(typeId);
    if (!proto)
        return InventoryItemRef();
    return proto->Clone();
}

uint32_t InventoryItemDefManager::GetItemType(const char* name) const
{
    if (!name)
        return kNoId;
    auto it = names.find(std::string_view(name));
    return it == names.end() ? kNoId : it->second;
}

const char* InventoryItemDefManager::GetItemTypeName(uint32_t typeId) const
{
    const ItemDefinition* def = FindDef(typeId);
    return def ? def->name.c_str() : nullptr;
}

const char* InventoryItemDefManager::GetParameter(uint32_t typeId, const char* key) const
{
    const ItemDefinition* def = FindDef(typeId);
    return def ? def->params.Get(key) : nullptr;
}

void InventoryItemDefManager::PreloadPrototypes()
{
    for (auto& [id, def] : definitions) {
        if (!def.prototype)
            def.prototype = BuildPrototype(def);
    }
}

void InventoryItemDefManager::ClearDefs()
{
    names.clear();
    // Prototypes go first, in ascending id order, while every definition is
    // still in place.
    for (auto& [id, def] : definitions)
        def.prototype.Reset();
    definitions.clear();
}
