// Connects the effects database and the effects materials to the engine
// core and the renderer, which reach them through NQFXHooks
// (nq/supervisor/supervisorhooks.h) without depending on this subsystem.
#pragma once

// Installs the effects hooks and the trail lines of trail emitters; the
// client calls it at start-up, after the database exists (GetFXInfo), and
// tests call it. UninstallFXHooks puts back the defaults.
void InstallFXHooks();
void UninstallFXHooks();
