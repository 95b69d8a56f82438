-- The navigation map: a map element built from the sample sector map
-- (data/sample/maps/sample_sector.lua, the test runs in data/sample), its
-- attributes, a route, and the two functions of table iup.
assert(type(iup.LoadNavmap) == "function" and type(iup.SetNavmapPath) == "function")

local over = {}
local nav = iup.navmap{rastersize = "320x320"}
nav.mouseover_cb = function(self, key, desc) over[#over + 1] = key return iup.DEFAULT end
assert(iup.GetAttribute(nav.handle, "MOUSEOVER_CB") == "navmap_mouseover_cb")
local dlg = iup.dialog{nav}
assert(dlg:map() == 0)

-- The sample sector: system 0, so sector ids 1..256 are its keys + 1.
iup.LoadNavmap(nav.handle, 2, "maps/sample_sector.lua", 0)
nav.currentid = 7 * 16 + 7
nav.clickedid = 7 * 16 + 8
nav.color119 = "255 128 0"
nav.lock = "yes"
iup.SetNavmapPath(nav.handle, {7 * 16 + 7, 7 * 16 + 8, 7 * 16 + 8, 8 * 16 + 7})
iup.SetNavmapPath(nav.handle, nil)
nav.sectormap = "maps/sample_sector.lua"

-- Bad arguments are Lua errors, not crashes.
test.allowerrors = true
assert(not pcall(iup.LoadNavmap, nil, 2, "maps/sample_sector.lua", 0))
assert(not pcall(iup.LoadNavmap, nav.handle, "two", "maps/sample_sector.lua", 0))
assert(not pcall(iup.SetNavmapPath, 5, {}))

-- A hostile path loads nothing and leaves the element working.
iup.LoadNavmap(nav.handle, 2, "/etc/passwd", 0)
iup.LoadNavmap(nav.handle, 1, "../../../etc/passwd", 1e12)
iup.SetNavmapPath(nav.handle, {1e300, -1e300, 0 / 0, "x"})

dlg:destroy()
