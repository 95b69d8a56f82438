-- A matrix from a script: cell values, colours asked of the script's colour
-- callbacks, column widths, and the callbacks clicks and editing raise, in
-- order.
local log = {}
local function note(...)
  local parts = {}
  for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
  log[#log + 1] = table.concat(parts, " ")
end
local function logged(expected)
  local got = table.concat(log, ", ")
  assert(got == expected, "callbacks: " .. got .. "\nexpected: " .. expected)
  log = {}
end

local leaveanswer = iup.DEFAULT
local m = iup.matrix{
  numcol = 3, numlin = 2, numcol_visible = 3, numlin_visible = 2,
  bgcolor_cb = function(self, line, column) note("bg", line, column) return 10, 20, 30, 255, iup.DEFAULT end,
  fgcolor_cb = function(self, line, column) note("fg", line, column) return 200, 0, 0, 255, iup.DEFAULT end,
  leaveitem_cb = function(self, line, column) note("leave", line, column) return leaveanswer end,
  enteritem_cb = function(self, line, column) note("enter", line, column) end,
  click_cb = function(self, line, column, status) note("click", line, column, "[" .. status .. "]") end,
  edition_cb = function(self, line, column, mode) note("edition", line, column, mode) return iup.IGNORE end,
}
local dlg = iup.dialog{m}
assert(dlg:map() == 0)
assert(m.numlin == "2" and m.numcol == "4", "numlin " .. tostring(m.numlin) .. " numcol " .. tostring(m.numcol))

-- Cell values: by the binding's cell functions and as fields "line:column".
-- Each new cell asks the background of the script.
log = {}
iup.MatrixSetCell(m.handle, 1, 1, "Hull")
m["2:3"] = 75
logged("bg 1 1, bg 2 3")
assert(iup.MatrixGetCell(m.handle, 1, 1) == "Hull")
assert(m["2:3"] == "75")
assert(iup.MatrixGetCell(m.handle, 1, 2) == nil, "an empty cell has no value")
assert(iup.MatrixGetCell(m.handle, 9, 9) == nil, "out of the grid")
-- Titles take no colour from the script: column 0 is always grey.
m["1:0"] = "Front"
logged("")

-- Column widths: WIDTHc resizes a column, and a text too long for its
-- column widens it; the dialog around the matrix follows.
local function naturalwidth()
  iup.Refresh(dlg.handle)
  -- The dialog takes the natural size of its one child.
  return tonumber(string.match(dlg.rastersize, "^(%d+)x"))
end
local wide = naturalwidth()
m.width1 = 150
assert(naturalwidth() == wide + 50, "WIDTH1 widens the matrix by 50")
m["1:2"] = string.rep("W", 40)
assert(naturalwidth() > wide + 50, "a long text widens its column")

-- A click: the first leaves no cell, the clicked line is marked (the
-- script's marked colour), then the cell is entered and clicked.
log = {}
local ROW_CLICK, ROW_DCLICK, TITLE_CLICK = 117, 121, 118
local function at(line, column) return line + column * 65536 end
test.childcommand(m, ROW_CLICK, at(1, 3))
logged("leave 0 -1, bg 1 1, bg 1 2, bg 2 3, fg 2 3, enter 2 3, click 2 3 [     ]")
m.mark_mode = "LIN"
assert(m.marked == "L01")
assert(m.value == "75")

-- LEAVEITEM_CB answering iup.IGNORE keeps the current cell.
leaveanswer = iup.IGNORE
test.childcommand(m, ROW_CLICK, at(0, 1))
logged("leave 2 3")
assert(m.value == "75")
leaveanswer = iup.DEFAULT

-- A column title's click, and editing refused by EDITION_CB.
test.childcommand(m, TITLE_CLICK, 2)
logged("click 0 2 [     ]")
test.childcommand(m, ROW_DCLICK, at(1, 3))
logged("edition 2 3 1")

dlg:destroy()
