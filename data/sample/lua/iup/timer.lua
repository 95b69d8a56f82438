-- The Lua half of iup.Timer, run with table iup as the global table.
-- Timer (no timer elements exist in game: iup.timer{} gives nil).
DefineElement("timer", {
  native = Timer,
  callbacks = {
    "action_cb",
  },
})
