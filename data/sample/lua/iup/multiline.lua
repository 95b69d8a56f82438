-- The Lua half of iup.MultiLine, run with table iup as the global table.
-- Multi-line text field.
DefineElement("multiline", {
  native = MultiLine,
  callbacks = {
    "action", "caret_cb", "dragenter_cb", "dragleave_cb", "dragover_cb",
    "dragresult_cb", "drop_cb", "enterwindow_cb", "getfocus_cb",
    "givefeedback_cb", "help_cb", "k_any", "killfocus_cb", "leavewindow_cb",
    "querycontinuedrag_cb",
  },
})
