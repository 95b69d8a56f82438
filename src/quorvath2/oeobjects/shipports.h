// A ship's mount points and effect places: the port list (where add-ons are
// connected), the exhaust points, the damage effects and the extra mesh
// nodes, made from the definition's "ActivePorts" text and the texts of the
// hierarchy nodes of the ship's mesh (formats in shipports.cpp).
//
// The lists belong to the ship; port names point into the list's own copy of
// the "ActivePorts" text or at built-in literals, never into the definition,
// so a redefinition or a cleared definition store leaves no port dangling.
// Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nq/utils/gvector.h"

class AddOn;
class NQ3DObject;
class NQMeshObject;
class ParameterTable;
struct NQMeshNode;

// Port types that have a meaning; others are kept as given.
enum ShipPortType : int32_t {
    kPortSmallWeapon = 0,
    kPortLargeWeapon = 1,
    kPortEngine = 3,
    kPortPowerCell = 4,
    kPortTurret = 5,
};

struct ShipPort {
    const char* name;
    GVector position;        // ship frame
    Quaternion orientation;  // ship frame
    AddOn* addon;            // not held; none when built
    int32_t type;
};

struct ShipExhaustPoint {
    const char* effect;  // the effects database's copy, or null
    GVector position;
    float scale;
};

struct ShipDamageEffect {
    NQ3DObject* effect;  // owned
    int32_t healthIndex; // -1 when the node gives none
    bool attached;       // a child of the ship's mesh object
};

// The fields of one keyed hierarchy-node text.
struct HardpointText {
    int type = -1;   // -1: unspecified
    int index = -1;
    float scale = 1.0f;
    GVector velocity = {0.0f, 0.0f, 0.0f};
    GVector angularVelocity = {0.0f, 0.0f, 0.0f};
    char name[256] = {0};
};

// Reads a keyed node text ("Type = 5; Index = 3; Name = smoke01").
void ParseHardpointText(const char* text, HardpointText* out);

struct ShipPortList {
    ShipPortList() = default;
    ~ShipPortList();
    ShipPortList(const ShipPortList&) = delete;
    ShipPortList& operator=(const ShipPortList&) = delete;

    // Empties the four lists and frees the text copy. Damage effects are
    // detached from their parent scene object and deleted.
    void Clear();

    // Empties the lists, then fills them from the definition and the mesh
    // object's hierarchy nodes (either may be null).
    void Parse(const ParameterTable* definition, NQMeshObject* meshObject);

    // Makes this list a copy of `from` (a clone's ports): its own copy of
    // the text with the port names moved into it, no add-ons connected, and
    // clones of the damage effects (not attached). Extra nodes still name
    // the nodes of the mesh `from` was parsed with.
    void CopyFrom(const ShipPortList& from);

    // Own copy of the "ActivePorts" text. It is cut into its names in place,
    // so it holds NULs: activePortsSize is its whole size in bytes.
    char* activePorts = nullptr;
    size_t activePortsSize = 0;
    std::vector<ShipPort> ports;
    std::vector<ShipExhaustPoint> exhaustPoints;
    std::vector<ShipDamageEffect> damageEffects;
    std::vector<NQMeshNode*> extraNodes;  // nodes of the ship's mesh
    int enginePort = 0;
};
