// What the game objects, add-ons and items use of the client game layer:
// the console variables it owns, the command-line collision view, its script
// call-outs, and the game-rule hooks that the client does not implement.
//
// The client program registers the variables with its console and fills the
// call-out table at start-up; until then every call-out gives the answer the
// client gives when the script function is missing (0, null, white). Game
// thread only.
#pragma once

#include <cstdint>

// Client settings the objects read. The client's console tables bind
// "update_k" and "sFriendlyFire" to these fields, and its command line sets
// the object debug flag, so the values live here once.
struct ClientLayerVariables {
    float update_k = -3.5f;   // "update_k": remote blend rate, 0 = no blending
    int32_t sFriendlyFire = 0;  // "sFriendlyFire": hits between teammates count
    int collisionView = 0;    // command-line "-o": show collision trees
};
ClientLayerVariables& GetClientLayerVariables();

// Script call-outs. The inventory look-ups are the item layer's own call-outs
// (quorvath2/common/itemcallouts.h).
struct ClientCallouts {
    int (*isTeammate)(uint32_t nodeA, uint32_t nodeB);  // low 16 bits used
    int (*isInMyGroup)(uint32_t node);
    // Skin text of ShipSkins[skin & 0xff]; null for none.
    const char* (*getShipSkin)(int skin);
    // RGBA of palette entry (index & 0xff) modulo the palette size.
    void (*getShipPaletteColor)(int index, float rgba[4]);
};
// The table in use; its members are never null.
const ClientCallouts& GetClientCallouts();
// Installs `callouts`; null members keep their defaults.
void SetClientCallouts(const ClientCallouts& callouts);

// Game-rule hooks the client does not implement: each prints its stub line
// ("<name> called in client (just a stub)!") and answers 0.
int GroupIdOf(uint32_t node);
int IsNodeTeammateOfCharId(uint32_t node, uint32_t charId);
int IsNodeFriendlyToMines(uint32_t node, uint32_t charId);
// Does nothing in the client; 0.
int OnMineOwnerReleased(uint32_t ownerCharId, uint16_t mineObjectId);
