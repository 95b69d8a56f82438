-- The Lua half of iup.Dialog, run with table iup as the global table.
-- Dialog around one child: iup.dialog{child, title = ...}.
DefineElement("dialog", {
  create = function(t) return Dialog(ElementHandle(t[1])) end,
  callbacks = {
    "anim_cb", "beginpan_cb", "close_cb", "dropfiles_cb", "endpan_cb",
    "enterwindow_cb", "getfocus_cb", "help_cb", "hide_cb", "k_any",
    "killfocus_cb", "leavewindow_cb", "map_cb", "show_cb", "trackpan_cb",
    "trayclick_cb",
  },
})
