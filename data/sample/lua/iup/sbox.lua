-- The Lua half of iup.Sbox, run with table iup as the global table.
-- Sizer box around one child.
DefineElement("sbox", {
  create = function(t) return Sbox(ElementHandle(t[1])) end,
  callbacks = {},
})
