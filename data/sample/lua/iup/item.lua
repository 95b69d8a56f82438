-- The Lua half of iup.Item, run with table iup as the global table.
-- Menu item: iup.item{title = ..., action = function(self) ... end}.
DefineElement("item", {
  create = function(t) return Item(t.title) end,
  callbacks = {
    "action", "getfocus_cb", "help_cb", "highlight_cb", "k_any",
    "killfocus_cb",
  },
})
