-- A dialog holding every element kind, built through the script-level
-- element model, maps and shows; a click on its button reaches the
-- button's action through the driver, and the action's iup.CLOSE closes
-- the dialog.
local clicks = 0
local ok
ok = iup.button{
  title = "Undock",
  action = function(self)
    clicks = clicks + 1
    assert(self == ok)
    return iup.CLOSE
  end,
}
local image = iup.image{{1, 2}, {2, 1}, colors = {"255 0 0", "0 0 255"}}
local menu = iup.menu{
  iup.item{title = "Open", action = function(self) end},
  iup.separator{},
  iup.submenu{iup.menu{iup.item{title = "Recent"}}, title = "More"},
}
local dlg = iup.dialog{
  iup.vbox{
    ok,
    iup.label{title = "Name", image = image},
    iup.text{value = "pilot", action = function(self, c, text) end},
    iup.multiline{},
    iup.list{"one", "two"},
    iup.toggle{title = "Shields"},
    iup.radio{iup.hbox{iup.toggle{title = "A"}, iup.toggle{title = "B"}}},
    iup.frame{iup.fill{}, title = "Cargo"},
    iup.canvas{},
    iup.zbox{iup.label{title = "z"}},
    iup.tabs{iup.vbox{iup.label{title = "page 1"}}, iup.vbox{}},
    iup.cbox{iup.label{title = "c"}},
    iup.sbox{iup.label{title = "s"}},
    iup.tree{},
    iup.matrix{},
    iup.navmap{},
    iup.progressbar{},
    iup.joystick{},
    iup.modelview{},
  },
  title = "Everything",
  menu = menu,
}
-- Kinds without an element in game.
assert(iup.timer{} == nil and iup.filedlg{} == nil and iup.radar{} == nil)

-- The tree holds every kind, each tied to its object.
local kinds = {}
-- The container classes put boxes of their own between themselves and the
-- script's children; those have no object.
local containers = {tabs = true, sbox = true, cbox = true}
local function walk(h)
  local object = iup.GetObject(h)
  local parent = iup.GetParent(h)
  if object or not (parent and containers[iup.GetType(parent)]) then
    assert(object and object.handle and iup.iupluaCompareIhandle(object.handle, h), iup.GetType(h))
    kinds[iup.GetType(h)] = true
  end
  local child = iup.GetNextChild(h, nil)
  while child do
    walk(child)
    child = iup.GetNextChild(h, child)
  end
end
walk(dlg.handle)
for _, kind in ipairs{"dialog", "vbox", "hbox", "zbox", "button", "label", "text", "multiline", "list",
                      "toggle", "radio", "frame", "fill", "canvas", "tabs", "cbox", "sbox", "tree", "matrix",
                      "navmap", "progressbar", "joystick", "modelview"} do
  assert(kinds[kind], kind .. " missing from the dialog")
end
assert(iup.GetHandle(dlg.menu) and iup.iupluaCompareIhandle(iup.GetHandle(dlg.menu), menu.handle))
assert(iup.GetAttribute(image.handle, "1") == "255 0 0")

assert(dlg:map() == 0)
assert(dlg:show() == 0)
assert(test.visible(dlg))
test.click(ok)
assert(clicks == 1)
assert(not test.visible(dlg), "iup.CLOSE from the action closes the dialog")
dlg:destroy()
assert(not iup.IsValid(ok.handle))
