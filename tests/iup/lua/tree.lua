-- The tree element from a script: nodes added, expanded and selected, the
-- callbacks that raises, and values attached to nodes, found by value and
-- let go of when their nodes are deleted.
local log = {}
local function logger(name)
  return function(self, ...)
    log[#log + 1] = name .. "(" .. table.concat({...}, ",") .. ")"
  end
end
local function taken()
  local text = table.concat(log, " ")
  log = {}
  return text
end

local t = iup.tree{}
t.selection_cb = logger("selection")
t.branchopen_cb = logger("branchopen")
t.branchclose_cb = logger("branchclose")
local h = t.handle
local dlg = iup.dialog{iup.vbox{t}}
assert(dlg:map() == 0)

-- root
--   1 weapons (branch)
--     2 laser
--     3 rail
--   4 hull
iup.TreeSetAttribute(h, "ADDBRANCH", 0, "weapons")
iup.TreeSetAttribute(h, "ADDLEAF", 1, "laser")
iup.TreeSetAttribute(h, "ADDLEAF", 2, "rail")
iup.TreeSetAttribute(h, "ADDLEAF", 3, "hull")
iup.TreeSetAttribute(h, "DEPTH", 4, "1")
assert(iup.TreeGetAttribute(h, "NAME", 3) == "rail")
assert(iup.TreeGetAttribute(h, "KIND", 1) == "BRANCH" and iup.TreeGetAttribute(h, "KIND", 4) == "LEAF")
assert(iup.TreeGetAttribute(h, "PARENT", 3) == "1" and iup.TreeGetAttribute(h, "PARENT", 4) == "0")
assert(taken() == "")

-- Collapsing and expanding a branch raise the branch callbacks.
iup.TreeSetAttribute(h, "STATE", 1, "COLLAPSED")
assert(iup.TreeGetAttribute(h, "STATE", 1) == "COLLAPSED")
iup.TreeSetAttribute(h, "STATE", 1, "EXPANDED")
iup.TreeSetAttribute(h, "STATE", 1, "EXPANDED")   -- already open: nothing
assert(taken() == "branchclose(1) branchopen(1)")

-- VALUE moves the selection between two selection callbacks.
t.value = 3
assert(t.value == "3")
assert(taken() == "selection(0,0) selection(3,1)")

-- Values attached to nodes go along when nodes are added before them, and
-- are found by value.
local laser, hull = {name = "laser"}, {name = "hull"}
iup.TreeSetUserId(h, 2, laser)
iup.TreeSetUserId(h, 4, hull)
iup.TreeSetAttribute(h, "ADDLEAF", 1, "pulse")
assert(iup.TreeGetId(h, laser) == 3 and iup.TreeGetId(h, hull) == 5)
assert(iup.TreeGetUserId(h, 3) == laser and iup.TreeGetUserId(h, 2) == nil)

-- Deleting the weapons branch lets go of the values its nodes held; the
-- hull keeps its own.
iup.TreeSetAttribute(h, "DELNODE", 1, "SELECTED")
assert(iup.TreeGetAttribute(h, "NAME", 1) == "hull")
assert(iup.TreeGetId(h, laser) == nil and iup.IUPTREEREFTABLE[laser] == nil)
assert(iup.TreeGetId(h, hull) == 1 and iup.TreeGetUserId(h, 1) == hull)
-- A node added where the deleted ones were carries nothing; clearing it
-- releases nothing twice.
iup.TreeSetAttribute(h, "ADDLEAF", 0, "fresh")
assert(iup.TreeGetUserId(h, 1) == nil)
iup.TreeSetUserId(h, 1, nil)
assert(iup.TreeGetId(h, hull) == 2)

-- A weak table sees that nothing holds the values once the tree is gone.
local held = setmetatable({}, {__mode = "k"})
held[hull] = true
hull, laser = nil, nil
dlg:destroy()
collectgarbage()
collectgarbage()
assert(next(held) == nil, "the destroyed tree's values are released")
assert(next(iup.IUPTREEREFTABLE) == nil)
