-- The Lua half of iup.Toggle, run with table iup as the global table.
-- Toggle: iup.toggle{title = ..., action = function(self, state) ... end}.
DefineElement("toggle", {
  create = function(t) return Toggle(t.title) end,
  callbacks = {
    "action", "enterwindow_cb", "getfocus_cb", "help_cb", "k_any",
    "killfocus_cb", "leavewindow_cb",
  },
})
