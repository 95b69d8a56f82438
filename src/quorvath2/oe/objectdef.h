// Object types: a definition's parameters, its class numbers, its type id and
// the prototype every instance is cloned from, plus the abstract class
// registry that makes a definition of a named object class.
#pragma once

#include <cstdint>

#include "quorvath2/oe/paramtable.h"

class MemoryReport;
class Object;
struct _object;

// One object type. The implementations are the object factories of the
// game-object layer (one per object class); they build the prototype.
class ObjectDef {
public:
    ObjectDef() = default;
    ObjectDef(const ObjectDef&) = delete;
    ObjectDef& operator=(const ObjectDef&) = delete;

    // First call: creates the prototype from `params` and stores it in
    // `prototype` with one reference. Later calls (a prototype exists) apply
    // `params` again to the prototype and to every live object of the type.
    virtual void BuildPrototype() = 0;
    // Releases the prototype reference and destroys `params`; `name` belongs
    // to the manager and is not freed here.
    virtual ~ObjectDef();
    // A clone of the prototype carrying `state`, returned with one reference
    // for the caller; null when no prototype can be built.
    virtual Object* Instantiate(const _object* state);
    // Sets a parameter of the definition only; the prototype is not touched.
    virtual void SetParameter(const char* key, const char* value);
    virtual const char* GetParameter(const char* key);

    // The prototype, built on first use; the new prototype gets the type id
    // and the two class numbers.
    Object* GetPrototype();
    void EnsurePrototype() { GetPrototype(); }
    // Takes over the entries of `table` (left empty) and, when a prototype
    // exists, rebuilds it so the prototype and live objects see them.
    void SetParameters(ParameterTable& table);
    // Bytes of the record, the prototype, the parameters and the name, each
    // added under its own sub-path and the sum under `path`.
    uint64_t ReportMemory(MemoryReport& report, const char* path);

    Object* prototype = nullptr;
    ParameterTable params;
    int32_t classType = 0;         // collision class of the objects
    int32_t genericClassType = 0;  // 0 Generic, 1 Ship, 2 Weapon, 3 Fixed
    uint32_t typeId = 0;           // id the manager registered it under
    char* name = nullptr;          // manager's copy, freed by ObjectManager::Clear
};

// The class registry: makes a new definition of the object class registered
// under `className`, with its class numbers set, or null for a class name it
// does not hold (the registry logs that itself).
class ObjectClassDefs {
public:
    virtual ~ObjectClassDefs() {}
    virtual ObjectDef* CreateDef(const char* className, const char* category) = 0;
};
