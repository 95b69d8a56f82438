// OEObject: a world object built from a definition (ParameterTable) that can
// read it again, and the live-instance registry through which a changed
// definition reaches every live object of its type at once.
//
// Registry: type id with bit 15 cleared --> OEObject*, many per type, no
// references held. Entries come and go:
//   OEObject copy constructor (every clone)      lists the new object
//   object factory, after building a prototype   lists the prototype
//   ~OEObject                                    removes its own entry
// An object built from a definition by its constructor is otherwise not
// listed.
//
// Game thread only; the registry has no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "quorvath2/oeobjects/wgafobject.h"

class ParameterTable;

class OEObject : public WGAFObject {
public:
    OEObject();
    // Lists the copy in the live-instance registry under its type id.
    OEObject(const OEObject& other);
    // Leaves the registry.
    ~OEObject() override;

    Object* Clone() override;
    // Reads the definition's parameters; every override runs its base
    // class's first, so a class re-reads its whole chain. Nothing here.
    virtual void ReadParameters(const ParameterTable& params);  // slot 16

    // A definition of `typeId` was defined again: every listed object of the
    // type (the prototype included) re-reads `params`, each under a
    // temporary reference; an object that nobody else holds and that is not
    // in the world is deleted when that reference goes.
    static void ReadParametersForType(const ParameterTable& params, uint32_t typeId);
};

class LiveInstanceRegistry {
public:
    // The one registry: made on first use (before main, by the class
    // registry's filling) and never destroyed, so objects destroyed during
    // exit can still leave it.
    static LiveInstanceRegistry& Get();

    // Lists `object` under typeId & 0x7fff.
    void Add(uint32_t typeId, OEObject* object);
    // Removes the entry of `object`, looking under typeId & 0x7fff first and
    // then everywhere (the object's type may have changed since it was
    // listed). False when it was not listed.
    bool Remove(uint32_t typeId, OEObject* object);
    bool Contains(uint32_t typeId, const OEObject* object) const;
    size_t CountOf(uint32_t typeId) const;
    size_t Size() const { return entries_.size(); }
    // The listed objects of a type, in listing order.
    std::vector<OEObject*> ObjectsOf(uint32_t typeId) const;

private:
    LiveInstanceRegistry() = default;
    std::multimap<uint32_t, OEObject*> entries_;
};
