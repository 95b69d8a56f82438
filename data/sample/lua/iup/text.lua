-- The Lua half of iup.Text, run with table iup as the global table.
-- One-line text field.
DefineElement("text", {
  create = function(t) return Text() end,
  callbacks = {
    "action", "caret_cb", "dragenter_cb", "dragleave_cb", "dragover_cb",
    "dragresult_cb", "drop_cb", "enterwindow_cb", "getfocus_cb",
    "givefeedback_cb", "help_cb", "k_any", "killfocus_cb", "leavewindow_cb",
    "querycontinuedrag_cb",
  },
})
