-- Fields of element objects are attributes and callbacks.
local t = iup.toggle{title = "Shields", size = 40}
assert(t.title == "Shields" and t.size == "40")
t.title = "Hull"
assert(iup.GetAttribute(t.handle, "TITLE") == "Hull")
t.title = nil
assert(iup.GetAttribute(t.handle, "TITLE") == nil)

-- A callback field names the library's stub; nil clears it.
local states = {}
t.action = function(self, state) states[#states + 1] = state return 7 end
assert(iup.GetAttribute(t.handle, "ACTION") == "toggle_action")
assert(type(t.action) == "function")
t.k_any = function(self, key) return key end
assert(iup.GetAttribute(t.handle, "K_ANY") == "toggle_k_any")
t.action = nil
assert(t.action == nil and iup.GetAttribute(t.handle, "ACTION") == nil)
assert(not pcall(function() t.action = 3 end), "a callback must be a function")

-- The dispatcher answers with the object's function and its result.
assert(iup.callbackhandler("k_any", t, 65) == 65)
assert(iup.callbackhandler("action", t) == nil)
assert(iup.callbackhandler("k_any", nil, 1) == nil)

-- Methods and plain fields.
local box = iup.vbox{}
local label = iup.label{title = "x"}
assert(box:append(label))
assert(iup.iupluaCompareIhandle(iup.GetParent(label.handle), box.handle))
label.mydata = {1, 2}
assert(label.mydata[2] == 2)
assert(iup.GetObject(label.handle) == label)
assert(iup.GetObject(nil) == nil)
box:destroy()

-- The same callback name on different kinds names each kind's stub.
local c = iup.canvas{action = function(self, x, y) return x + y end}
assert(iup.GetAttribute(c.handle, "ACTION") == "canvas_action")
c:destroy()
t:destroy()
