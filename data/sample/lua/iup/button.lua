-- The Lua half of iup.Button, run with table iup as the global table.
-- Button: iup.button{title = ..., action = function(self) ... end}.
DefineElement("button", {
  create = function(t) return Button(t.title) end,
  callbacks = {
    "action", "anim_cb", "begindrag_cb", "button_cb", "dragenter_cb",
    "dragleave_cb", "dragover_cb", "dragresult_cb", "drop_cb",
    "enterwindow_cb", "getfocus_cb", "givefeedback_cb", "help_cb", "k_any",
    "killfocus_cb", "leavewindow_cb", "querycontinuedrag_cb",
  },
})
