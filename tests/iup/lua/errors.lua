-- Script mistakes raise Lua errors with clear messages; an error inside a
-- callback is reported and the callback gives the default result.
test.allowerrors = true

local b = iup.button{title = "gone"}
local h = b.handle
b:destroy()
local ok, message = pcall(b.show, b)
assert(not ok and message:find("deleted iup handle referenced", 1, true), message)
ok, message = pcall(iup.Dialog, h)
assert(not ok and message:find("bad argument #1 to '?' (deleted iup handle referenced)", 1, true), message)
assert(not iup.IsValid(h))
iup.Destroy(h)  -- nothing happens

ok, message = pcall(iup.dialog, {})
assert(not ok and message:find("iup handle expected", 1, true), message)

-- A failing action: reported through iup._ERRORMESSAGE, the dialog stays.
local failing = iup.button{title = "fail", action = function(self) error("engine offline") end}
local dlg = iup.dialog{iup.vbox{failing}}
dlg:show()
test.click(failing)
assert(test.visible(dlg))
dlg:destroy()
