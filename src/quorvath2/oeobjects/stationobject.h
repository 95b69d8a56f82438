// StationObject: a fixed object with hit points, shown through damage
// effects on its mesh, with a colour and a health byte in its state.
//
// Key (besides StdObject's): "HitPoints" (int, 0). 0: no damage shown and
// damage ignored.
//
// Network state, after WGAFObject's five fields:
//
//   colour r, g, b (sRGB of the mesh tint, 0 without a mesh)  PutVector3fv [20]
//   health byte current * 255 / maximum, only when maximum != 0  PutUInt8 [0]
//
// A received byte b gives current = maximum * b / 255 (a station of 1000
// hit points sends 500 as 127 and reads 127 as 498). Products and sums of hit
// points are worked in 64 bits.
//
// Damage display: fraction = current / maximum; level 7 at 0.7 and above,
// else fraction * 10 truncated; effects whose index is at least the level
// hang on the mesh object. It follows command 58 and each received state.
//
// Commands: 6 maximum hit points (int*), 7 health record (ShipHealth**),
// 10 damage (DamageRecord*), 58 new health (ShipHealth*), 79 set colour
// (float[4] sRGB), 80 get colour (float[4]). 6, 7, 10 and 58 then go on to
// StdObject and answer what it answers.
#pragma once

#include <cstdint>
#include <vector>

#include "quorvath2/oeobjects/fixedobject.h"
#include "quorvath2/oeobjects/shipports.h"
#include "quorvath2/oeobjects/stdship.h"

struct DamageRecord;

// True once the "StationObject" prototype class is registered (before main).
bool StationObjectRegistered();

class StationObject : public FixedObject {
public:
    static constexpr int kFullDisplayLevel = 7;
    static constexpr float kFullDisplayFraction = 0.7f;

    explicit StationObject(const ParameterTable& params);
    // Health copied; damage effects cloned, none attached.
    StationObject(const StationObject& other);
    // Detaches and deletes the damage effects.
    ~StationObject() override;

    Object* Clone() override;
    void EncodeState(EncodeBuffer* buffer) override;
    void DecodeState(EncodeBuffer* buffer) override;
    long DoCommand(int command, void* arg) override;
    void ReadParameters(const ParameterTable& params) override;

    // The health byte of current / maximum hit points (maximum not 0).
    static uint8_t HealthByte(uint32_t current, uint32_t maximum);
    // Hit points of a received health byte.
    static uint32_t HitPointsOfByte(uint32_t maximum, uint8_t byte);
    // Current hit points after a damage record (sign 1) or a repair (-1).
    static uint32_t AfterDamage(uint32_t current, const DamageRecord& record);

    int DisplayLevel() const;
    // Attaches the effects at or above the display level, detaches the rest.
    void UpdateDamageEffects();
    void BuildDamageEffects();
    void DeleteDamageEffects();

    ShipHealth m_health;
    std::vector<ShipDamageEffect> m_damageeffects;

private:
    void SetColor(const float srgb[4]);
    void GetColor(float srgb[4]) const;
    void TakeHealth(const ShipHealth& health);
};
