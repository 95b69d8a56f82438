// Connects the effects database and the effects materials to the engine
// core and the renderer, which reach them through NQFXSeams
// (nq/supervisor/supervisorseams.h) without depending on this subsystem.
#pragma once

// Installs the effects seams and the trail lines of trail emitters; the
// client calls it at start-up, after the database exists (GetFXInfo), and
// tests call it. UninstallFXSeams puts back the defaults.
void InstallFXSeams();
void UninstallFXSeams();
