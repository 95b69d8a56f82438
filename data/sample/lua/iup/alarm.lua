-- The Lua half of iup.Alarm, run with table iup as the global table.
-- iup.alarm(title, message, button1, button2, button3) is iup.Alarm: the
-- number of the button pressed.
function alarm(title, message, button1, button2, button3)
  return Alarm(title, message, button1, button2, button3)
end
