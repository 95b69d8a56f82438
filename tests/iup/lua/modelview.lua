-- A model view showing a sample mesh: projecting a point through it, and
-- placing and turning the shown model; a view without a model ignores both.
test.addmesh("sample_fighter", 2)
local view = iup.modelview{rastersize = "64x48", value = "models/sample.nqm:sample_fighter", mode = 2}
local empty = iup.modelview{}
local dialog = iup.dialog{iup.hbox{view, empty}}
iup.Map(dialog.handle)

local x, y, w, h = test.rect(view)
assert(w == 64 and h == 48)
local _, _, ew, eh = test.rect(empty)
assert(ew == 32 and eh == 32, "a view without a size is 32 x 32")

-- The model's centre lies ahead of the camera: it projects inside the view.
local p = iup.ProjectPoint(view.handle, gvector(0, 0, 0))
assert(getmetatable(p) == getmetatable(gvector(0, 0, 0)), "the answer is a gvector")

assert(select("#", iup.SetPosition(view.handle, gvector(0, 0, 6))) == 0)
assert(select("#", iup.SetOrientation(view.handle, quaternion(1, 0, 0, 0))) == 0)

-- Without a model nothing moves and nothing fails.
iup.SetPosition(empty.handle, gvector(1, 2, 3))
iup.SetOrientation(empty.handle, quaternion(1, 0, 0, 0))
local q = iup.ProjectPoint(empty.handle, gvector(0, 0, 0))
assert(q ~= nil)

view.fgcolor = "255 0 0"
view.active = "maybe"
view.replacementmaterialsuffix = "_gold"
view.value = "models/sample.nqm:no_such_model"

dialog:destroy()
