-- The Lua half of iup.Tabsv, run with table iup as the global table.
-- Tabs, one page per child: iup.tabs{page1, page2, ...}.
DefineElement("tabs", {
  create = function(t) return Tabsv(ChildHandles(t)) end,
  callbacks = {
    "enterwindow_cb", "getfocus_cb", "help_cb", "k_any", "killfocus_cb",
    "leavewindow_cb", "tabchange_cb",
  },
})
