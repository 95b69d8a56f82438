// Creators of the add-on kinds, one per row of the kind table in
// addondefs.cpp. Used by the store only.
#pragma once

#include "quorvath2/common/addondefs.h"

AddOn* CreateLaserAddOn(const AddOnDef& def);
AddOn* CreateMissileAddOn(const AddOnDef& def);
AddOn* CreatePowerAddOn(const AddOnDef& def);
AddOn* CreateEngineAddOn(const AddOnDef& def);
AddOn* CreateMineAddOn(const AddOnDef& def);
AddOn* CreateLightningAddOn(const AddOnDef& def);
AddOn* CreateTriggerAddOn(const AddOnDef& def);
AddOn* CreatePassiveAddOn(const AddOnDef& def);
