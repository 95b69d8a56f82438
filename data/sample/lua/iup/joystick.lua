-- The Lua half of iup.Joystick, run with table iup as the global table.
-- On-screen joystick.
DefineElement("joystick", {
  native = Joystick,
  callbacks = {
    "action",
  },
})
