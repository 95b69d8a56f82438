// Add-on definition store, its "addon" loader and the table of kinds.
//
// AddDef (name, table):
//   known name   -> new parameters replace the old ones (kind kept);
//                   every registered add-on of the definition, in
//                   registration order, runs Reload; 1
//   "Type" 0..7  -> new definition, no prototype yet; 1
//   otherwise    -> 0, nothing stored, the table untouched
//
// The loader list owns the loader and outlives the store: a store attaches to
// the one loader on construction and detaches on destruction, so a table that
// arrives while no store exists is refused instead of reaching a dead store.
#include "quorvath2/common/addondefs.h"

#include <cstdlib>
#include <vector>

#include "quorvath2/common/addonkinds.h"
#include "quorvath2/oe/paramtable.h"

class AddOnDefLoader : public ParameterTableLoader {
public:
    ~AddOnDefLoader() override;
    void Clear() override
    {
        if (store)
            store->Clear();
    }
    const char* TypeTag() override { return "addon"; }
    int AddTable(ParameterTable& params, const DefinitionInfo& info) override
    {
        return store ? store->AddDef(info.name, params) : 0;
    }

    AddOnDefManager* store = nullptr;
};

namespace {

// The class of each kind, by "Type".
const AddOnCreator kKindCreators[AddOnKind::kCount] = {
    CreateLaserAddOn,      // 0 LaserAddOn
    CreateMissileAddOn,    // 1 MissileAddOn
    CreatePowerAddOn,      // 2 PowerAddOn
    CreateEngineAddOn,     // 3 EngineAddOn
    CreateMineAddOn,       // 4 MineAddOn
    CreateLightningAddOn,  // 5 LightningAddOn
    CreateTriggerAddOn,    // 6 TriggerAddOn
    CreatePassiveAddOn,    // 7 PassiveAddOn
};

AddOnDefManager* g_addonStore = nullptr;
AddOnDefLoader* g_addonLoader = nullptr;

// The kind of a new definition; -1 when "Type" is missing, does not begin
// with a decimal digit (no blanks or signs) or is above 7.
int32_t ReadKind(const ParameterTable& table)
{
    const char* text = table.GetParameter("Type");
    if (!text || *text < '0' || *text > '9')
        return -1;
    char* end = nullptr;
    unsigned long kind = strtoul(text, &end, 10);
    if (end == text || kind >= static_cast<unsigned long>(AddOnKind::kCount))
        return -1;
    return static_cast<int32_t>(kind);
}

}  // namespace

AddOnDefLoader::~AddOnDefLoader()
{
    if (g_addonLoader == this)
        g_addonLoader = nullptr;
}

AddOn* CreatePassiveAddOn(const AddOnDef& def)
{
    return new PassiveAddOn(def);
}

AddOnCreator GetAddOnCreator(int32_t kind)
{
    if (kind < 0 || kind >= AddOnKind::kCount)
        return nullptr;
    return kKindCreators[kind];
}

AddOnDefManager::AddOnDefManager()
{
    if (!g_addonLoader)
        g_addonLoader = new AddOnDefLoader();
    g_addonLoader->store = this;
    g_addonStore = this;
}

AddOnDefManager::~AddOnDefManager()
{
    if (g_addonLoader && g_addonLoader->store == this)
        g_addonLoader->store = nullptr;
    if (g_addonStore == this)
        g_addonStore = nullptr;
    Clear();
}

AddOnDefManager* AddOnDefManager::Get()
{
    return g_addonStore;
}

void AddOnDefManager::Clear()
{
    // The map goes first, so a prototype's destructor sees a consistent store.
    std::map<std::string, AddOnDef, std::less<>> dropped;
    dropped.swap(defs);
    for (auto& [name, def] : dropped) {
        if (def.prototype)
            def.prototype->Release();
        def.prototype = nullptr;
    }
}

int AddOnDefManager::AddDef(const char* name, ParameterTable& table)
{
    if (!name)
        return 0;
    auto it = defs.find(std::string_view(name));
    if (it != defs.end()) {
        AddOnDef& def = it->second;
        def.parameters = DefParams::Take(table);
        // Collected first: a Reload must not walk a registry it may change.
        std::vector<AddOn*> live;
        auto range = LiveAddOnRegistry().equal_range(def.name.get());
        for (auto entry = range.first; entry != range.second; ++entry)
            live.push_back(entry->second);
        for (AddOn* addon : live)
            addon->Reload(def);
        return 1;
    }
    int32_t kind = ReadKind(table);
    if (kind < 0)
        return 0;
    AddOnDef& def = defs[name];
    def.kind = kind;
    def.name = std::make_shared<const std::string>(name);
    def.parameters = DefParams::Take(table);
    return 1;
}

const AddOnDef* AddOnDefManager::FindDef(const char* name) const
{
    if (!name)
        return nullptr;
    auto it = defs.find(std::string_view(name));
    return it == defs.end() ? nullptr : &it->second;
}

const char* AddOnDefManager::GetParameter(const char* name, const char* key) const
{
    const AddOnDef* def = FindDef(name);
    return def ? def->parameters.Get(key) : nullptr;
}

AddOn* AddOnDefManager::BuildPrototype(AddOnDef& def)
{
    if (!def.prototype) {
        AddOnCreator create = GetAddOnCreator(def.kind);
        def.prototype = create ? create(def) : nullptr;
    }
    return def.prototype;
}

AddOn* AddOnDefManager::GetPrototype(const char* name)
{
    if (!name)
        return nullptr;
    auto it = defs.find(std::string_view(name));
    return it == defs.end() ? nullptr : BuildPrototype(it->second);
}

AddOn* AddOnDefManager::CreateAddOn(const char* name)
{
    AddOn* prototype = GetPrototype(name);
    return prototype ? prototype->Clone() : nullptr;
}

void AddOnDefManager::PreloadPrototypes()
{
    for (auto& [name, def] : defs)
        BuildPrototype(def);
}
