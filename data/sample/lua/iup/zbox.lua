-- The Lua half of iup.Zbox, run with table iup as the global table.
-- Z-box, children stacked with one shown: iup.zbox{child1, child2, ...}.
DefineElement("zbox", {
  native = Zbox,
  children = "append",
  -- The child shown is named by VALUE; without one, the first child.
  init = function(self, t)
    if t.value == nil and t[1] ~= nil then
      self.value = t[1]
    end
  end,
  callbacks = {},
})
