-- The Lua half of iup.Vbox, run with table iup as the global table.
-- Vertical box: iup.vbox{child1, child2, ...}.
DefineElement("vbox", {
  native = Vbox,
  children = "append",
  callbacks = {},
})
