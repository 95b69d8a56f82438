-- Main script of the sample data: runs a few hundred frames through the
-- client's frame loop, reports what it saw and quits.
local frames, seconds = 0, 0
local wanted = 300

function OnIdle(dt)
  frames = frames + 1
  seconds = seconds + dt
  if frames == wanted then
    print(string.format("sample: %d frames in %.3f s of game time", frames, seconds))
    Game.Quit()
  end
end

print("sample: main script loaded on " .. Platform .. ", VM " .. VM_VERSION)
