-- A modal popup runs the game's nested loop; the player's click on a
-- button whose action answers iup.CLOSE ends it, and the script goes on
-- with the answer.
local answer
local yes = iup.button{title = "Yes", action = function(self) answer = "yes" return iup.CLOSE end}
local no = iup.button{title = "No", action = function(self) answer = "no" return iup.DEFAULT end}
local ask = iup.dialog{iup.hbox{no, yes}, title = "Jump?"}

test.onmodal(function()
  test.click(no)
  assert(answer == "no" and test.visible(ask), "iup.DEFAULT keeps the dialog")
  test.click(yes)
end)
assert(ask:popup() == 0)
assert(answer == "yes")
assert(test.modalended())
assert(not test.visible(ask))
ask:destroy()
