-- The Lua half of iup.Canvas, run with table iup as the global table.
-- Canvas, a surface the script draws on and takes pointer events from.
DefineElement("canvas", {
  native = Canvas,
  callbacks = {
    "action", "anim_cb", "begindrag_cb", "button_cb", "dragenter_cb",
    "dragleave_cb", "dragover_cb", "dragresult_cb", "drop_cb", "dropfiles_cb",
    "enterwindow_cb", "getfocus_cb", "givefeedback_cb", "help_cb", "k_any",
    "keypress_cb", "killfocus_cb", "leavewindow_cb", "map_cb", "motion_cb",
    "querycontinuedrag_cb", "resize_cb", "scroll_cb", "wheel_cb", "wom_cb",
  },
})
