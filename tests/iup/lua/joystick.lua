-- The joystick calibrator on a fake controller: the live axis value is read
-- from the controller driver and shown as RAWVALUE, and the player drags the
-- calibration points, each change reported through ACTION.
local reports = {}
local joy = iup.joystick{
  rastersize = "200x40",
  leftsat = -1000, leftdead = -100, rightdead = 100, rightsat = 1000, center = 0,
  action = function(self, point, value) reports[#reports + 1] = point .. " " .. value end,
}
local dialog = iup.dialog{iup.vbox{joy}}
iup.Map(dialog.handle)

-- The raw value follows the stick each frame.
test.stick(350)
joy.rawvalue = test.axis()
assert(joy.rawvalue == "350")

-- One axis unit is 0.1 pixel; the handles are 12 pixels wide. The
-- RIGHTDEAD handle starts just right of its point.
local x, y, w, h = test.rect(joy)
assert(w == 200 and h == 40)
local function at(v) return math.floor((v + 1000) * w / 2000 + x) end

assert(test.button(joy, true, at(100) + 4, y + 5), "a press on a handle is taken")
assert(test.move(joy, at(100) + 24, y + 5))          -- 20 pixels: 200 units
assert(test.button(joy, false, at(100) + 24, y + 5))
assert(reports[1] == "3 300" and #reports == 1, table.concat(reports, ", "))
assert(joy.rightdead == "300")

-- Dragging LEFTDEAD past the centre and beyond RIGHTDEAD stops at RIGHTDEAD
-- and pulls the centre along.
reports = {}
assert(test.button(joy, true, at(-100) - 4, y + 5))
test.move(joy, at(-100) + 96, y + 5)                 -- 1000 units to the right
test.button(joy, false, at(-100) + 96, y + 5)
assert(reports[1] == "2 300" and reports[2] == "5 300", table.concat(reports, ", "))

-- A press away from every handle is left to others.
assert(not test.button(joy, true, at(0) - 50, y + 5))
assert(#reports == 2)

-- Removing a dead-zone point keeps it.
joy.leftdead = nil
assert(joy.leftdead == "300")

dialog:destroy()
