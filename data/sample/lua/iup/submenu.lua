-- The Lua half of iup.Submenu, run with table iup as the global table.
-- Submenu: iup.submenu{iup.menu{...}, title = ...}.
DefineElement("submenu", {
  create = function(t) return Submenu(t.title, ElementHandle(t[1])) end,
  callbacks = {
    "help_cb", "menuclose_cb", "open_cb",
  },
})
