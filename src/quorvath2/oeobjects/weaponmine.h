// WeaponMine: the sentry mine. A StdMine that carries a weapon add-on and a
// power cell add-on, fires at the closest ship allowed to trigger it, pays
// each shot from its cell and blows itself up when the cell cannot pay. It
// does not detonate on a receding target; it tells the other nodes its
// target with a state update whenever the candidate changes.
//
// Each step, on the owner and on copies, before the mine's own step: the
// weapon is used (trigger down, no item, the mine as carrier), then the
// cell is updated by the engine step. The weapon asks the mine:
//
//   25 target: the candidate, else the aim point put 1.5 units from the
//      mine in a random direction
//   18 energy: free without a candidate; else drawn from the cell when it
//      holds enough, otherwise the mine detonates and the shot is refused
//
// Definition keys (after StdMine's): "weapon" and "powercell" (add-on
// definition names; an unknown name leaves that add-on absent). A non-zero
// "proximity" v makes the radius |v|, without the minimum. Game thread only.
#pragma once

#include "quorvath2/oeobjects/stdmine.h"

class AddOn;

class WeaponMine : public StdMine {
public:
    static constexpr float kAimPointRadius = 1.5f;

    explicit WeaponMine(const ParameterTable& params);
    // StdMine's copy; both add-ons cloned, a new aim point.
    WeaponMine(const WeaponMine& other);
    ~WeaponMine() override;

    Object* Clone() override;
    void Activate() override;
    void Deactivate() override;
    void StepLocal() override;
    void StepRemote() override;
    void EncodeState(EncodeBuffer* buffer) override;
    void DecodeState(EncodeBuffer* buffer) override;
    long DoCommand(int command, void* arg) override;
    void ReadParameters(const ParameterTable& params) override;
    void TargetTracked(Object* candidate, float distanceSq) override;
    void Detonate() override;

    AddOn* m_weapon;     // one reference, or null
    AddOn* m_powercell;  // one reference, or null
    Object* m_aimpoint;  // one reference

private:
    void ReadAddOns(const ParameterTable& params);
    void ReleaseAddOns();
    void UseAddOns();
    void SentryRadius();
    bool DrawEnergy(float amount);
    void ReceiveCandidate(uint16_t node, uint16_t id);
};
