-- Backdrops of places outside the sectors (menus, stations' views). Run with
-- the global "arg" set to the backdrop id; a plain starry sky for every id.
return {
  {type = "AmbientLight", color = gvector(0.15, 0.15, 0.2)},
  {type = "Light", position = gvector(0.3, 1, -0.2), color = gvector(1, 0.97, 0.9)},
  {type = "Skybox", fxmat = "SampleSkybox", size = 20000, priority = 3},
  {type = "Starfield", name = "stars/sample.stars", numstars = 2500, priority = 3},
}
