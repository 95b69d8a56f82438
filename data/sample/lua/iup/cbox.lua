-- The Lua half of iup.Cboxv, run with table iup as the global table.
-- Box of children at fixed positions: iup.cbox{child1, child2, ...}.
DefineElement("cbox", {
  create = function(t) return Cboxv(ChildHandles(t)) end,
  callbacks = {
    "action", "button_cb", "enterwindow_cb", "getfocus_cb", "help_cb", "k_any",
    "keypress_cb", "killfocus_cb", "leavewindow_cb", "map_cb", "motion_cb",
    "resize_cb", "wheel_cb",
  },
})
