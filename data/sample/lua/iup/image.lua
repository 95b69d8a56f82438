-- The Lua half of iup.Image, run with table iup as the global table.
-- Image: iup.image{{1, 2}, {3, 4}, colors = {"255 0 0", ...}}: the array
-- items are the pixel rows (colour indices), colors the colour of each index.
DefineElement("image", {
  create = function(t) return Image(t, t.colors or {}) end,
  fields = {colors = true},
  callbacks = {},
})
