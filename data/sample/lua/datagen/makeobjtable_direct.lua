-- Object tables of the sample data, run at start-up before the main script.

-- The scripts' message handler for the client's protected calls (the main
-- script's run among them): an error comes with its stack trace.
_TRACEBACK = debug.traceback
-- Add-on definitions of the sample ship's fittings: "Type" selects the kind
-- (0 laser, 1 missile launcher, 2 power cell, 3 engine, 4 mine launcher,
-- 5 lightning gun, 6 trigger beam).
local sampleAddons = {
    SampleEngine = {Type = "3", ThrustConst = "60", MaxSpeed = "45", TurboThrustConst = "90",
                    TurboMaxSpeed = "70", TurboEnergyUsage = "20", EnergyUsage = "0.5", SpinConst = "5",
                    MaxTurnSpeed = "2", BrakeConst = "8", BrakePoint = "10", GridUsage = "2",
                    ExhaustType = "ship_exhaust"},
    SamplePowerCell = {Type = "2", PowerMaximum = "200", PowerIncrease = "15", GridPower = "12"},
    SampleLaser = {Type = "0", ObjectType = "StdLaser", EnergyUsage = "4", Delay = "0.2", Velocity = "180",
                   Inaccuracy = "0.01", Alternate = "1", GridUsage = "2"},
    SampleLauncher = {Type = "1", ObjectType = "PointyMissile", MaxMissiles = "6", Delay = "1.5",
                      BurstNumber = "3", BurstDelay = "0.2", BurstOffset = "0 0.5 0", EnergyUsage = "5",
                      DualFire = "true", GridUsage = "3"},
    SampleMineLayer = {Type = "4", ObjectType = "PointyMissile", MaxMines = "4", Delay = "2", EnergyUsage = "10",
                       GridUsage = "2"},
    SampleLightning = {Type = "5", EnergyUsage = "30", Damage = "40", Range = "60",
                       LightningTexture = "fx/bolt.tga", GridUsage = "4"},
    SampleTractor = {Type = "6", EnergyUsage = "12", Range = "80", DistanceFailStr = "Target out of range.",
                     TargetFailStr = "No target.", DistanceExceededStr = "Tractor lock lost.",
                     TargetDisappearedStr = "Target gone.", GridUsage = "3"},
}
if OManager and OManager.AddAddonDef then
    for name, def in pairs(sampleAddons) do
        OManager.AddAddonDef(name, def)
    end
end
-- Object definitions of the sample world: name, class, category, keys.
local sampleObjects = {
    -- The station and the passing ship show the sample meshes; like the
    -- fitted ship they carry no collision tree.
    {"sample_station", "StationObjectClass", "Fixed", {HitPoints = "500", MeshName = "station",
                                                        MeshFile = "gaf/station.dfs", NoOG = "1"}},
    {"sample_ship", "StdShipClass", "Ship", {HitPoints = "100", ShieldMaxStrength = "50", MeshName = "ship",
                                             MeshFile = "gaf/ship.dfs", NoOG = "1"}},
    -- The fitted ship's hull: the sample ship mesh, whose gun mounts become
    -- the ports "Gun" (small) and "Launcher" (large) beside the built-in
    -- "Engine" and "PowerCell" ports.
    {"sample_fighter", "StdShipClass", "Ship", {HitPoints = "120", Mass = "2", MeshName = "ship",
                                                MeshFile = "gaf/ship.dfs", NoOG = "1",
                                                ActivePorts = "Gun=gun_left,0|Launcher=gun_right,1",
                                                EngineObjectType = "SampleEngine",
                                                PowerObjectType = "SamplePowerCell",
                                                DefaultWeaponType = "SampleLaser"}},
    {"sample_crate", "StdObjectClass", "Generic", {Mass = "5", MeshName = "asteroid_low",
                                                   MeshFile = "gaf/asteroid_low.dfs", Scale = "6", NoOG = "1"}},
    {"sample_rock", "NGonClass", "Fixed", {}},
    {"sample_fence", "BeamFenceClass", "Fixed", {}},
    {"sample_beacon", "NavPointClass", "Generic", {}},
    {"sample_haven", "SafeZoneClass", "Fixed", {}},
    {"sample_cargo", "PowerUpClass", "Generic", {}},
    {"StdLaser", "StdMissileClass", "Weapon", {Damage = "10", TimeOut = "2"}},
    -- The launcher's missile lives its TimeOut (seconds) and carries the
    -- effect its EffectName names, a trail of its own.
    {"PointyMissile", "StdMissileClass", "Weapon", {Damage = "40", TimeOut = "6",
                                                     EffectName = "missile_trail"}},
    {"SeekerMissile", "UberMissileClass", "Weapon", {Damage = "60", TimeOut = "8"}},
    {"sample_mine", "StdMineClass", "Weapon", {Damage = "80"}},
    {"sample_beam", "BeamClass", "Weapon", {Damage = "5"}},
    {"sample_blast", "StdExplosionClass", "Weapon", {}},
}
if OManager and OManager.AddObjectDef then
    for _, def in ipairs(sampleObjects) do
        OManager.AddObjectDef(nil, def[1], def[2], def[3], def[4])
    end
end
-- Inventory item definitions of the fitted ship: the ship item, which names
-- its hull, and one add-on item per fitting, each with the port it goes to
-- by default. They follow the object definitions: a ship item looks its
-- hull up when it is built.
local sampleItems = {
    {"sample_fighter_item", "ship", "0", {Name = "Sample Fighter", ship = "sample_fighter", Cargo = "20",
                                          Length = "9.6", Volume = "40",
                                          DefaultWeaponGroups = "0=Gun|1=Launcher"}},
    {"sample_engine_item", "addon", "3", {Name = "Sample Engine", AddOn = "SampleEngine", DefLoc = "Engine",
                                          Mass = "0.4", Volume = "4"}},
    {"sample_cell_item", "addon", "2", {Name = "Sample Power Cell", AddOn = "SamplePowerCell",
                                        DefLoc = "PowerCell", Mass = "0.2", Volume = "2"}},
    {"sample_laser_item", "addon", "0", {Name = "Sample Laser", AddOn = "SampleLaser", DefLoc = "Gun",
                                         Mass = "0.1", Volume = "2"}},
    {"sample_launcher_item", "addon", "1", {Name = "Sample Launcher", AddOn = "SampleLauncher",
                                            DefLoc = "Launcher", DefaultAmmoQuantity = "6",
                                            AmmoName = "Pointy missile", Mass = "0.3", Volume = "3"}},
}
if InvManager and InvManager.AddObjectDef then
    for _, def in ipairs(sampleItems) do
        InvManager.AddObjectDef(nil, def[1], def[2], def[3], def[4])
    end
end
ObjectTablesLoaded = true
