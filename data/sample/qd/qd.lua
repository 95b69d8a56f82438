-- Main script of the sample data. The client runs it once the engine, the
-- Lua state and the user interface are up. It sets up a small scene of
-- client state (the frame-rate cap, the tile grid, console variables, a
-- game event built in an EventBuffer) and a small world of objects, runs a
-- few hundred frames through the client's frame loop while a ship flies past
-- a station, opens a small dialog and clicks and types through it as a
-- person would (window events queued in the headless render driver), then
-- flies the fitted player ship the same way: keys and the mouse steer it
-- and fire its weapon groups, switch the camera, take a turret seat and
-- play a cinematic. It reports what it saw in "errors.log" and quits.

local wanted = 420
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
  -- Every frame is 32 ms of game time however long it takes: the object
  -- engine's 64 ms step runs every second frame.
  nqinterface.SetTimestep(32)
  Game.SetTileGridSize(4)
  Game.SetCVar("fov", "70")
  local event = EventBuffer()
  event:BeginWrite()
  event:PutUInt8(2, 2)          -- a chat event's code
  event:PutString("hello from the sample, darn it", 1)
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
  -- The chat line read back and shown as chat is: through the filter.
  event:BeginRead()
  event:GetUInt8(2)
  print("sample: chat line: " .. nqmisc.chatfilter(event:GetString(1)))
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
-- in the world. It starts faster than its engine's top speed; flight
-- control, driving the engine at every object step, brings it back.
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
  -- input actions at every object step (the flight tour below holds them).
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

-- The camera while the dialog tour runs: a fixed station camera looking
-- back at the station. The modes seen are reported at the end.
local function noteCameraMode()
  cameraModes[#cameraModes + 1] = string.format("%d%s", Game.GetCameraMode(),
                                                Game.IsCinematicRunning() and "+cinematic" or "")
end

local function stepCamera()
  if frames == 2 then
    Game.SetupStationCamera(gvector(0, 0, 0), 0, 0, false, gvector(0, 100, 400), false)
    Game.SetCameraMode(7)
    noteCameraMode()
  end
end

-- The flight tour, once the dialog tour is over: the player flies the
-- fitted ship as a person would, through keys and the mouse queued in the
-- render driver (bindings of dat/wgaf.cfg.master). Flight control turns the
-- held actions into the ship's controls at every object step and fires its
-- weapon groups (group 0 the gun on +Shoot2, group 1 the launcher on
-- +Shoot1, selected below). Each step sends its events and waits until the
-- game shows their effect; a step that sees none within 100 frames says so.
local flightStart
local cinematicDone = false

function CinematicFinished()
  cinematicDone = true
end

local function flightSaw(text)
  print("sample flight: " .. text)
end

local function controls()
  return Game.GetCurrentPhysicalInputControls()
end

local function shipPosition()
  local p = fitted.object:GetPosition()
  return string.format("(%.0f, %.0f, %.0f)", p:x(), p:y(), p:z())
end

-- A key held for `frames` frames once the game sees it: press, wait for
-- seen(), hold, release, wait until it is gone.
local function holdKey(key, label, seen, holdFrames)
  local state = {}
  return {
    function() TestDriver.Key(string.byte(key), true) end,
    function()
      if not state.pressedAt then
        if seen() then state.pressedAt = frames end
        return false
      end
      if not state.released and frames - state.pressedAt >= holdFrames then
        TestDriver.Key(string.byte(key), false)
        state.released = true
      end
      if state.released and not seen() then
        flightSaw(string.format("%s held %d frames, ship at %s", label, holdFrames, shipPosition()))
        return true
      end
      return false
    end,
  }
end

local function pressCamera(key, wantedMode)
  return {
    function() TestDriver.Key(key, true) end,
    function()
      if Game.GetCameraMode() ~= wantedMode then return false end
      TestDriver.Key(key, false)
      noteCameraMode()
      return true
    end,
  }
end

local energyBefore, roundsBefore, objectsBefore, triggerAt
local relativeMotion = 0x8000000

local flightSteps = {
  {function()
    flightStart = shipPosition()
    Game.EnableInput()      -- the mouse steers too
    nqinterface.HideMouse() -- no pointer while the mouse flies the ship
    fitted.ship:SetSecondaryWeaponGroupID(1)   -- the launcher's group on +Shoot1
    Game.SetCameraMode(1)   -- the cockpit; the input manager takes the keys and the mouse
    noteCameraMode()
    flightSaw("cockpit of " .. fitted.ship:GetName() .. " at " .. flightStart)
    -- The flight is under a clear sky: without fog the shadow maps are
    -- drawn, and while one cascade covers the whole shadow atlas the
    -- cockpit casts its shadow. The sample has no cockpit mesh of its own:
    -- the ship's low-detail hull stands in.
    nqinterface.SetFogInfo(0, 0, gvector(0, 0, 0))
    Game.SetCVar("rcasecadistance1", "0")
    nqinterface.Cockpit("gaf/ship_lod2.dfs", "ship_lod2")
    nqinterface.Cockpit(true)
  end, function() return true end},
  holdKey("w", "accelerate", function() return controls().thrust:z() > 0 end, 24),
  holdKey("a", "turn left", function() return controls().spin:y() > 0 end, 8),
  holdKey("e", "roll", function() return controls().spin:z() < 0 end, 6),
  -- The input manager holds the mouse: it sees relative motion only.
  {function() TestDriver.MouseMove(60, 0, relativeMotion) end,
   function()
     if controls().spin:y() == 0 then return false end
     flightSaw(string.format("the mouse turns the ship (spin %.2f)", controls().spin:y()))
     return true
   end},
  {function()
    energyBefore = fitted.ship:GetEnergy()
    TestDriver.Key(string.byte(" "), true)
  end, function()
    if fitted.ship:GetEnergy() >= energyBefore then return false end
    TestDriver.Key(string.byte(" "), false)
    flightSaw(string.format("gun fired through group 0: energy %.1f -> %.1f", energyBefore, fitted.ship:GetEnergy()))
    return true
  end},
  {function()
    roundsBefore = fitted.launcher:GetAmmo()
    triggerAt = frames
    TestDriver.MouseButton(33, 960, 540)   -- the right button: +Shoot1
  end, function()
    if triggerAt and frames - triggerAt >= 4 then
      TestDriver.MouseButton(32, 960, 540)
      triggerAt = nil
    end
    if triggerAt or fitted.launcher:GetAmmo() >= roundsBefore then return false end
    flightSaw(string.format("launcher fired through group 1: rounds %d -> %d", roundsBefore, fitted.launcher:GetAmmo()))
    print("sample: around the fitted ship: " .. describe(OE.OctreeQuerySphere(fitted.object:GetPosition(), 200)))
    return true
  end},
  pressCamera(9, 2),    -- Tab: ViewToggle, the chase views and the orbit
  pressCamera(9, 3),
  pressCamera(9, 4),
  {function()
    -- A seat in a gun port of the passing ship; its gun is a laser of the
    -- sample's own.
    objectsBefore = OE.GetLocalObjectCount()
    Game.EnterTurret(InvManager.InventoryItemToType("sample_laser_item"), world.ship, 0)
    Game.SetCameraMode(6)
    noteCameraMode()
    TestDriver.Key(string.byte(" "), true)
  end, function()
    if OE.GetLocalObjectCount() <= objectsBefore then return false end
    TestDriver.Key(string.byte(" "), false)
    local node, id = Game.GetTurretObjectID()
    flightSaw(string.format("turret seat on object %d fired: %d objects -> %d", id, objectsBefore,
                            OE.GetLocalObjectCount()))
    Game.LeaveTurret()
    Game.SetCameraMode(1)
    noteCameraMode()
    return true
  end},
  {function()
    cinematicDone = false
    Game.StartCinematic(4)   -- leaving a station
    noteCameraMode()
  end, function()
    if not cinematicDone then return false end
    Game.SetCameraMode(1)
    noteCameraMode()
    flightSaw(string.format("cinematic over; flew from %s to %s", flightStart, shipPosition()))
    return true
  end},
}

local flightStep, flightSent, flightWaited = 1, false, 0

local function stepFlight()
  local step = uiStep > #uiSteps and flightSteps[flightStep]
  if not step then return end
  if not flightSent then
    step[1]()
    flightSent, flightWaited = true, 0
  end
  if step[2]() then
    flightStep, flightSent = flightStep + 1, false
  elseif flightWaited >= 100 then
    flightSaw(string.format("step %d saw no answer", flightStep))
    flightStep, flightSent = flightStep + 1, false
  else
    flightWaited = flightWaited + 1
  end
end

-- The radar: an element in a small dialog shows the world's contacts (the
-- station, the ships, the crates) around the camera; once the dialog tour
-- is over, the "t" key, bound to cycling through the own objects, picks two
-- targets in turn, and the console's "dump" writes the screen with the
-- radar on it to "radar.png".
local radarSample = {from = 230}

local function stepRadar()
  local at = frames - radarSample.from
  if at == -200 then
    radar.ShowRadar()
    -- Offline the own node is 0, whose radar key means "nobody": the own
    -- ships are marked always visible so that they show.
    radar.SetFriendlyStatus(0, true, 1, 0)
    nqinterface.NQProcessCommand("bind t LocalRadarNext")
  elseif at == -10 then
    radarSample.element = iup.radar{image = "images/hud_radar.png", rastersize = "256x256", type = "WRAPAROUND"}
    radarSample.dialog = iup.dialog{radarSample.element; border = "NO", menubox = "NO", resize = "NO"}
    radarSample.dialog:showxy(1640, 20)
  elseif at == 0 or at == 10 then
    Game.SetInputMode(true)
    TestDriver.Key(string.byte("t"), true)
    TestDriver.Key(string.byte("t"), false)
  elseif at == 5 or at == 15 then
    local node, id = radar.GetRadarSelectionID()
    print(string.format("sample radar: key t selected %s", id and string.format("object %d of node %d", id, node)
                                                            or "nothing"))
  elseif at == 20 then
    nqinterface.NQProcessCommand("dump radar.png")
    print()   -- the dump's log message ends without a line break
  elseif at == 60 then
    radarSample.dialog:destroy()
  end
end

function OnIdle(dt)
  if benchmark.running then return benchmarkIdle() end
  frames = frames + 1
  stepCamera()
  seconds = seconds + dt
  if dt > longest then longest = dt end
  if frames == measureFrom then cpuStart = threadCpuNs() end
  stepUI()
  stepRadar()
  stepFlight()
  -- The backdrop's storm fades in and is switched off at once.
  if frames == 100 then nqinterface.StartStormFX(0) end
  if frames == 260 then nqinterface.StopStormFX(1) end
  if frames == 1 or frames == 78 then reportWorld(string.format("frame %d:", frames)) end
  if frames == 4 or frames == 150 then reportFitted(string.format("frame %d:", frames)) end
  -- The demo's world lies in sector 1.
  if frames == 150 then Game.SetCurrentSector(1) end
  recordDemo(frames)
  if frames == wanted then
    print(string.format("sample flight: %d of %d steps done", flightStep - 1, #flightSteps))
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
