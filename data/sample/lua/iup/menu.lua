-- The Lua half of iup.Menu, run with table iup as the global table.
-- Menu: iup.menu{iup.item{...}, iup.separator{}, iup.submenu{...}}.
DefineElement("menu", {
  native = Menu,
  children = "append",
  callbacks = {
    "help_cb", "menuclose_cb", "open_cb",
  },
})
