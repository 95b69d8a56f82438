-- Backdrops of places outside the sectors (menus, stations' views). Run with
-- the global "arg" set to the backdrop id; a plain starry sky for every id.
return {
  {type = "AmbientLight", color = gvector(0.15, 0.15, 0.2)},
  {type = "Light", position = gvector(0.3, 1, -0.2), color = gvector(1, 0.97, 0.9)},
  {type = "Skybox", fxmat = "backdrop_sky", size = 20000, priority = 3},
  {type = "Starfield", name = "dat/stars.dat", numstars = 2500, priority = 3},
}
