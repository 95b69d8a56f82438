-- The Lua half of iup.Radar, run with table iup as the global table.
-- Radar (nil until the game registers its radar class).
DefineElement("radar", {
  native = Radar,
  callbacks = {
    "enterwindow_cb", "leavewindow_cb",
  },
})
