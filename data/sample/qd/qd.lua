-- Main script of the sample data. The client runs it once the engine, the
-- Lua state and the user interface are up. It sets up a small scene of
-- client state (the frame-rate cap, the tile grid, console variables, a
-- game event built in an EventBuffer) and a small world of objects, runs a
-- few hundred frames through the client's frame loop while a ship flies past
-- a station, reports what it saw in "errors.log" and quits.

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

-- The world, from the definitions of lua/datagen/makeobjtable_direct.lua:
-- a station, a ship, a few crates and one object of each other kind built
-- through OE; the client's frame loop flies the ship past the station, and
-- the octree queries report what they see.
local world = {}

local function buildWorld()
  world.station = OE.CreateObject("sample_station", {position = gvector(0, 0, 0)})
  world.station:AddToWorld(false)
  world.ship = OE.CreateObject("sample_ship", {position = gvector(-200, 0, 0), velocity = gvector(40, 0, 0)})
  world.ship:AddToWorld(false)
  world.crates = {}
  for i = 1, 3 do
    local crate = OE.CreateObject("sample_crate", {position = gvector(100 * i, 50, 0)})
    crate:AddToWorld(false)
    world.crates[i] = crate
  end
  world.others = {}
  for i, name in ipairs({"sample_rock", "sample_beacon", "sample_haven", "sample_cargo", "sample_mine"}) do
    local o = OE.CreateObject(name, {position = gvector(-100 * i, -300, 0)})
    o:AddToWorld(false)
    world.others[i] = o
  end
  print(string.format("sample: world of %d objects, ship %d, station type %s",
                      OE.GetLocalObjectCount(), world.ship:ID(),
                      OManager.TypeToObjectName(world.station:GetObjectType())))
end

local function describe(objects)
  local names = {}
  for i, o in ipairs(objects) do
    names[i] = OManager.TypeToObjectName(o:GetObjectType()) .. "#" .. o:ObjectID()
  end
  return #names > 0 and table.concat(names, " ") or "nothing"
end

local function reportWorld(label)
  local p = world.ship:GetPosition()
  print(string.format("sample: %s ship at (%.0f, %.0f, %.0f)", label, p:x(), p:y(), p:z()))
  print("sample: near the ship: " .. describe(OE.OctreeQuerySphere(p, 150)))
  print("sample: ships within 1000: " .. describe(OE.OctreeQuerySphere(gvector(0, 0, 0), 1000, 1)))
  print("sample: along the crate row: " ..
        describe(OE.OctreeQueryCylinder(gvector(0, 50, 0), gvector(400, 50, 0), 20)))
end

buildWorld()

function OnIdle(dt)
  frames = frames + 1
  seconds = seconds + dt
  if dt > longest then longest = dt end
  if frames == measureFrom then cpuStart = threadCpuNs() end
  -- The game clock moves little in an uncapped frame, so the script steps
  -- the engine once a frame itself: the ship covers a step's flight per frame.
  OE.Interact()
  OE.Update()
  OE.UpdateTime()
  if frames == 1 or frames == 78 then reportWorld(string.format("frame %d:", frames)) end
  if frames == wanted then
    reportWorld(string.format("frame %d:", frames))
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
