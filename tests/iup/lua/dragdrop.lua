-- Drag and drop by pointer events: a press on a button and a move past its
-- drag distance raise BEGINDRAG_CB, which starts the drag; the drag follows
-- the pointer over two canvases and drops on the second. The callbacks get
-- their arguments in the binding's order, the coordinates exactly as the
-- pointer gave them, and the very value handed to iup.DoDragDrop.
local log = {}
local function rec(...)
  local parts = {}
  for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
  log[#log + 1] = table.concat(parts, " ")
end
local function expect(want)
  local got = table.concat(log, "\n")
  want = table.concat(want, "\n")
  assert(got == want, "callback log:\n" .. got .. "\nwanted:\n" .. want)
  log = {}
end

local pod = {name = "cargo pod"}
local received
local source = iup.button{title = "Pod", rastersize = "60x30"}
local bay = iup.canvas{rastersize = "100x80"}
local hold = iup.canvas{rastersize = "100x80"}
local dlg = iup.dialog{iup.hbox{source, bay, hold}}
dlg:showxy(0, 0)

local LEFT, DOWN = 8, 1

function source:begindrag_cb()
  rec("begindrag")
  rec("start", iup.DoDragDrop(pod, self.handle, 3))
end
function source:givefeedback_cb(effect) rec("feedback", effect) end
-- Drop when the left button comes up, go on while it is held.
function source:querycontinuedrag_cb(escape, keys)
  rec("query", escape, keys)
  if keys % 2 == 0 then return 2 end
  return 1
end
function source:dragresult_cb(effect) rec("result", effect) end

local function target(name, c, answer)
  function c:dragenter_cb(value, x, y, keys, effects)
    rec("enter", name, rawequal(value, pod), x, y, keys, effects)
    return answer
  end
  function c:dragover_cb(x, y, keys, effects)
    rec("over", name, x, y, keys, effects)
    return answer
  end
  function c:dragleave_cb() rec("leave", name) end
  function c:drop_cb(value, x, y, keys, effects)
    received = value
    rec("drop", name, x, y, keys, effects)
    return answer
  end
end
target("bay", bay, 4)    -- not allowed: effect 1
target("hold", hold, 2)

local sx, sy = test.center(source)
test.mousebutton(LEFT + DOWN, sx, sy)
test.mousemove(sx + 10.5, sy + 0.25, LEFT)
expect{"begindrag", "feedback 1", "start 3"}
assert(test.cursor() == 1)

local bx, by = test.center(bay)
test.mousemove(bx + 0.25, by - 7.125, LEFT)
test.mousemove(bx + 3.75, by + 1.5, LEFT)
local hx, hy = test.center(hold)
test.mousemove(hx - 0.5, hy + 0.0625, LEFT)
assert(test.cursor() == 2)
test.mousebutton(LEFT, hx - 0.5, hy + 0.0625)
local function xy(x, y) return tostring(x) .. " " .. tostring(y) end
expect{
  "enter bay true " .. xy(bx + 0.25, by - 7.125) .. " 8 3", "feedback 1",
  "over bay " .. xy(bx + 3.75, by + 1.5) .. " 8 3", "feedback 1",
  "leave bay", "enter hold true " .. xy(hx - 0.5, hy + 0.0625) .. " 8 3", "feedback 2",
  "query 0 8", "drop hold " .. xy(hx - 0.5, hy + 0.0625) .. " 8 3", "result 2",
}
assert(rawequal(received, pod), "the drop must get the dragged value itself")
assert(test.cursor() == 0)

-- Once dropped, the pointer reaches the widgets again and nothing is
-- dragged: a cancel reports nothing.
test.mousemove(bx, by, 0)
iup.CancelDragDrop()
expect{}

-- A second drag, cancelled by the script while over a target.
test.mousebutton(LEFT + DOWN, sx, sy)
test.mousemove(sx + 10.5, sy, LEFT)
test.mousemove(bx, by, LEFT)
iup.CancelDragDrop()
test.mousebutton(LEFT, bx, by)
expect{"begindrag", "feedback 1", "start 3", "enter bay true " .. xy(bx, by) .. " 8 3", "feedback 1",
       "leave bay", "result 1"}
assert(test.cursor() == 0)
dlg:destroy()
