-- The Lua half of iup.ListDialog, run with table iup as the global table.
-- iup.listdialog{title = ..., items = {...}, marks = {...}, multiple = true,
-- selected = 1, columns = 1, lines = 10}: with multiple the marks table
-- (one 0 or 1 per item, written back), else the item chosen (1 the first,
-- nil on cancel).
function listdialog(t)
  local items = t.items or {}
  local marks = t.marks or {}
  for i = #marks + 1, #items do
    marks[i] = 0
  end
  if t.multiple then
    return ListDialog(2, t.title or "", #items, items, t.selected or 1, t.columns or 1, t.lines or #items, marks)
  end
  local chosen = ListDialog(1, t.title or "", #items, items, t.selected or 1, t.columns or 1, t.lines or #items, marks)
  if chosen < 0 then
    return nil
  end
  return chosen + 1
end
