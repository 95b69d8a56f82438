// Default hooks of shiphooks.h.
#include "quorvath2/oeobjects/shiphooks.h"

#include "nq/fx/fxevent.h"
#include "nq/fx/fxscanner.h"
#include "nq/supervisor/nqobject.h"

namespace {

NQ3DObject* NewScanner(float radius, float angle, float tilt)
{
    return new NQScannerEffect(radius, angle, tilt);
}

// Ignores any object that is not a sweep effect, such as one made by a test hook.
void ResetSweep(NQ3DObject* scanner)
{
    if (auto* sweep = dynamic_cast<NQScannerEffect*>(scanner))
        sweep->ResetSweep();
}

void EffectVelocity(NQ3DObject* effect, const GVector* velocity)
{
    if (FXEvent* event = dynamic_cast<FXEvent*>(effect))
        event->SetVelocity(velocity);
}

const ShipHooks kDefaults = {NewScanner, ResetSweep, EffectVelocity};
// Starts as the defaults, so GetShipHooks can be used before any call to SetShipHooks.
ShipHooks gHooks = kDefaults;

template <typename T>
void Take(T& slot, T value, T fallback)
{
    // A null member falls back to its default, so no hook in use is ever null.
    slot = value ? value : fallback;
}

}  // namespace

const ShipHooks& GetShipHooks() { return gHooks; }

void SetShipHooks(const ShipHooks* hooks)
{
    if (!hooks) {
        gHooks = kDefaults;
        return;
    }
    // Each member is set on its own: hooks with only createScannerEffect set put the defaults back
    // in the other two.
    Take(gHooks.createScannerEffect, hooks->createScannerEffect, kDefaults.createScannerEffect);
    Take(gHooks.resetScannerSweep, hooks->resetScannerSweep, kDefaults.resetScannerSweep);
    Take(gHooks.setEffectVelocity, hooks->setEffectVelocity, kDefaults.setEffectVelocity);
}
