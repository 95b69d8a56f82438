-- The Lua half of iup.Matrix, run with table iup as the global table.
-- Matrix of cells (cells through iup.MatrixGetCell and its kin).
DefineElement("matrix", {
  native = Matrix,
  callbacks = {
    "action", "bgcolor_cb", "button_cb", "click_cb", "dragenter_cb",
    "dragleave_cb", "dragover_cb", "dragresult_cb", "draw_cb", "drop_cb",
    "dropcheck_cb", "dropselect_cb", "edition_cb", "enteritem_cb",
    "enterwindow_cb", "fgcolor_cb", "getfocus_cb", "givefeedback_cb",
    "help_cb", "k_any", "killfocus_cb", "leaveitem_cb", "leavewindow_cb",
    "mousemove_cb", "querycontinuedrag_cb", "scroll_cb", "value_cb",
    "value_edit_cb",
  },
})
