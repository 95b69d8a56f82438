// The item definition store: item classes registered by name and number,
// definitions keyed by a 32-bit type id derived from the definition name,
// prototypes built on first use and cloned for every new item, and
// redefinition that reaches every live item of the type.
//
// One store exists per process; the client makes it before any script runs
// and deletes it at shutdown. Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "quorvath2/common/inventoryitem.h"

class ParameterTable;
struct DefinitionInfo;

// Builds an item of one class from a definition's type id and parameters;
// the result has count 1 and always holds an item.
using ItemCreator = InventoryItemRef (*)(uint32_t typeId, const DefParams& params);

// Creator of plain GenericInventoryItem items (class "flag").
InventoryItemRef CreateGenericInventoryItem(uint32_t typeId, const DefParams& params);

struct ItemDefinition {
    InventoryItemRef prototype;
    DefParams params;
    std::string name;
    std::string classname;
    int32_t subtype = 0;
    uint32_t id = 0;
};

struct ItemClassInfo {
    std::string name;
    int32_t number = 0;
    ItemCreator creator = nullptr;
};

class InventoryItemDefLoader;

class InventoryItemDefManager {
public:
    // Type id of the built-in definition "generalitem", and the start value
    // of the hash that derives ids from names.
    static constexpr uint32_t kGeneralItemId = 0x95988f8f;
    static constexpr uint32_t kIdHashSeed = 0xde11ca7e;

    // Connects the store to the "item" loader and makes it the process-wide
    // store returned by Get.
    InventoryItemDefManager();
    ~InventoryItemDefManager();
    InventoryItemDefManager(const InventoryItemDefManager&) = delete;
    InventoryItemDefManager& operator=(const InventoryItemDefManager&) = delete;

    // The store the client made, or null.
    static InventoryItemDefManager* Get();

    // Inserts or replaces the class of that name.
    void RegisterItemClass(const char* className, ItemCreator creator, int32_t number);
    // Adds a definition (id -1: derived from the name) or, with an explicit
    // id that exists, redefines it: the new pairs replace the old ones and
    // every live item of that type re-reads them. The table's pairs are taken
    // over. Returns the definition's type id; 0xFFFFFFFF when a header text
    // is null (nothing stored).
    uint32_t AddDef(const DefinitionInfo& header, ParameterTable& table, int32_t id);
    // Empty for an unknown id; builds the prototype on first use.
    InventoryItemRef GetPrototype(uint32_t typeId);
    // A clone of the prototype (quantity 1, itemid 0, containerid 0), or
    // empty for an unknown id.
    InventoryItemRef CreateItem(uint32_t typeId);
    // 0xFFFFFFFF when the name is null or unknown.
    uint32_t GetItemType(const char* name) const;
    // Null for an unknown id.
    const char* GetItemTypeName(uint32_t typeId) const;
    // Null for an unknown id or key.
    const char* GetParameter(uint32_t typeId, const char* key) const;
    // Builds every missing prototype, in ascending id order.
    void PreloadPrototypes();
    // Drops every definition; class registrations stay. Items already made
    // keep the parameters they read.
    void ClearDefs();

    // The id that AddDef derives for a name before collisions are resolved.
    static uint32_t DeriveId(const char* name);
    const ItemDefinition* FindDef(uint32_t typeId) const;

private:
    InventoryItemRef BuildPrototype(const ItemDefinition& def) const;
    void Redefine(ItemDefinition& def, ParameterTable& table);
    uint32_t FreeIdFrom(uint32_t candidate, const char* name) const;

    std::map<std::string, uint32_t, std::less<>> names;
    std::map<uint32_t, ItemDefinition> definitions;
    std::map<std::string, ItemClassInfo, std::less<>> classes;
};
