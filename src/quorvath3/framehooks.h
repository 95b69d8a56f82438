// The client's answers to the engine frame's questions (NQFrameHooks): the
// cockpit that casts a shadow when one cascade covers the atlas, the
// immediate lines of the frozen shadow frustums, the player's radar range
// for the edge-line pass and the size of the fixed-resolution target.
//
// The cockpit is taken on the game thread when the shadow pass starts and
// handed to the shadow workers from there, so they never read the client's
// camera, cinematic or ship state.
#pragma once

// Installs the answers; idempotent. ClientEngine::Init calls it.
void InstallClientFrameHooks();
// Puts back the engine's defaults (the engine has no client any more).
void UninstallClientFrameHooks();
