-- The Lua half of iup.Modelview, run with table iup as the global table.
-- 3D model view.
DefineElement("modelview", {
  native = Modelview,
  callbacks = {
    "dragenter_cb", "dragleave_cb", "dragover_cb", "dragresult_cb", "drop_cb",
    "enterwindow_cb", "givefeedback_cb", "leavewindow_cb",
    "querycontinuedrag_cb",
  },
})
