// Default hooks of shipseams.h.
#include "quorvath2/oeobjects/shipseams.h"

#include "nq/fx/fxevent.h"
#include "nq/supervisor/nqobject.h"

namespace {

// Stands in for the sweep effect until the effects system provides it.
class ScannerStandIn : public NQ3DObject {
public:
    // Copies through the copy constructor; the caller owns the new object.
    NQObject* Clone() override { return new ScannerStandIn(*this); }
};

// The radius, angle and tilt are ignored; each call returns a new object owned by the caller.
NQ3DObject* NewScanner(float, float, float)
{
    return new ScannerStandIn();
}

// There is nothing to restart, so the call does nothing.
void ResetSweep(NQ3DObject*) {}

void EffectVelocity(NQ3DObject* effect, const GVector* velocity)
{
    if (FXEvent* event = dynamic_cast<FXEvent*>(effect))
        event->SetVelocity(velocity);
}

const ShipHooks kDefaults = {NewScanner, ResetSweep, EffectVelocity};
// Holds the hooks in use, starting from the defaults.
ShipHooks gHooks = kDefaults;

template <typename T>
void Take(T& slot, T value, T fallback)
{
    slot = value ? value : fallback;
}

}  // namespace

const ShipHooks& GetShipHooks() { return gHooks; }

void SetShipHooks(const ShipHooks* hooks)
{
    // A null hooks pointer restores all three defaults; otherwise each null member takes its
    // default and the others are copied.
    if (!hooks) {
        gHooks = kDefaults;
        return;
    }
    Take(gHooks.createScannerEffect, hooks->createScannerEffect, kDefaults.createScannerEffect);
    Take(gHooks.resetScannerSweep, hooks->resetScannerSweep, kDefaults.resetScannerSweep);
    Take(gHooks.setEffectVelocity, hooks->setEffectVelocity, kDefaults.setEffectVelocity);
}
