-- The Lua half of iup.Navmap, run with table iup as the global table.
-- Navigation map.
DefineElement("navmap", {
  native = Navmap,
  callbacks = {
    "click_cb", "enteritem_cb", "getfocus_cb", "help_cb", "k_any",
    "killfocus_cb", "leaveitem_cb", "mouseover_cb",
  },
})
