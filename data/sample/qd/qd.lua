-- Main script of the sample data. The client runs it once the engine, the
-- Lua state and the user interface are up. It sets up a small scene of
-- client state (the frame-rate cap, the tile grid, console variables, a
-- game event built in an EventBuffer) and a small world of objects, runs a
-- few hundred frames through the client's frame loop while a ship flies past
-- a station and a fitted ship flies on its engine and fires once, opens a
-- small dialog and clicks and types through it as a person would (window
-- events queued in the headless render driver), reports what it saw in
-- "errors.log" and quits.

local wanted = 300
local measureFrom = 50
local frames, seconds, longest = 0, 0, 0
local cpuStart
local events = {}
local cameraModes = {}

-- CPU time of the calling thread (the game thread) in ns, where the system
-- reports it; nil elsewhere.
local function threadCpuNs()
  local f = io.open("/proc/thread-self/schedstat", "r")
  if not f then return nil end
  local ns = f:read("*n")
  f:close()
  return ns
end

-- The benchmark: once the tour below is done, the sample demo plays as a
-- benchmark scene, then the archive read test runs, the QuorvathMark score
-- is printed and the client quits. The demo was recorded by this script in
-- recording mode (scripts/record-sample-demo.sh sets QUORVATH_RECORD_DEMO):
-- the sample world from a frame after the fitted ship fired to the end of
-- the tour, in sector 1.
local benchmark = {demo = "demos/sample.rec", seconds = 1.5, recordTo = os.getenv("QUORVATH_RECORD_DEMO"),
                   recordFrame = 152, frames = 0}

-- Lines the demo runs while it starts; the sample has nothing to set up.
DemoStuff = {InitPlayback = function() end}

-- The benchmark is armed when the client enters benchmark mode and reset
-- again when the demo starts, so the tour's frames do not count.
local function resetBenchmark()
  Game.ResetBenchmark()
  benchmark.reset = true
end

-- True when the demo plays; false in recording mode or when it cannot.
local function startBenchmark()
  if benchmark.recordTo or not benchmark.reset then return false end
  benchmark.running = true
  Game.ResetBenchmark()
  Game.StartPlayback(benchmark.demo, benchmark.seconds)
  return true
end

local function recordDemo(frame)
  if not benchmark.recordTo then return end
  if frame == benchmark.recordFrame then
    Game.StartRecording(benchmark.recordTo)
    print("sample: recording the demo to " .. benchmark.recordTo)
  elseif frame == wanted then
    Game.StopRecording()
  end
end

local function finishBenchmark()
  Game.IOReadTest()
  local score, fps, minFps, maxFps, readSpeed = Game.GetQuorvathMarkScore(0)
  local timesLog, resultDir = Game.GetQuorvathMarkDirs()
  print(string.format("sample: QuorvathMark score %d: %.1f fps average (%.1f to %.1f), I/O read %.1f MB/s",
                      score, fps, minFps, maxFps, readSpeed))
  print(string.format("sample: benchmark of %d frames; logs in %s", benchmark.frames, resultDir))
  local cpuEnd = threadCpuNs()
  if benchmark.cpuStart and cpuEnd and benchmark.frames > 1 then
    print(string.format("sample: benchmark game thread CPU %.1f us per frame over %d frames",
                        (cpuEnd - benchmark.cpuStart) / 1000 / (benchmark.frames - 1), benchmark.frames - 1))
  end
  Game.Quit()
end

local function benchmarkIdle()
  benchmark.frames = benchmark.frames + 1
  if benchmark.frames == 1 then benchmark.cpuStart = threadCpuNs() end
end

-- Everything the scripts are told arrives as a global function call.
function ProcessEvent(name, data)
  events[#events + 1] = name
  if name == "STARTBENCHMARKMODE" then resetBenchmark() end
  if name == "ENDDEMO" and benchmark.running then finishBenchmark() end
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
  print("sample: camera modes: " .. table.concat(cameraModes, " "))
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

-- The inventory: the items the scripts hold, by itemid. Items reach each
-- other (an add-on its ship, a ship its fittings) through these three
-- globals, which the client calls.
local inventory = {}
local inventoryOrder = {}
local inventoryWalk = 0

function FindInventoryItem(itemid)
  return inventory[itemid]
end

function GetFirstInventoryItem()
  inventoryWalk = 1
  return inventory[inventoryOrder[1]]
end

function GetNextInventoryItem()
  inventoryWalk = inventoryWalk + 1
  return inventory[inventoryOrder[inventoryWalk]]
end

local function newItem(name, itemid)
  local item = InventoryItem({itemtype = InvManager.InventoryItemToType(name), itemid = itemid, quantity = 1})
  inventory[itemid] = item
  inventoryOrder[#inventoryOrder + 1] = itemid
  return item
end

-- The fitted ship: a ship item with an engine, a power cell, a laser and a
-- missile launcher on the ports their definitions name, made into a ship
-- in the world. It starts faster than its engine's top speed; the engine,
-- used every frame, brings it back to that speed.
local fitted = {}

local function fitShip()
  fitted.ship = newItem("sample_fighter_item", 100)
  fitted.engine = newItem("sample_engine_item", 101)
  fitted.cell = newItem("sample_cell_item", 102)
  fitted.laser = newItem("sample_laser_item", 103)
  fitted.launcher = newItem("sample_launcher_item", 104)
  local ports = {}
  for _, addon in ipairs({fitted.engine, fitted.cell, fitted.laser, fitted.launcher}) do
    assert(fitted.ship:ConnectItemToDefLoc(addon), "cannot fit " .. addon:GetName())
    local port = fitted.ship:GetPortIDOfItem(addon:ID())
    ports[#ports + 1] = string.format("%s on %s", addon:GetName(), fitted.ship:GetPortInfo(port).name)
  end
  assert(fitted.ship:CreateShip(gvector(0, -150, -300), quaternion(1, 0, 0, 0), gvector(0, 0, 70), false),
         "cannot create the fitted ship")
  -- The ship's key: its node is the engine's own, which a connected client
  -- gets from the server, so it is asked for rather than assumed to be 0.
  fitted.object = OE.GetObjectByID(fitted.ship:GetShipObjectID())
  local power, usage = fitted.ship:GetGridPowerAndUsage()
  print(string.format("sample: fitted %s (%d ports): %s; grid use %d of %d, mass %.1f",
                      fitted.ship:GetName(), fitted.ship:GetNumAddonPorts(), table.concat(ports, ", "),
                      usage, power, fitted.ship:GetMass()))
  -- The player's ship: flight control hands it the controls read from the
  -- input actions at every object step (none are held in this run).
  Game.SetControlledShip(fitted.ship, 5000, 500, 500)
  -- The desired speed is a fraction of the controlled ship's top speed: the
  -- largest asked for reads back as that top speed.
  Game.SetDesiredSpeed(1e9)
  local top = Game.GetDesiredSpeed()
  Game.SetDesiredSpeed(0)
  print(string.format("sample: flight control flies %s, top speed %.0f, weapons %s",
                      fitted.ship:GetName(), top, Game.AreWeaponsEnabled() and "enabled" or "disabled"))
end

local function reportFitted(label)
  local p = fitted.object:GetPosition()
  local energy = fitted.ship:GetEnergy()
  print(string.format("sample: %s fitted ship at (%.0f, %.0f, %.0f), speed %.1f of %.0f, energy %.1f",
                      label, p:x(), p:y(), p:z(), fitted.ship:GetShipSpeed(), fitted.ship:GetMaxShipSpeed(),
                      energy))
end

local function fire()
  local before = fitted.ship:GetEnergy()
  local rounds = fitted.launcher:GetAmmo()
  for _, weapon in ipairs({fitted.laser, fitted.launcher}) do
    weapon:Use(0, fitted.ship)
    weapon:Use(1, fitted.ship)
  end
  print(string.format("sample: fired laser and launcher: energy %.1f -> %.1f, rounds %d -> %d",
                      before, fitted.ship:GetEnergy(), rounds, fitted.launcher:GetAmmo()))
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

-- The navigation map of the sample system's sector map (maps/sample_sector.lua),
-- in a dialog that stays hidden: the sample sector is the current one and
-- a route runs from it to the asteroid field and on to the beacon.
local function buildNavmap()
  local sampleSector = 7 * 16 + 7
  local nav = iup.navmap{rastersize = "256x256"}
  local dlg = iup.dialog{nav}
  dlg:map()
  iup.LoadNavmap(nav.handle, 2, "maps/sample_sector.lua", 0)
  nav.currentid = sampleSector
  nav.clickedid = sampleSector + 1
  iup.SetNavmapPath(nav.handle, {sampleSector, sampleSector + 1, sampleSector + 1, sampleSector + 16})
  print("sample: navigation map of the sample sector built")
  return dlg
end

buildWorld()
fitShip()
-- The sector's backdrop, from lua/backgrounds.lua (sector 1, every entry type).
nqinterface.InitializeLevelGfx(1, 0)
local navmapDialog = buildNavmap()

-- The dialog tour, from frame uiFrom on. Each step queues window events in
-- the render driver (TestDriver); the client routes them at a later frame's
-- event pump (in multithreaded mode through the render thread) to the
-- dialog's widgets, or, when no widget takes them, to the globals OnKey and
-- OnMouseButton below. A step's events may arrive some frames later, so the
-- next step waits until the callbacks saw what the step sent.
local uisample = dofile("qd/uisample.lua")
local uiFrom = 20
local uiLog = {}
local ui
local idleChecks, moves = 0, 0

local function uiSaw(text)
  uiLog[#uiLog + 1] = text
  print("sample ui: " .. text)
end

function OnKey(key, down, flags)
  uiSaw(string.format("OnKey %d %s", key, down and "down" or "up"))
end

function OnMouseButton(buttons, x, y, flags)
  uiSaw(string.format("OnMouseButton %d at (%d, %d)", buttons, x, y))
end

function OnMouseMove(x, y, flags)
  moves = moves + 1
end

function AFKCheckNotIdle()
  idleChecks = idleChecks + 1
end

local function click(x, y)
  TestDriver.MouseMove(x, y)
  TestDriver.MouseButton(9, x, y)
  TestDriver.MouseButton(8, x, y)
end

local function clickOn(element, fx, fy)
  click(uisample.point(element, fx, fy))
end

-- Each step: what it sends, and the number of callback lines seen once its
-- events have arrived.
local uiSteps = {
  {function()
    ui = uisample.build(uiSaw)
    ui.dialog:showxy(40, 40)
    uiSaw(string.format("dialog shown at (%s, %s), %sx%s", ui.dialog.x, ui.dialog.y, ui.dialog.w, ui.dialog.h))
  end, 1},
  {function() clickOn(ui.text) end, 2},
  {function() TestDriver.Char(string.byte("h")) end, 3},
  {function() TestDriver.Char(string.byte("i")) end, 4},
  {function() clickOn(ui.list, 0.3, 0.3) end, 5},
  {function() click(tonumber(ui.tabs.x) + 90, tonumber(ui.tabs.y) + 16) end, 6},   -- the strip's second tab
  {function() clickOn(ui.menu, 0.1, 0.5) end, 7},
  {function() clickOn(ui.hello) end, 8},
  {function() clickOn(ui.ok) end, 10},
  {function() click(900, 600) end, 12},          -- no widget there: the scripts' turn
  {function()
    TestDriver.Key(string.byte("q"), true)
    TestDriver.Key(string.byte("q"), false)
  end, 14},
  {function()
    print(string.format("sample ui: %d callbacks seen, %d pointer moves, %d idle checks; text %q",
                        #uiLog, moves, idleChecks, ui.text.value or ""))
    ui.dialog:destroy()
  end, 0},
}

local uiStep, uiSent, uiWaited = 1, false, 0

local function stepUI()
  local step = frames >= uiFrom and uiSteps[uiStep]
  if not step then return end
  if not uiSent then
    step[1]()
    uiSent, uiWaited = true, 0
  end
  if #uiLog >= step[2] or uiWaited >= 100 then
    if #uiLog < step[2] then print(string.format("sample ui: step %d saw no answer", uiStep)) end
    uiStep, uiSent = uiStep + 1, false
  else
    uiWaited = uiWaited + 1
  end
end

-- The camera: a fixed station camera looking back at the station, the
-- orbit and free cameras, and the static start-menu cinematic in between;
-- the modes seen are reported at the end.

local function stepCamera()
  local steps = {
    [2] = function()
      Game.SetupStationCamera(gvector(0, 0, 0), 0, 0, false, gvector(0, 100, 400), false)
      Game.SetCameraMode(7)
    end,
    [60] = function() Game.SetCameraMode(4) end,
    [120] = function() Game.StartCinematic(101) end,
    [160] = function() Game.StopCinematic() end,
    [200] = function() Game.SetCameraMode(5) end,
  }
  local step = steps[frames]
  if step then
    step()
    cameraModes[#cameraModes + 1] = string.format("%d%s", Game.GetCameraMode(),
                                                  Game.IsCinematicRunning() and "+cinematic" or "")
  end
end

function OnIdle(dt)
  if benchmark.running then return benchmarkIdle() end
  frames = frames + 1
  stepCamera()
  seconds = seconds + dt
  if dt > longest then longest = dt end
  if frames == measureFrom then cpuStart = threadCpuNs() end
  -- The game clock moves little in an uncapped frame, so the script steps
  -- the engine once a frame itself: the ship covers a step's flight per frame.
  OE.Interact()
  OE.Update()
  OE.UpdateTime()
  fitted.engine:Use(0, fitted.ship)
  stepUI()
  -- The backdrop's storm fades in and is switched off at once.
  if frames == 100 then nqinterface.StartStormFX(0) end
  if frames == 260 then nqinterface.StopStormFX(1) end
  if frames == 1 or frames == 78 then reportWorld(string.format("frame %d:", frames)) end
  if frames == 1 or frames == 150 then reportFitted(string.format("frame %d:", frames)) end
  if frames == 150 then
    -- Right after the shot the bolt and the missiles are at their mounts,
    -- however long a frame takes.
    fire()
    Game.SetCurrentSector(1)
    local p = fitted.object:GetPosition()
    print("sample: around the fitted ship: " .. describe(OE.OctreeQuerySphere(p, 200)))
  end
  recordDemo(frames)
  if frames == wanted then
    reportWorld(string.format("frame %d:", frames))
    reportFitted(string.format("frame %d:", frames))
    report(event)
    navmapDialog:destroy()
    if not startBenchmark() then Game.Quit() end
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
