// Creators of the add-on kinds, one per row of the kind table in
// addondefs.cpp. A kind without its own class yet is built by the stand-in of
// addonstandin.cpp. Used by the store only.
#pragma once

#include "quorvath2/common/addondefs.h"

AddOn* CreatePassiveAddOn(const AddOnDef& def);
AddOn* CreateStandInAddOn(const AddOnDef& def);
