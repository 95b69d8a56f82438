-- The Lua half of iup.FileDlg, run with table iup as the global table.
-- File dialog (no file dialog exists in game: iup.filedlg{} gives nil).
DefineElement("filedlg", {
  native = FileDlg,
  callbacks = {},
})
