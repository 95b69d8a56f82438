-- The Lua half of iup.Frame, run with table iup as the global table.
-- Frame around one child: iup.frame{child, title = ...}.
DefineElement("frame", {
  create = function(t) return Frame(ElementHandle(t[1])) end,
  callbacks = {
    "anim_cb",
  },
})
