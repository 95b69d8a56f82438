// NavPointObject: a named point in space for the radar and the heads-up
// display (waypoint, beacon, place of interest). No mesh, sound, mass or
// collisions; built straight on OEObject.
//
// Keys: "RadarBlip" (int, -1 none), "HUDicon" (int, 0), "radius" (float, 0).
// The name never comes from the definition; it arrives in the state or
// through command 4.
//
// Network state, after WGAFObject's five fields:
//
//   # | field                           | operation  | context
//   6 | radar blip                      | PutInt32   | 0
//   7 | HUD icon                        | PutUInt32  | 0
//   8 | radius                          | PutFloat32 | 20 (21)
//   9 | name, the empty text when none  | PutString  | 5
//
// Commands (1 when answered): 4 set name (null removes), 5 get name (char**),
// 84/85 radar blip, 88/89 HUD icon, 90/91 radius (float), 121 jump
// prevention range (always 3000). Game thread only.
#pragma once

#include <cstdint>

#include "quorvath2/oeobjects/oeobject.h"

// True once the "NavPointObject" prototype class is registered (before main).
bool NavPointObjectRegistered();

class NavPointObject : public OEObject {
public:
    static constexpr float kJumpPreventionRange = 3000.0f;
    // Longest name a state carries (the receive buffer is one byte more).
    static constexpr int kMaxReceivedName = 255;

    // Inert: no collision shape, not dynamic, no mass, centre of mass or
    // inertia.
    explicit NavPointObject(const ParameterTable& params);
    // Values copied; the name starts empty.
    NavPointObject(const NavPointObject& other);
    ~NavPointObject() override;

    Object* Clone() override;
    void EncodeState(EncodeBuffer* buffer) override;
    void DecodeState(EncodeBuffer* buffer) override;
    long Do(int command, ...) override;
    void ReadParameters(const ParameterTable& params) override;

    // The name, or the empty text.
    const char* Name() const { return m_name ? m_name : ""; }
    // Null removes the name; an equal text changes nothing; a text that fits
    // the current storage is copied into it.
    void SetName(const char* name);

    int32_t m_radarblip;
    uint32_t m_hudicon;
    char* m_name;  // owned (NQMalloc), or null
    float m_radius;

private:
    void ReadNavParameters(const ParameterTable& params);
    void MakeInert();
};
