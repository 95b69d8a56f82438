// The prototype classes of the weapon family: StdMissile, UberMissile,
// StdMine, WeaponMine, Beamer, StdExplosion, SoftObject and PowerUpObject.
// They register their makers with the class registry before main.
#pragma once

// True once they are registered. A program that makes these objects only
// through the class registry calls it once, so that the linker keeps the
// classes and their registration.
bool WeaponClassesRegistered();
