-- The Lua half of iup.Separator, run with table iup as the global table.
-- Menu separator.
DefineElement("separator", {
  native = Separator,
  callbacks = {},
})
