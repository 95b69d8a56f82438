-- The Lua half of iup.Progressbar, run with table iup as the global table.
-- Progress bar.
DefineElement("progressbar", {
  native = Progressbar,
  callbacks = {
    "enterwindow_cb", "leavewindow_cb",
  },
})
