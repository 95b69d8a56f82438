-- Sector backdrops of the sample data. The client runs this script with the
-- global "arg" set to the sector's backdrop id and builds one object or
-- setting per entry of the list it returns. Sector 1 uses every entry type;
-- any other sector gets the plain backdrop at the end.
local sector = arg or 1

local tilt = quaternion(0.9659, 0.2588, 0, 0)   -- 30 degrees about x

local full = {
  {type = "AmbientLight", color = gvector(0.12, 0.12, 0.16)},
  -- The sun stands to the side (+x), above and a little toward +z, so the
  -- tour's station camera (on +z, looking at -z) and the flight (toward +z)
  -- both see lit sides.
  {type = "Light", position = gvector(0.8, 0.45, 0.4), color = gvector(1, 0.95, 0.85)},
  {type = "Light", position = gvector(-0.4, -0.2, 0.9), color = gvector(0.2, 0.25, 0.4)},
  {type = "Skybox", fxmat = "SampleSkybox", Blend = "Modulate", color = gvector(1, 1, 1), priority = 3},
  {type = "Starfield", name = "stars/sample.stars", numstars = 3000, radius = 15000, priority = 3},
  {type = "Nebula", texture = "textures/b_nebula_01.tga", Blend = "Add", color = gvector(0.3, 0.2, 0.5), priority = 3},
  {type = "Sphere", texture = "textures/b_planet_rock_01.tga", illumtexture = "textures/b_planet_rock_01_lights.tga",
   position = gvector(6000, -1500, 9000), orientation = tilt, angvel = gvector(0, 0.01, 0),
   size = 2500, atmosphere = 8, atmospherecolor = gvector(0.4, 0.6, 1), priority = 2},
  {type = "Sphere", texture = "textures/b_planet_gas_01.tga", position = gvector(-9000, 2500, -7000),
   size = 1200, numlatitude = 16, numlongitude = 24, priority = 3},
  {type = "Ring", texture = "textures/b_ring_01.tga", position = gvector(6000, -1500, 9000), orientation = tilt,
   radius1 = 3200, radius2 = 4800, numlongitude = 48, color = gvector(0.9, 0.85, 0.8), priority = 2},
  {type = "Mesh", meshname = "station", meshfile = "gaf/station.dfs", position = gvector(-3000, 800, 5000),
   orientation = tilt, angvel = gvector(0, 0.02, 0), priority = 1},
  {type = "Effect", name = "explosion_smoke", position = gvector(2000, 300, 8000), size = 20},
  {type = "Effect", name = "nav_beacon", position = gvector(600, 300, 6000)},
  {type = "LightEffect", name = "explosion", position = gvector(-2500, 200, 7000), size = 10},
  {type = "Debris", name = "debris_rocks", numdebris = 64, distance = gvector(400, 400, 400),
   debrisgridplacement = true},
  {type = "Fog", fogcolor = gvector(0.25, 0.2, 0.3), fogstart = 500, fogend = 9000},
  {type = "FogDebris", name = "FogParticle01", numdebris = 40, distance = gvector(750, 750, 750),
   color = gvector(0.6, 0.55, 0.7)},
  {type = "StormFog", fogcolor = gvector(0.35, 0.1, 0.1), fogstart = 100, fogend = 2500},
  {type = "StormAmbient", color = gvector(0.3, 0.05, 0.05)},
  {type = "StormBackground", fxmat = "SampleSkybox"},
  {type = "StormDebris", name = "storm_puffs", numdebris = 60, distance = gvector(600, 600, 600)},
}

local plain = {
  {type = "AmbientLight", color = gvector(0.1, 0.1, 0.1)},
  {type = "Light", position = gvector(0, 1, 0), color = gvector(1, 1, 1)},
  {type = "Starfield", name = "stars/sample.stars", numstars = 2000, priority = 3},
}

if sector == 1 then
  return full
end
return plain
