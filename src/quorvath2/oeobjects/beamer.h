// Beamer: the instant beam shot. A straight segment of "Length" units from
// the object's position along its heading (row 2 of its rotation), drawn as
// a textured line that fades with its remaining life.
//
//   created, SetState: cut to the first object along it (owner only:
//   length := distance to the hit + 2) --Activate: line and material,
//   full brightness--> each step: collision segment refreshed, alpha :=
//   time-out / initial time-out --first handled contact (the nearest of
//   the collision pass, owner only): impact explosion, the weapon's hit
//   rules, no further collision, life kept--> removed when the time-out
//   runs out (owner) or by the owner's removal (copy)
//
// Definition keys (after StdWeapon's): "Length" (500; a redefinition
// without a number keeps the length), "Explosion" (definition name,
// "LaserSparks"), "BeamTexture" (text). Game thread only.
#pragma once

#include <cstdint>
#include <string>

#include "quorvath2/oeobjects/stdweapon.h"
#include "quorvath2/oeobjects/weaponparts.h"

class NQTexturedLine;
struct NQMaterial;

class Beamer : public StdWeapon {
public:
    static constexpr float kDefaultLength = 500.0f;

    explicit Beamer(const ParameterTable& params);
    // Copies the weapon part, length, explosion type and texture name; no
    // hit, no line, no material; massless.
    Beamer(const Beamer& other);
    ~Beamer() override;

    void SetState(const _object* state) override;
    Object* Clone() override;
    void Activate() override;
    void Deactivate() override;
    void StepLocal() override;
    void StepRemote() override;
    void EncodeState(EncodeBuffer* buffer) override;
    void DecodeState(EncodeBuffer* buffer) override;
    void OnCollision(Object* other, GVector* impact, GVector* second, GVector* point,
                     GVector* normal) override;
    void ReadParameters(const ParameterTable& params) override;

    NQTexturedLine* m_line;   // owned; null while inactive
    NQMaterial* m_material;   // one reference; null while inactive
    std::string m_texturename;
    float m_initialtimeout;
    GVector m_hitpoint;
    GVector m_hitnormal;
    float m_nearest;          // squared; -1 without a contact
    float m_length;
    weaponparts::ObjectRef m_hitobject;

private:
    void ReadBeamParameters(const ParameterTable& params, bool keepLength);
    bool ReadKinematics(EncodeBuffer* buffer, KinematicState* record);
    void SizeCollisionSegment();
    void BeamStep();
    void HandleHit();
    void DeleteLine();
};
