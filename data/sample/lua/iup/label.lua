-- The Lua half of iup.Label, run with table iup as the global table.
-- Label: iup.label{title = ...}.
DefineElement("label", {
  create = function(t) return Label(t.title) end,
  callbacks = {
    "anim_cb", "begindrag_cb", "dragenter_cb", "dragleave_cb", "dragover_cb",
    "dragresult_cb", "drop_cb", "enterwindow_cb", "givefeedback_cb",
    "leavewindow_cb", "querycontinuedrag_cb",
  },
})
