// StdMissile: the straight-flying projectile (laser bolts, dumb-fire
// missiles, torpedoes). A weapon with a trailing effect, an impact
// explosion, a launcher filter and a compact network state. It never
// steers; its orientation follows its velocity.
//
//   created by an add-on --SetState: trail attached--> --command 26:
//   launcher--> in the world, counting down --first contact: explosion
//   (made here, or announced with game event 17 when "IsNetworkExplosion"),
//   time-out := death time-out (or 0.001 s), no further collision-->
//   removed when the time-out runs out (owner) or by the owner (copy)
//
// Launcher filter (AcceptCollision): with a launcher node, ships of that
// node never collide; without one, ships and primary types (type bit 15)
// of the missile's own node never collide.
//
// Definition keys (after StdWeapon's): "EffectName" (text), "Explosion"
// (definition, "LaserSparks"), "IsNetworkExplosion" (exactly "true"; read
// at construction only). Torpedoes ("StdTorpedoClass", class kind 8) also
// carry the launcher node in their state. Game thread only.
#pragma once

#include <cstdint>
#include <string>

#include "quorvath2/oeobjects/stdweapon.h"

class NQ3DObject;

class StdMissile : public StdWeapon {
public:
    explicit StdMissile(const ParameterTable& params);
    // Copies the weapon, effect name, launcher node and network-explosion
    // flag; no effect instance.
    StdMissile(const StdMissile& other);
    ~StdMissile() override;

    void SetState(const _object* state) override;
    Object* Clone() override;
    void EncodeState(EncodeBuffer* buffer) override;
    void DecodeState(EncodeBuffer* buffer) override;
    void OnCollision(Object* other, GVector* impact, GVector* second, GVector* point,
                     GVector* normal) override;
    bool AcceptCollision(Object* other) override;
    // 26 (launcher object in, may be null), 27 (int32 out: launcher node).
    long DoCommand(int command, void* arg) override;
    void ReadParameters(const ParameterTable& params) override;

    bool IsTorpedo() const;

    uint32_t m_launchernode;
    int32_t m_networkexplosion;
    std::string m_effectname;
    NQ3DObject* m_effect;  // owned, a child of the scene object, or null

private:
    void ReadMissileParameters(const ParameterTable& params);
    void AttachEffect();
    void DeleteEffect();
    void SetLauncher(Object* launcher);
    // The last-sent copy as receivers rebuild it: position, velocity, no
    // spin, facing along the velocity.
    void MarkSent(uint32_t timeMs);
};

// The owner node a launcher names: its answer to command 47 (a seat), or
// its own node when it answers nothing or 0; 0 without a launcher.
uint32_t LauncherNodeOf(Object* launcher);
