-- The Lua half of iup.Radio, run with table iup as the global table.
-- Radio group around one child (a box of toggles).
DefineElement("radio", {
  create = function(t) return Radio(ElementHandle(t[1])) end,
  callbacks = {
    "getfocus_cb", "help_cb", "k_any", "killfocus_cb",
  },
})
