-- The Lua half of iup.Tree, run with table iup as the global table.
-- Tree of nodes (node values through iup.TreeSetUserId and its kin).
DefineElement("tree", {
  native = Tree,
  callbacks = {
    "begindrag_cb", "branchclose_cb", "branchopen_cb", "dragenter_cb",
    "dragleave_cb", "dragover_cb", "dragresult_cb", "drop_cb",
    "enterwindow_cb", "executeleaf_cb", "getfocus_cb", "givefeedback_cb",
    "help_cb", "k_any", "killfocus_cb", "leavewindow_cb",
    "querycontinuedrag_cb", "rename_cb", "renamenode_cb", "rightclick_cb",
    "selection_cb", "showrename_cb",
  },
})
