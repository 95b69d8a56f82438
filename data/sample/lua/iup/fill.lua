-- The Lua half of iup.Fill, run with table iup as the global table.
-- Fill, empty space that takes what a box leaves over.
DefineElement("fill", {
  native = Fill,
  callbacks = {},
})
