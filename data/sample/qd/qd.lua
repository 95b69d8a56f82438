-- Main script of the sample data. The client runs it once the engine, the
-- Lua state and the user interface are up. It sets up a small scene of
-- client state (the frame-rate cap, the tile grid, console variables, a
-- game event built in an EventBuffer), runs a few hundred frames through the
-- client's frame loop, reports what it saw in "errors.log" and quits.

local wanted = 300
local measureFrom = 50
local frames, seconds, longest = 0, 0, 0
local cpuStart
local events = {}

-- CPU time of the calling thread (the game thread) in ns, where the system
-- reports it; nil elsewhere.
local function threadCpuNs()
  local f = io.open("/proc/thread-self/schedstat", "r")
  if not f then return nil end
  local ns = f:read("*n")
  f:close()
  return ns
end

-- Everything the scripts are told arrives as a global function call.
function ProcessEvent(name, data)
  events[#events + 1] = name
end

local function setup()
  Game.SetMaxFramerate(0)      -- run uncapped
  Game.SetTileGridSize(4)
  Game.SetCVar("fov", "70")
  local event = EventBuffer()
  event:BeginWrite()
  event:PutUInt8(2, 2)          -- a chat event's code
  event:PutString("hello from the sample", 1)
  event:EndWrite()
  return event
end

local function report(event)
  print(string.format("sample: %d frames in %.3f s of game time, longest frame %.1f ms",
                      frames, seconds, longest * 1000))
  print(string.format("sample: fov %s, frame-rate cap %d, tile grid %d, event of %d bits",
                      Game.GetCVar("fov"), Game.GetMaxFramerate(), Game.GetTileGridSize(),
                      event:GetBitLength()))
  print("sample: events raised: " .. (#events > 0 and table.concat(events, ", ") or "none"))
  local cpuEnd = threadCpuNs()
  if cpuStart and cpuEnd then
    print(string.format("sample: game thread CPU %.1f us per frame over %d frames",
                        (cpuEnd - cpuStart) / 1000 / (wanted - measureFrom), wanted - measureFrom))
  end
end

local event = setup()

function OnIdle(dt)
  frames = frames + 1
  seconds = seconds + dt
  if dt > longest then longest = dt end
  if frames == measureFrom then cpuStart = threadCpuNs() end
  if frames == wanted then
    report(event)
    Game.Quit()
  end
end

-- Sound: the beep of the sample's sound table, panned left, as a
-- SoundEffect (it stays silent while sound is off or the table is not
-- loaded).
local beep = SoundEffect("beep")
beep:Pan(-0.5)
beep:Play()
print("sample: beep " .. (beep:IsPlaying() and "playing" or "silent"))

print("sample: main script loaded on " .. Platform .. ", VM " .. VM_VERSION)
