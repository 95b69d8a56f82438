// The store of add-on definitions and its "addon" table loader.
//
// One store exists per process: the client makes it right after the object
// manager and deletes it right before; the inventory and ship code reach it
// through AddOnDefManager::Get. Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "quorvath2/common/addon.h"

class ParameterTable;

// One definition. Its parameters are frozen: a redefinition installs new ones.
class AddOnDef {
public:
    DefParams parameters;
    AddOn* prototype = nullptr;  // one reference, or none yet
    int32_t kind = AddOnKind::Passive;
    AddOnDefKey name;            // the key of the add-ons built from it
};

class AddOnDefManager {
public:
    // Connects the store to the "addon" loader and makes it the one Get
    // returns.
    AddOnDefManager();
    ~AddOnDefManager();
    AddOnDefManager(const AddOnDefManager&) = delete;
    AddOnDefManager& operator=(const AddOnDefManager&) = delete;

    static AddOnDefManager* Get();

    // Frees every definition and the store's prototype references. Clones
    // stay alive and registered with the values they read.
    void Clear();
    // Adds a definition (its "Type" must read as 0 to 7) or redefines one of
    // a known name (the kind stays; every live add-on of it re-reads the new
    // parameters). 1 accepted: the table's pairs pass into the definition;
    // 0 rejected: the table is untouched.
    int AddDef(const char* name, ParameterTable& table);
    // The raw value; null when the definition or the key is missing.
    const char* GetParameter(const char* name, const char* key) const;
    // A clone of the prototype (count 1, owned by the caller), or null.
    AddOn* CreateAddOn(const char* name);
    // The prototype, built when missing; no new reference. Null for an
    // unknown name.
    AddOn* GetPrototype(const char* name);
    // Builds every missing prototype, in name order.
    void PreloadPrototypes();

    const AddOnDef* FindDef(const char* name) const;

private:
    AddOn* BuildPrototype(AddOnDef& def);

    std::map<std::string, AddOnDef, std::less<>> defs;
};

// Builds the add-on of one kind from its definition (count 1, registered).
using AddOnCreator = AddOn* (*)(const AddOnDef& def);
// The creator of a kind 0 to 7; null outside.
AddOnCreator GetAddOnCreator(int32_t kind);
