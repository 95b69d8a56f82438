-- The Lua half of iup.Hbox, run with table iup as the global table.
-- Horizontal box: iup.hbox{child1, child2, ...}.
DefineElement("hbox", {
  native = Hbox,
  children = "append",
  callbacks = {},
})
